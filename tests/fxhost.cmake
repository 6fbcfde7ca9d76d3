# The host tool: its modules directly, and the program end to end through a
# small test plug-in and through whichever real plug-ins are built.
add_library(fxhost_testplugin SHARED ${CMAKE_CURRENT_LIST_DIR}/fxhost_testplugin.cpp)
target_link_libraries(fxhost_testplugin PRIVATE hostfield hostimage)
set_target_properties(fxhost_testplugin PROPERTIES
  PREFIX "" OUTPUT_NAME testfadefx
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fxhost-testplugins
  BUILD_RPATH ${FX_PLUGIN_DIR})

add_executable(test_fxhost
  ${CMAKE_CURRENT_LIST_DIR}/test_fxhost_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fxhost_cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fxhost_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fxhost_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fxhost_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fxhost_util.cpp)
target_link_libraries(test_fxhost PRIVATE fxhostlib gtest_main)
target_compile_definitions(test_fxhost PRIVATE
  FXHOST_BIN="$<TARGET_FILE:fxhost>"
  FXHOST_TESTPLUGINS="${CMAKE_BINARY_DIR}/fxhost-testplugins"
  FXHOST_PLUGINS="${FX_PLUGIN_DIR}")
add_dependencies(test_fxhost fxhost fxhost_testplugin)
foreach(p crosszoomfx megazoomfx flyonfx puzzlefx wavesfx xtcfx strangefx netfx zebrafx dreamlandfx)
  if(TARGET ${p})
    add_dependencies(test_fxhost ${p})
  endif()
endforeach()
gtest_discover_tests(test_fxhost DISCOVERY_TIMEOUT 30)
