# The version and manifest notes of the built plug-ins.
string(REPLACE ";" "," fx_notes_list "${FX_BUILT_PLUGINS}")
fx_test(test_notes
  SOURCES test_notes.cpp ${CMAKE_SOURCE_DIR}/host/kit/elfnotes.cpp
  LIBS z
  DEFINES FX_PLUGIN_DIR="${FX_PLUGIN_DIR}" FX_PLUGIN_LIST="${fx_notes_list}"
          $<$<BOOL:${FX_SANITIZE}>:FX_SANITIZED>
  DEPENDS ${FX_BUILT_PLUGINS})
