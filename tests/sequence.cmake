# fxhost sequence: the timeline, edit lists, the JSON reader, the audio
# graph and MLT documents without media (test_timeline), and the command
# end to end with media made by ffmpeg and, where it is built, melt
# (test_sequence).
fx_test(test_timeline
  SOURCES test_timeline.cpp
  LIBS fxhostlib)

set(fx_sequence_mlt "")
if(NOT FX_SANITIZE)
  set(fx_sequence_mlt FXHOST_MLT_REPOSITORY="${FX_MLT_BINARY_DIR}/repository")
endif()
fx_test(test_sequence
  SOURCES test_sequence.cpp test_fxhost_util.cpp
  LIBS fxhostlib
  DEFINES FXHOST_BIN="$<TARGET_FILE:fxhost>"
          FXHOST_PLUGINS="${FX_PLUGIN_DIR}"
          ${fx_sequence_mlt}
  DEPENDS fxhost ${FX_BUILT_PLUGINS}
  DISCOVER DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
