# Line, row, column and fill primitives; the Waves and Strange effects,
# linked directly and through the operator core with the host libraries.
add_executable(test_primitives ${CMAKE_CURRENT_LIST_DIR}/test_primitives.cpp)
target_link_libraries(test_primitives PRIVATE fxcore gtest_main)
gtest_discover_tests(test_primitives)

add_executable(test_primitives_fast ${CMAKE_CURRENT_LIST_DIR}/test_primitives_fast.cpp)
target_link_libraries(test_primitives_fast PRIVATE fxcore gtest_main)
gtest_discover_tests(test_primitives_fast)

add_executable(test_waves ${CMAKE_CURRENT_LIST_DIR}/test_waves.cpp ${FX_WAVES_SOURCES})
target_link_libraries(test_waves PRIVATE fxcore gtest_main)
gtest_discover_tests(test_waves)

add_executable(test_strange ${CMAKE_CURRENT_LIST_DIR}/test_strange.cpp ${CMAKE_SOURCE_DIR}/effects/strange.cpp)
target_link_libraries(test_strange PRIVATE fxcore gtest_main)
gtest_discover_tests(test_strange)

add_executable(test_waves_core
  ${CMAKE_CURRENT_LIST_DIR}/test_waves_core.cpp
  ${CMAKE_SOURCE_DIR}/core/main.cpp
  ${CMAKE_SOURCE_DIR}/core/wavesfx.cpp
  ${FX_WAVES_SOURCES})
target_link_libraries(test_waves_core PRIVATE fxcore hostfield hostimage gtest_main)
target_link_options(test_waves_core PRIVATE -Wl,--wrap=malloc)
gtest_discover_tests(test_waves_core)

add_executable(test_strange_core
  ${CMAKE_CURRENT_LIST_DIR}/test_strange_core.cpp
  ${CMAKE_SOURCE_DIR}/core/main.cpp
  ${CMAKE_SOURCE_DIR}/core/strangefx.cpp
  ${CMAKE_SOURCE_DIR}/effects/strange.cpp)
target_link_libraries(test_strange_core PRIVATE fxcore hostfield hostimage gtest_main)
gtest_discover_tests(test_strange_core)

# The two deliverables through their exports, when they are built.
if(TARGET wavesfx AND TARGET strangefx)
  add_executable(test_waves_plugin
    ${CMAKE_CURRENT_LIST_DIR}/test_waves_plugin.cpp
    ${FX_WAVES_SOURCES}
    ${CMAKE_SOURCE_DIR}/effects/strange.cpp)
  target_link_libraries(test_waves_plugin PRIVATE fxcore hostfield hostimage gtest_main dl)
  target_compile_definitions(test_waves_plugin PRIVATE FX_PLUGIN_DIR="${FX_PLUGIN_DIR}")
  add_dependencies(test_waves_plugin wavesfx strangefx)
  gtest_discover_tests(test_waves_plugin)
endif()
