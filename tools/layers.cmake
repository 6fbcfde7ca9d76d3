# layers: the include structure check (tests/layers.cmake runs it).
add_executable(layers ${CMAKE_CURRENT_SOURCE_DIR}/layers.cpp)
set_target_properties(layers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
