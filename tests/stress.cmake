# Long runs through the real plug-ins: begin, render and end cycles of every
# plug-in (and of its operator's direct-link build, instrumented in a
# sanitized build) with changing sizes and parameters, and many faulting renders
# of the guarded plug-in. Tests that fault on purpose carry the label
# "faults" so that tools which cannot follow them (valgrind) can leave them out.
string(REPLACE ";" "," FX_STRESS_LIST "${FX_BUILT_PLUGINS}")
set(FX_STRESS_TARGETS)
foreach(d ${FX_BUILT_PLUGINS})
  list(APPEND FX_STRESS_TARGETS ${d} ${d}_direct)
endforeach()
fx_test(test_stress
  SOURCES test_stress.cpp
  LIBS hostfield hostimage dl
  DEFINES FX_PLUGIN_DIR="${FX_PLUGIN_DIR}" FX_DIRECT_DIR="${FX_DIRECT_DIR}"
          FX_PLUGIN_LIST="${FX_STRESS_LIST}"
  DEPENDS ${FX_STRESS_TARGETS}
  NO_DISCOVER)
gtest_discover_tests(test_stress TEST_FILTER "-*Fault*")
gtest_discover_tests(test_stress TEST_FILTER "*Fault*" PROPERTIES LABELS faults)

# Proof that the sanitizers are really on: a heap overflow that must fail.
if(FX_SANITIZE)
  add_executable(test_sanitizer_canary ${CMAKE_CURRENT_LIST_DIR}/test_sanitizer_canary.cpp)
  add_test(NAME sanitizer_canary COMMAND test_sanitizer_canary)
  set_tests_properties(sanitizer_canary PROPERTIES WILL_FAIL TRUE LABELS canary)
endif()
