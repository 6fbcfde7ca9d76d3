# The host tool: its modules directly, and the program end to end through a
# small test plug-in and through whichever real plug-ins are built.
add_library(fxhost_testplugin SHARED ${CMAKE_CURRENT_LIST_DIR}/fxhost_testplugin.cpp)
target_link_libraries(fxhost_testplugin PRIVATE hostfield hostimage)
set_target_properties(fxhost_testplugin PROPERTIES
  PREFIX "" OUTPUT_NAME testfadefx
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fxhost-testplugins
  BUILD_RPATH ${FX_PLUGIN_DIR})

fx_test(test_fxhost
  SOURCES test_fxhost_formats.cpp test_fxhost_cli.cpp test_fxhost_output.cpp
          test_fxhost_convert.cpp test_fxhost_fields.cpp test_fxhost_util.cpp
          test_fxhost_process.cpp test_fxhost_ease.cpp test_fxhost_cmdline.cpp
          test_fxhost_edges.cpp test_fxhost_threads.cpp
  LIBS fxhostlib
  DEFINES FXHOST_BIN="$<TARGET_FILE:fxhost>"
          FXHOST_TESTPLUGINS="${CMAKE_BINARY_DIR}/fxhost-testplugins"
          FXHOST_PLUGINS="${FX_PLUGIN_DIR}"
  DEPENDS fxhost fxhost_testplugin ${FX_BUILT_PLUGINS}
  DISCOVER DISCOVERY_TIMEOUT 30)

# Files over 2 and 4 GiB through the Y4M reader and the output files:
# seconds of disk traffic, so memcheck leaves them out (scripts/memcheck.sh).
fx_test(test_largefile
  SOURCES test_largefile.cpp
  LIBS fxhostlib
  DISCOVER DISCOVERY_TIMEOUT 30 PROPERTIES LABELS large TIMEOUT 120)
