# Frame checksums of every deliverable, compared with tests/golden.txt.
find_library(FX_Z32 NAMES z PATHS /usr/lib32 NO_DEFAULT_PATH REQUIRED)
add_executable(fxgolden ${CMAKE_CURRENT_LIST_DIR}/golden.cpp)
target_link_libraries(fxgolden PRIVATE fxcore hostfield hostimage ${FX_Z32} ${CMAKE_DL_LIBS})
set_target_properties(fxgolden PROPERTIES BUILD_RPATH ${FX_PLUGIN_DIR})
list(LENGTH FX_BUILT_DELIVERABLES fx_built_count)
if(fx_built_count EQUAL 10)
  add_dependencies(fxgolden ${FX_BUILT_DELIVERABLES})
  add_test(NAME golden_checksums
           COMMAND fxgolden --check ${CMAKE_CURRENT_LIST_DIR}/golden.txt ${FX_PLUGIN_DIR})
endif()
