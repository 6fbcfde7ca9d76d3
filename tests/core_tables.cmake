# Each deliverable's core table with the shared core and stand-in effects.
foreach(d puzzlefx crosszoomfx netfx wavesfx zebrafx megazoomfx xtcfx dreamlandfx flyonfx strangefx)
  set(t test_core_table_${d})
  add_executable(${t}
    ${CMAKE_SOURCE_DIR}/core/main.cpp
    ${CMAKE_SOURCE_DIR}/core/${d}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_tables_stubs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_core_tables.cpp)
  target_compile_definitions(${t} PRIVATE FX_DELIVERABLE="${d}")
  target_link_libraries(${t} PRIVATE fxcore hostfield hostimage gtest_main)
  gtest_discover_tests(${t} TEST_PREFIX "${d}.")
endforeach()
