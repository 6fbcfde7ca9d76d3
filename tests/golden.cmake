# Frame checksums of every plug-in, compared with tests/golden.txt, and
# of interlaced frames rendered field by field, with tests/golden_fields.txt.
find_library(FX_Z32 NAMES z PATHS /usr/lib32 NO_DEFAULT_PATH REQUIRED)
add_executable(fxgolden ${CMAKE_CURRENT_LIST_DIR}/golden.cpp ${CMAKE_CURRENT_LIST_DIR}/golden_file.cpp)
target_link_libraries(fxgolden PRIVATE fxcore hostfield hostimage ${FX_Z32} ${CMAKE_DL_LIBS})
set_target_properties(fxgolden PROPERTIES BUILD_RPATH ${FX_PLUGIN_DIR})
add_executable(fxgolden_fields ${CMAKE_CURRENT_LIST_DIR}/golden_fields.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/golden_file.cpp)
# zlib from the same folder as the host tool's libpng, so the run path is one.
find_library(FX_Z_MULTIARCH NAMES z PATHS /usr/lib/i386-linux-gnu NO_DEFAULT_PATH REQUIRED)
target_link_libraries(fxgolden_fields PRIVATE fxhostlib ${FX_Z_MULTIARCH})
set_target_properties(fxgolden_fields PROPERTIES BUILD_RPATH ${FX_PLUGIN_DIR})
add_dependencies(fxgolden_fields hostimage)
add_dependencies(fxgolden ${FX_BUILT_PLUGINS})
add_dependencies(fxgolden_fields ${FX_BUILT_PLUGINS})
add_test(NAME golden_checksums
         COMMAND fxgolden --check ${CMAKE_CURRENT_LIST_DIR}/golden.txt ${FX_PLUGIN_DIR})
add_test(NAME golden_fields_checksums
         COMMAND fxgolden_fields --check ${CMAKE_CURRENT_LIST_DIR}/golden_fields.txt
                 ${FX_PLUGIN_DIR})
