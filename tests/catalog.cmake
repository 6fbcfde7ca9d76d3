# The catalogue (its C++ table against the lists CMake reads from the same
# file) and the parameter model with its value syntax. The native build
# runs the same program (tests/mlt/CMakeLists.txt, native_catalog).
string(REPLACE ";" "," fx_catalog_list "${FX_CATALOG_NAMES}")
string(REPLACE ";" "," fx_catalog_ids "${FX_CATALOG_IDS}")
fx_test(test_catalog_params
  SOURCES test_catalog_params.cpp
  LIBS fxcatalog
  DEFINES FX_CATALOG_CMAKE_NAMES="${fx_catalog_list}" FX_CATALOG_CMAKE_IDS="${fx_catalog_ids}")
