# The version and manifest notes of the built deliverables.
string(REPLACE ";" "," fx_notes_list "${FX_BUILT_DELIVERABLES}")
add_executable(test_notes ${CMAKE_CURRENT_LIST_DIR}/test_notes.cpp ${CMAKE_SOURCE_DIR}/host/elfnotes.cpp)
target_link_libraries(test_notes PRIVATE gtest_main z)
target_compile_definitions(test_notes PRIVATE FX_PLUGIN_DIR="${FX_PLUGIN_DIR}"
  FX_DELIVERABLES="${fx_notes_list}" $<$<BOOL:${FX_SANITIZE}>:FX_SANITIZED>)
if(FX_BUILT_DELIVERABLES)
  add_dependencies(test_notes ${FX_BUILT_DELIVERABLES})
endif()
gtest_discover_tests(test_notes)
