# fxhost join end to end: media built from ffmpeg's lavfi sources, piped
# inputs, refusals; and the large-file cases of the host modules.
add_executable(test_join
  ${CMAKE_CURRENT_LIST_DIR}/test_join.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fxhost_util.cpp)
target_link_libraries(test_join PRIVATE fxhostlib gtest_main)
target_compile_definitions(test_join PRIVATE
  FXHOST_BIN="$<TARGET_FILE:fxhost>"
  FXHOST_TESTPLUGINS="${CMAKE_BINARY_DIR}/fxhost-testplugins"
  FXHOST_PLUGINS="${FX_PLUGIN_DIR}")
add_dependencies(test_join fxhost fxhost_testplugin)
if(TARGET crosszoomfx)
  add_dependencies(test_join crosszoomfx)
endif()
gtest_discover_tests(test_join DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

# Files over 2 and 4 GiB: seconds of disk traffic, so memcheck leaves them
# out (scripts/memcheck.sh) and they carry the label "large".
add_executable(test_largefile ${CMAKE_CURRENT_LIST_DIR}/test_largefile.cpp)
target_link_libraries(test_largefile PRIVATE fxhostlib gtest_main)
gtest_discover_tests(test_largefile DISCOVERY_TIMEOUT 30 PROPERTIES LABELS large TIMEOUT 120)
