# The shared operator core, driven through the host libraries by a test
# operator. One executable per pipeline variant: inputs, prefill.
foreach(variant "2;0" "2;1" "1;0")
  list(GET variant 0 inputs)
  list(GET variant 1 fill)
  set(t test_core_${inputs}in_prefill${fill})
  add_executable(${t}
    ${CMAKE_SOURCE_DIR}/core/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_test_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_core.cpp)
  target_compile_definitions(${t} PRIVATE FX_TEST_INPUTS=${inputs} FX_TEST_PREFILL=${fill})
  # malloc and free of the core and the YUV8 library are wrapped by the test
  # to count, leak-check and fail allocations.
  target_link_options(${t} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=free)
  target_link_libraries(${t} PRIVATE fxcore hostfield hostimage gtest_main)
  gtest_discover_tests(${t} TEST_PREFIX "${t}.")
endforeach()
