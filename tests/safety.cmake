# Plug-ins under threads and damage: one plug-in called from four threads,
# and damaged copies of the deliverables read by the host tool.
string(REPLACE ";" "," FX_SAFETY_LIST "${FX_BUILT_DELIVERABLES}")
add_executable(test_safety_threads ${CMAKE_CURRENT_LIST_DIR}/test_safety_threads.cpp)
target_link_libraries(test_safety_threads PRIVATE hostfield hostimage gtest_main dl pthread)
target_compile_definitions(test_safety_threads PRIVATE
  FX_PLUGIN_DIR="${FX_PLUGIN_DIR}" FX_DELIVERABLES="${FX_SAFETY_LIST}")
add_dependencies(test_safety_threads ${FX_BUILT_DELIVERABLES})
gtest_discover_tests(test_safety_threads)

# A plug-in that crashes in GetOperatorInfo, for the damaged-plug-in table.
add_library(safety_crashfx MODULE ${CMAKE_CURRENT_LIST_DIR}/safety_crashfx.cpp)
target_compile_options(safety_crashfx PRIVATE $<$<BOOL:${FX_SANITIZE}>:-fno-sanitize=all>)
set_target_properties(safety_crashfx PROPERTIES PREFIX "" OUTPUT_NAME crashfx
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/safety-plugins)
add_executable(test_safety_damage ${CMAKE_CURRENT_LIST_DIR}/test_safety_damage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fxhost_util.cpp)
target_link_libraries(test_safety_damage PRIVATE fxhostlib gtest_main)
target_compile_definitions(test_safety_damage PRIVATE
  FXHOST_BIN="$<TARGET_FILE:fxhost>" FX_PLUGIN_DIR="${FX_PLUGIN_DIR}" FXHOST_PLUGINS="${FX_PLUGIN_DIR}"
  CRASH_PLUGIN="$<TARGET_FILE:safety_crashfx>")
add_dependencies(test_safety_damage fxhost safety_crashfx ${FX_BUILT_DELIVERABLES})
if("flyonfx" IN_LIST FX_BUILT_DELIVERABLES AND "crosszoomfx" IN_LIST FX_BUILT_DELIVERABLES
   AND "puzzlefx" IN_LIST FX_BUILT_DELIVERABLES)
  gtest_discover_tests(test_safety_damage)
endif()
