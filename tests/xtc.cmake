# Clamp tables, colours, RGB conversion and the XTC effect, linked directly;
# and XTC through the operator core with a stand-in host.
add_executable(test_xtc
  ${CMAKE_CURRENT_LIST_DIR}/test_xtc_colour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_xtc.cpp
  ${CMAKE_SOURCE_DIR}/effects/xtc.cpp)
target_link_libraries(test_xtc PRIVATE fxcore gtest_main)
gtest_discover_tests(test_xtc)

add_executable(test_xtc_core
  ${CMAKE_CURRENT_LIST_DIR}/test_xtc_core.cpp
  ${CMAKE_SOURCE_DIR}/core/main.cpp
  ${CMAKE_SOURCE_DIR}/core/xtcfx.cpp
  ${CMAKE_SOURCE_DIR}/effects/xtc.cpp)
target_link_libraries(test_xtc_core PRIVATE fxcore gtest_main)
gtest_discover_tests(test_xtc_core)

# The deliverable itself, through its exports, once the shell builds it.
if(TARGET xtcfx)
  add_executable(test_xtc_plugin ${CMAKE_CURRENT_LIST_DIR}/test_xtc_plugin.cpp)
  target_link_libraries(test_xtc_plugin PRIVATE fxcore hostfield hostimage gtest_main dl)
  target_compile_definitions(test_xtc_plugin PRIVATE FX_PLUGIN_DIR="${FX_PLUGIN_DIR}")
  add_dependencies(test_xtc_plugin xtcfx)
  gtest_discover_tests(test_xtc_plugin)
endif()
