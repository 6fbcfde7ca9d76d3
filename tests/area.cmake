# The area scaler and the three effects that draw with it.
add_executable(test_area
  ${CMAKE_CURRENT_LIST_DIR}/test_area_scaler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_area_effects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_area_fast.cpp
  ${FX_CROSSZOOM_SOURCES} ${FX_MEGAZOOM_SOURCES} ${FX_FLYON_SOURCES})
target_link_libraries(test_area PRIVATE fxcore gtest_main)
gtest_discover_tests(test_area)

# The same effects reached through the operator core and the host libraries,
# one test program per deliverable's core table.
set(AREA_CORE_DELIVERABLES crosszoom megazoom flyon)
set(AREA_CORE_NUMBER 1)
foreach(d ${AREA_CORE_DELIVERABLES})
  string(TOUPPER ${d} D)
  add_executable(test_area_core_${d}
    ${CMAKE_CURRENT_LIST_DIR}/test_area_core.cpp
    ${CMAKE_SOURCE_DIR}/core/main.cpp
    ${CMAKE_SOURCE_DIR}/core/${d}fx.cpp
    ${FX_${D}_SOURCES})
  target_compile_definitions(test_area_core_${d} PRIVATE AREA_DELIVERABLE=${AREA_CORE_NUMBER})
  target_link_libraries(test_area_core_${d} PRIVATE fxcore hostfield hostimage gtest_main)
  set_target_properties(test_area_core_${d} PROPERTIES BUILD_RPATH ${FX_PLUGIN_DIR})
  gtest_discover_tests(test_area_core_${d} TEST_PREFIX ${d}.)
  math(EXPR AREA_CORE_NUMBER "${AREA_CORE_NUMBER} + 1")
endforeach()
