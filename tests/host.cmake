# The host picture libraries: tracking, refusals and reports.
fx_test(test_host SOURCES test_host.cpp LIBS hostfield hostimage pthread)
