# Hooks the native build (mlt/CMakeLists.txt) into the 32-bit top-level
# build: it is configured and built with it, into build/mlt/.
#
# The operators' sources come from the plug-ins' direct-link targets
# (shell/), so both builds always compile the same files.
set(FX_MLT_BINARY_DIR ${CMAKE_BINARY_DIR}/mlt CACHE INTERNAL "")
set(rows "# Written by mlt/hook.cmake.\n")
foreach(name ${FX_BUILT_PLUGINS})
  get_target_property(srcs ${name}_direct SOURCES)
  get_target_property(incs ${name}_direct INCLUDE_DIRECTORIES)
  set(abs)
  foreach(s ${srcs})
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR}/shell)
    list(APPEND abs ${s})
  endforeach()
  string(REPLACE ";" " " abs "${abs}")
  set(inc_text "")
  if(incs)
    string(REPLACE ";" " " inc_text "INCLUDES ${incs}")
  endif()
  string(APPEND rows "fx_native_operator(${name} SOURCES ${abs} ${inc_text})\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/mlt-rows.cmake.new "${rows}")
file(COPY_FILE ${CMAKE_BINARY_DIR}/mlt-rows.cmake.new ${CMAKE_BINARY_DIR}/mlt-rows.cmake
     ONLY_IF_DIFFERENT)

string(REPLACE ";" " " fx_sanitize_flags "${FX_SANITIZE_FLAGS}")
include(ExternalProject)
# The native operators compile the generated mask tables too; without their
# target the native build could not be made, so say so here.
if(NOT TARGET fxmasks)
  message(FATAL_ERROR "mlt/hook.cmake: the mask tables (fxmasks, tools/maskgen.cmake) "
                      "must be defined before the native build is hooked in")
endif()
ExternalProject_Add(fxnative
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/mlt
  BINARY_DIR ${FX_MLT_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX}
             -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
             -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
             "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${CMAKE_CXX_FLAGS_RELWITHDEBINFO}"
             -DFX_SOURCE_DIR=${CMAKE_SOURCE_DIR}
             -DFX_ROWS_FILE=${CMAKE_BINARY_DIR}/mlt-rows.cmake
             -DFX_FXHOST=$<TARGET_FILE:fxhost>
             -DFX_SANITIZE=${FX_SANITIZE}
             "-DFX_SANITIZE_FLAGS=${fx_sanitize_flags}"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS fxmasks)
