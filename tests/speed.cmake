# Row copies and XTC's table form against the per-pixel rules; and a short
# run of the benchmark whose output must parse.
add_executable(test_speed_paths ${CMAKE_CURRENT_LIST_DIR}/test_speed_paths.cpp
  ${CMAKE_SOURCE_DIR}/effects/xtc.cpp)
target_link_libraries(test_speed_paths PRIVATE fxcore gtest_main)
gtest_discover_tests(test_speed_paths)

if(TARGET fxbench AND TARGET xtcfx AND TARGET puzzlefx AND TARGET strangefx)
  add_test(NAME fxbench_smoke
           COMMAND ${CMAKE_COMMAND} -DBENCH=$<TARGET_FILE:fxbench>
                   -P ${CMAKE_CURRENT_LIST_DIR}/speed/bench_smoke.cmake)
endif()
