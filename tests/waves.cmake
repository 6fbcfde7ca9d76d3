# Line, row, column and fill primitives; the Waves and Strange effects,
# linked directly and through the operator core with the host libraries.
add_executable(test_primitives ${CMAKE_CURRENT_LIST_DIR}/test_primitives.cpp)
target_link_libraries(test_primitives PRIVATE fxyuv8 gtest_main)
gtest_discover_tests(test_primitives)
