# The Waves effect linked directly and through the operator core with the
# host libraries; the Waves and Strange plug-ins through their exports.
fx_test(test_waves SOURCES test_waves.cpp ${FX_WAVES_SOURCES} LIBS fxcore)
fx_test(test_waves_core
  SOURCES test_waves_core.cpp ${CMAKE_SOURCE_DIR}/core/main.cpp
          ${CMAKE_SOURCE_DIR}/core/wavesfx.cpp ${FX_WAVES_SOURCES}
  LIBS fxcore hostfield hostimage
  LINK_OPTIONS -Wl,--wrap=malloc)
fx_test(test_waves_plugin
  SOURCES test_waves_plugin.cpp ${FX_WAVES_SOURCES} ${FX_STRANGE_SOURCES}
  LIBS fxcore hostfield hostimage dl
  DEFINES FX_PLUGIN_DIR="${FX_PLUGIN_DIR}"
  DEPENDS wavesfx strangefx)
