# The shared operator core, driven through the host libraries by a test
# operator. One program per pipeline variant: inputs, prefill, drawing
# through a scratch picture (0), straight into input 0 (1), or as asked at
# each render (2: in place at even positions). malloc and
# free of the core and the YUV8 library are wrapped by the test to count,
# leak-check and fail allocations.
foreach(variant "2;0;0" "2;1;0" "1;0;0" "2;0;1" "2;1;1" "2;0;2")
  list(GET variant 0 inputs)
  list(GET variant 1 fill)
  list(GET variant 2 direct)
  set(t test_core_${inputs}in_prefill${fill})
  if(direct EQUAL 1)
    set(t ${t}_direct)
  elseif(direct EQUAL 2)
    set(t ${t}_asked)
  endif()
  fx_test(${t}
    SOURCES ${CMAKE_SOURCE_DIR}/core/main.cpp core_test_table.cpp test_core.cpp
    LIBS fxcore hostfield hostimage
    DEFINES FX_TEST_INPUTS=${inputs} FX_TEST_PREFILL=${fill} FX_TEST_DIRECT=${direct}
    LINK_OPTIONS -Wl,--wrap=malloc -Wl,--wrap=free
    PREFIX "${t}.")
endforeach()
