# The Strange effect linked directly and through the operator core with the
# host libraries.
fx_test(test_strange SOURCES test_strange.cpp ${FX_STRANGE_SOURCES} LIBS fxcore)
fx_test(test_strange_core
  SOURCES test_strange_core.cpp ${CMAKE_SOURCE_DIR}/core/main.cpp
          ${CMAKE_SOURCE_DIR}/core/strangefx.cpp ${FX_STRANGE_SOURCES}
  LIBS fxcore hostfield hostimage)
