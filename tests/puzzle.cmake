# Puzzle linked directly, with a malloc that can fail and counts live blocks;
# and Puzzle through the operator core with the host picture libraries.
set(FX_PUZZLE_WRAP -Wl,--wrap=malloc,--wrap=free)

add_executable(test_puzzle
  ${CMAKE_CURRENT_LIST_DIR}/test_puzzle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_puzzle_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_puzzle_support.cpp
  ${CMAKE_SOURCE_DIR}/effects/Puzzle.cpp)
target_link_libraries(test_puzzle PRIVATE fxcore gtest_main)
target_link_options(test_puzzle PRIVATE ${FX_PUZZLE_WRAP})
gtest_discover_tests(test_puzzle)

add_executable(test_puzzle_core
  ${CMAKE_CURRENT_LIST_DIR}/test_puzzle_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_puzzle_support.cpp
  ${CMAKE_SOURCE_DIR}/core/main.cpp
  ${CMAKE_SOURCE_DIR}/core/puzzlefx.cpp
  ${CMAKE_SOURCE_DIR}/effects/Puzzle.cpp)
target_link_libraries(test_puzzle_core PRIVATE fxcore hostfield hostimage gtest_main)
target_link_options(test_puzzle_core PRIVATE ${FX_PUZZLE_WRAP})
gtest_discover_tests(test_puzzle_core)

# The deliverable itself, through its exports, once the shell builds it.
if(TARGET puzzlefx)
  add_executable(test_puzzle_plugin
    ${CMAKE_CURRENT_LIST_DIR}/test_puzzle_plugin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_puzzle_support.cpp
    ${CMAKE_SOURCE_DIR}/effects/Puzzle.cpp)
  target_link_libraries(test_puzzle_plugin PRIVATE fxcore hostfield hostimage gtest_main dl)
  target_link_options(test_puzzle_plugin PRIVATE ${FX_PUZZLE_WRAP})
  target_compile_definitions(test_puzzle_plugin PRIVATE FX_PLUGIN_DIR="${FX_PLUGIN_DIR}")
  add_dependencies(test_puzzle_plugin puzzlefx)
  gtest_discover_tests(test_puzzle_plugin)
endif()
