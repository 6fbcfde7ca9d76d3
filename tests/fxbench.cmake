# A short run of the benchmark whose output must parse.
add_test(NAME fxbench_smoke
         COMMAND ${CMAKE_COMMAND} -DBENCH=$<TARGET_FILE:fxbench>
                 -P ${CMAKE_CURRENT_LIST_DIR}/speed/bench_smoke.cmake)
