# fxhost join --copy (host/kit/copyplan.cpp, host/fxhost/joincopy.cpp,
# host/fxhost/copyrun.cpp): the stretches chosen from packet tables, the
# audio's packets put together, work in a copy of the process, and end to
# end on H.264 in mp4 and HEVC in mkv made by ffmpeg.
fx_test(test_joincopy
  SOURCES test_joincopy.cpp test_fxhost_util.cpp ${CMAKE_SOURCE_DIR}/host/fxhost/copyrun.cpp
  LIBS fxhostlib
  DEFINES FXHOST_BIN="$<TARGET_FILE:fxhost>"
          FXHOST_TESTPLUGINS="${CMAKE_BINARY_DIR}/fxhost-testplugins"
          FXHOST_PLUGINS="${FX_PLUGIN_DIR}"
  DEPENDS fxhost fxhost_testplugin
  DISCOVER DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180)
