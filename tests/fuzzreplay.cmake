# The fuzz targets' stored inputs, replayed on every build: each target's
# entry function, built with the normal compiler, runs every seed in
# tests/fuzz/corpus/TARGET and every crash found so far in
# tests/fuzz/regress/TARGET. Fuzzing itself is scripts/fuzz.sh. Crash
# inputs whose fault is not fixed yet wait in tests/fuzz/open/TARGET (not
# replayed) and move to regress/ with the fix.
set(FX_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR}/fuzz)

# What scripts/fuzz.sh needs from this build: the plug-ins and the objects
# the packer's seeds come from.
add_custom_target(fuzz_inputs DEPENDS ${FX_BUILT_PLUGINS} shell_packfix)
# And from the build with coverage-instrumented direct-link builds.
add_custom_target(fuzz_direct)
foreach(d ${FX_BUILT_PLUGINS})
  add_dependencies(fuzz_direct ${d}_direct)
endforeach()

function(fx_fuzz_replay NAME)
  add_executable(fuzzreplay_${NAME} ${FX_FUZZ_DIR}/fuzz_${NAME}.cpp ${FX_FUZZ_DIR}/replay_main.cpp
                 ${ARGN})
  add_test(NAME fuzzreplay_${NAME}
           COMMAND fuzzreplay_${NAME} ${FX_FUZZ_DIR}/corpus/${NAME} ${FX_FUZZ_DIR}/regress/${NAME})
endfunction()

fx_fuzz_replay(loader ${FX_FUZZ_DIR}/fuzz_platform.cpp ${CMAKE_SOURCE_DIR}/shell/loader.cpp)
fx_fuzz_replay(packer ${FX_FUZZ_DIR}/fuzz_platform.cpp ${CMAKE_SOURCE_DIR}/shell/loader.cpp)
fx_fuzz_replay(y4m ${CMAKE_SOURCE_DIR}/host/kit/y4m.cpp ${CMAKE_SOURCE_DIR}/host/kit/y4mframe.cpp ${CMAKE_SOURCE_DIR}/host/kit/picture.cpp
               ${CMAKE_SOURCE_DIR}/host/kit/convert.cpp ${CMAKE_SOURCE_DIR}/host/kit/convert_sse2.cpp
               ${CMAKE_SOURCE_DIR}/host/kit/convert_avx2.cpp ${CMAKE_SOURCE_DIR}/host/kit/timeline.cpp
               ${CMAKE_SOURCE_DIR}/host/kit/timetext.cpp)
fx_fuzz_replay(png ${CMAKE_SOURCE_DIR}/host/kit/png.cpp ${CMAKE_SOURCE_DIR}/host/kit/picture.cpp)
target_link_libraries(fuzzreplay_png PRIVATE ${FXHOST_PNG_LIB})
target_include_directories(fuzzreplay_png PRIVATE ${FXHOST_PNG_INCLUDE_DIRS})
fx_fuzz_replay(render)
target_link_libraries(fuzzreplay_render PRIVATE hostfield hostimage ${CMAKE_DL_LIBS})
target_compile_definitions(fuzzreplay_render PRIVATE FX_FUZZ_PLUGIN_DIR="${FX_PLUGIN_DIR}"
  FX_FUZZ_DIRECT_DIR="${FX_DIRECT_DIR}")
foreach(d ${FX_BUILT_PLUGINS})
  add_dependencies(fuzzreplay_render ${d} ${d}_direct)
endforeach()
# In a sanitized build, any single allocation above 256 MB fails these two:
# the readers must refuse a bad header before allocating for it.
foreach(t y4m png)
  set_property(TEST fuzzreplay_${t} PROPERTY ENVIRONMENT_MODIFICATION
    "ASAN_OPTIONS=string_append::max_allocation_size_mb=256:allocator_may_return_null=0")
endforeach()
