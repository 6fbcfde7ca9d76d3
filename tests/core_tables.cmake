# Each deliverable's core table with the shared core and stand-in effects.
foreach(d puzzlefx crosszoomfx netfx wavesfx zebrafx megazoomfx xtcfx dreamlandfx flyonfx strangefx)
  fx_test(test_core_table_${d}
    SOURCES ${CMAKE_SOURCE_DIR}/core/main.cpp ${CMAKE_SOURCE_DIR}/core/${d}.cpp
            core_tables_stubs.cpp test_core_tables.cpp
    LIBS fxcore hostfield hostimage
    DEFINES FX_DELIVERABLE="${d}"
    PREFIX "${d}.")
endforeach()
