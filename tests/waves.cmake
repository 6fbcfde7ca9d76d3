# Line, row, column and fill primitives; the Waves and Strange effects,
# linked directly and through the operator core with the host libraries.
add_executable(test_primitives ${CMAKE_CURRENT_LIST_DIR}/test_primitives.cpp)
target_link_libraries(test_primitives PRIVATE fxyuv8 gtest_main)
gtest_discover_tests(test_primitives)

add_executable(test_waves ${CMAKE_CURRENT_LIST_DIR}/test_waves.cpp ${CMAKE_SOURCE_DIR}/effects/waves.cpp)
target_link_libraries(test_waves PRIVATE fxyuv8 gtest_main)
gtest_discover_tests(test_waves)
