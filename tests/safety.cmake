# Plug-ins under threads and damage: one plug-in called from four threads,
# and damaged copies of the plug-ins read by the host tool.
string(REPLACE ";" "," FX_SAFETY_LIST "${FX_BUILT_PLUGINS}")
fx_test(test_safety_threads
  SOURCES test_safety_threads.cpp
  LIBS hostfield hostimage dl pthread
  DEFINES FX_PLUGIN_DIR="${FX_PLUGIN_DIR}" FX_PLUGIN_LIST="${FX_SAFETY_LIST}"
  DEPENDS ${FX_BUILT_PLUGINS})

# A plug-in that crashes in GetOperatorInfo, for the damaged-plug-in table.
add_library(safety_crashfx MODULE ${CMAKE_CURRENT_LIST_DIR}/safety_crashfx.cpp)
target_compile_options(safety_crashfx PRIVATE $<$<BOOL:${FX_SANITIZE}>:-fno-sanitize=all>)
set_target_properties(safety_crashfx PROPERTIES PREFIX "" OUTPUT_NAME crashfx
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/safety-plugins)
fx_test(test_safety_damage
  SOURCES test_safety_damage.cpp test_fxhost_util.cpp
  LIBS fxhostlib
  DEFINES FXHOST_BIN="$<TARGET_FILE:fxhost>" FX_PLUGIN_DIR="${FX_PLUGIN_DIR}"
          FXHOST_PLUGINS="${FX_PLUGIN_DIR}" CRASH_PLUGIN="$<TARGET_FILE:safety_crashfx>"
  DEPENDS fxhost safety_crashfx ${FX_BUILT_PLUGINS})
