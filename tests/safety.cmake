# Plug-ins under threads and damage: one plug-in called from four threads,
# and damaged copies of the deliverables read by the host tool.
string(REPLACE ";" "," FX_SAFETY_LIST "${FX_BUILT_DELIVERABLES}")
add_executable(test_safety_threads ${CMAKE_CURRENT_LIST_DIR}/test_safety_threads.cpp)
target_link_libraries(test_safety_threads PRIVATE hostfield hostimage gtest_main dl pthread)
target_compile_definitions(test_safety_threads PRIVATE
  FX_PLUGIN_DIR="${FX_PLUGIN_DIR}" FX_DELIVERABLES="${FX_SAFETY_LIST}")
add_dependencies(test_safety_threads ${FX_BUILT_DELIVERABLES})
gtest_discover_tests(test_safety_threads)
