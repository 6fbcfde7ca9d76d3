# Each plug-in's core table with the shared core and stand-in effects.
foreach(d ${FX_CATALOG_NAMES})
  fx_test(test_core_table_${d}
    SOURCES ${CMAKE_SOURCE_DIR}/core/main.cpp ${CMAKE_SOURCE_DIR}/core/${d}.cpp
            core_tables_stubs.cpp test_core_tables.cpp
    LIBS fxcore hostfield hostimage
    DEFINES FX_PLUGIN_NAME="${d}"
    PREFIX "${d}.")
endforeach()
