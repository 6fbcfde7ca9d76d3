# The XTC effect linked directly, through the operator core with a stand-in
# host, and the plug-in through its exports.
fx_test(test_xtc SOURCES test_xtc.cpp ${FX_XTC_SOURCES} LIBS fxcore)
fx_test(test_xtc_core
  SOURCES test_xtc_core.cpp ${CMAKE_SOURCE_DIR}/core/main.cpp ${CMAKE_SOURCE_DIR}/core/xtcfx.cpp
          ${FX_XTC_SOURCES}
  LIBS fxcore)
fx_test(test_xtc_plugin
  SOURCES test_xtc_plugin.cpp
  LIBS fxcore hostfield hostimage dl
  DEFINES FX_PLUGIN_DIR="${FX_PLUGIN_DIR}"
  DEPENDS xtcfx)
