# The area scaler and the three effects that draw with it.
add_executable(test_area
  ${CMAKE_CURRENT_LIST_DIR}/test_area_scaler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_area_effects.cpp
  ${CMAKE_SOURCE_DIR}/effects/crosszoom.cpp
  ${CMAKE_SOURCE_DIR}/effects/megazoom.cpp
  ${CMAKE_SOURCE_DIR}/effects/flyon.cpp)
target_link_libraries(test_area PRIVATE fxyuv8 gtest_main)
gtest_discover_tests(test_area)
