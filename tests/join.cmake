# fxhost join (host/fxhost/join.cpp, host/kit/media.cpp) end to end: media
# made from ffmpeg's lavfi sources, piped inputs, refusals, interrupts.
fx_test(test_join
  SOURCES test_join.cpp test_fxhost_util.cpp
  LIBS fxhostlib
  DEFINES FXHOST_BIN="$<TARGET_FILE:fxhost>"
          FXHOST_TESTPLUGINS="${CMAKE_BINARY_DIR}/fxhost-testplugins"
          FXHOST_PLUGINS="${FX_PLUGIN_DIR}"
  DEPENDS fxhost fxhost_testplugin ${FX_BUILT_PLUGINS}
  DISCOVER DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180)
# A programme's output (host/kit/progout.cpp) without media: kinds by name,
# the stream's storage and the encoder's picture options.
fx_test(test_progout
  SOURCES test_progout.cpp
  LIBS fxhostlib)
