# The host picture libraries: tracking, refusals and reports.
add_executable(test_host ${CMAKE_CURRENT_LIST_DIR}/test_host.cpp)
target_link_libraries(test_host PRIVATE hostfield hostimage gtest_main)
gtest_discover_tests(test_host)
