# The area scaler and the three effects that draw with it; the same effects
# reached through the operator core and the host libraries, one test
# program per plug-in's core table.
fx_test(test_area
  SOURCES test_area_scaler.cpp test_area_effects.cpp test_area_fast.cpp
          ${FX_CROSSZOOM_SOURCES} ${FX_MEGAZOOM_SOURCES} ${FX_FLYON_SOURCES}
  LIBS fxcore)
set(AREA_CORE_NUMBER 1)
foreach(d crosszoom megazoom flyon)
  string(TOUPPER ${d} D)
  fx_test(test_area_core_${d}
    SOURCES test_area_core.cpp ${CMAKE_SOURCE_DIR}/core/main.cpp
            ${CMAKE_SOURCE_DIR}/core/${d}fx.cpp ${FX_${D}_SOURCES}
    LIBS fxcore hostfield hostimage
    DEFINES AREA_PLUGIN=${AREA_CORE_NUMBER}
    RPATH ${FX_PLUGIN_DIR}
    PREFIX ${d}.)
  math(EXPR AREA_CORE_NUMBER "${AREA_CORE_NUMBER} + 1")
endforeach()
