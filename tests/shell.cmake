# The plug-in shell: the loader on hand-built images, the packer's refusals,
# test plug-ins built through the whole plug-in pipeline, and the real
# plug-ins rendered through their exports.

# Loader core on images built by the test.
fx_test(test_shell_loader
  SOURCES test_shell_loader.cpp ${CMAKE_SOURCE_DIR}/shell/loader.cpp
          ${CMAKE_SOURCE_DIR}/shell/platform.cpp
  LIBS z)

# Packer fixtures: small objects compiled as operator code, each showing one
# thing the image cannot carry (and one that it can).
set(FX_PACKFIX_DIR ${CMAKE_BINARY_DIR}/packfix)
file(MAKE_DIRECTORY ${FX_PACKFIX_DIR})
set(FX_PACKFIX_OBJECTS)
foreach(fix good pic undefined ctor tls gotreloc)
  set(extra)
  if(fix STREQUAL "gotreloc" OR fix STREQUAL "pic")
    set(extra -fPIC)
  endif()
  add_custom_command(OUTPUT ${FX_PACKFIX_DIR}/${fix}.o
    COMMAND ${CMAKE_CXX_COMPILER} -m32 -std=c++17 ${FX_OBJECT_FLAGS} ${extra} -I${CMAKE_SOURCE_DIR}
            -c ${CMAKE_CURRENT_LIST_DIR}/shell_packfix_${fix}.cpp -o ${FX_PACKFIX_DIR}/${fix}.o
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/shell_packfix_${fix}.cpp
    COMMAND_EXPAND_LISTS VERBATIM)
  list(APPEND FX_PACKFIX_OBJECTS ${FX_PACKFIX_DIR}/${fix}.o)
endforeach()
add_custom_command(OUTPUT ${FX_PACKFIX_DIR}/common.o
  COMMAND ${CMAKE_C_COMPILER} -m32 -O2 -fno-pic -fcommon
          -c ${CMAKE_CURRENT_LIST_DIR}/shell_packfix_common.c -o ${FX_PACKFIX_DIR}/common.o
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/shell_packfix_common.c VERBATIM)
list(APPEND FX_PACKFIX_OBJECTS ${FX_PACKFIX_DIR}/common.o)
add_custom_target(shell_packfix DEPENDS ${FX_PACKFIX_OBJECTS})
fx_test(test_shell_packer
  SOURCES test_shell_packer.cpp ${CMAKE_SOURCE_DIR}/shell/loader.cpp
          ${CMAKE_SOURCE_DIR}/shell/platform.cpp
  DEFINES FXPACK_PATH="$<TARGET_FILE:fxpack>" PACKFIX_DIR="${FX_PACKFIX_DIR}"
          PACKFIX_TABLE="${CMAKE_CURRENT_LIST_DIR}/shell_packfix_table.cpp"
  DEPENDS fxpack shell_packfix)

# Test plug-ins: the test operator with the core, through the real pipeline.
set(FX_SHELL_TEST_DIR ${CMAKE_BINARY_DIR}/testplugins)
set(FX_SHELL_TEST_SOURCES ${CMAKE_SOURCE_DIR}/core/main.cpp ${CMAKE_SOURCE_DIR}/core/image.cpp
  ${CMAKE_SOURCE_DIR}/yuv8/yuv8Alloc.cpp ${CMAKE_SOURCE_DIR}/yuv8/yuv8fastcopyline.cpp
  ${CMAKE_SOURCE_DIR}/yuv8/yuv8fastcopyfulllinedim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_test_operator.cpp)
foreach(v forward guard reset)
  fx_plugin(shelltest_${v} SOURCES ${FX_SHELL_TEST_SOURCES}
    TABLE ${CMAKE_CURRENT_LIST_DIR}/shell_test_${v}.cpp
    OUTPUT_DIR ${FX_SHELL_TEST_DIR} RPATH ${FX_PLUGIN_DIR})
endforeach()

set(FX_SHELL_REAL)
foreach(d ${FX_BUILT_PLUGINS})
  list(APPEND FX_SHELL_REAL ${d} ${d}_direct)
endforeach()
string(REPLACE ";" "," FX_SHELL_LIST "${FX_BUILT_PLUGINS}")
fx_test(test_shell_plugins
  SOURCES test_shell_plugins.cpp
  LIBS hostfield hostimage dl
  DEFINES SHELL_TEST_DIR="${FX_SHELL_TEST_DIR}" FX_PLUGIN_DIR="${FX_PLUGIN_DIR}"
          FX_DIRECT_DIR="${FX_DIRECT_DIR}" FX_PLUGIN_LIST="${FX_SHELL_LIST}"
  DEPENDS shelltest_forward shelltest_guard shelltest_reset ${FX_SHELL_REAL})
