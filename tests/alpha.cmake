# The alpha-mask engine, the three masks, and the mask deliverables' cores.
set(fx_alpha_dir ${CMAKE_SOURCE_DIR}/tests)

add_executable(test_alpha ${fx_alpha_dir}/test_alpha.cpp ${fx_alpha_dir}/test_alpha_rows.cpp
  ${CMAKE_SOURCE_DIR}/effects/alpha.cpp)
target_link_libraries(test_alpha fxcore gtest_main)
gtest_discover_tests(test_alpha)

add_executable(test_masks ${fx_alpha_dir}/test_masks.cpp
  ${CMAKE_SOURCE_DIR}/effects/alpha.cpp ${CMAKE_SOURCE_DIR}/effects/Net.cpp
  ${CMAKE_SOURCE_DIR}/effects/zebra.cpp ${CMAKE_SOURCE_DIR}/effects/dreamland.cpp)
target_include_directories(test_masks PRIVATE ${FX_MASK_INCLUDE_DIR})
target_link_libraries(test_masks fxcore ${FX_ZLIB} gtest_main)
target_compile_definitions(test_masks PRIVATE
  FX_MASK_DIR="${CMAKE_SOURCE_DIR}/effects/masks" FX_MASKGEN="$<TARGET_FILE:maskgen>")
add_dependencies(test_masks fxmasks maskgen)
gtest_discover_tests(test_masks)

# The operator core of netfx and dreamlandfx linked directly, with the
# host's picture functions and the allocator stood in for by the test.
foreach(d netfx dreamlandfx)
  add_executable(test_alpha_${d} ${fx_alpha_dir}/test_alpha_${d}.cpp
    ${CMAKE_SOURCE_DIR}/core/main.cpp ${CMAKE_SOURCE_DIR}/core/${d}.cpp
    ${CMAKE_SOURCE_DIR}/effects/alpha.cpp ${CMAKE_SOURCE_DIR}/effects/Net.cpp
    ${CMAKE_SOURCE_DIR}/effects/dreamland.cpp)
  target_include_directories(test_alpha_${d} PRIVATE ${FX_MASK_INCLUDE_DIR})
  target_link_libraries(test_alpha_${d} fxcore ${FX_ZLIB} gtest_main)
  target_link_options(test_alpha_${d} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=free -Wl,--wrap=calloc)
  add_dependencies(test_alpha_${d} fxmasks)
  gtest_discover_tests(test_alpha_${d})
endforeach()

# The deliverables themselves, through their exports.
if(TARGET netfx AND TARGET zebrafx AND TARGET dreamlandfx)
  add_executable(test_alpha_plugins ${fx_alpha_dir}/test_alpha_plugins.cpp)
  target_link_libraries(test_alpha_plugins hostfield hostimage gtest_main dl)
  target_compile_definitions(test_alpha_plugins PRIVATE
    FX_PLUGIN_DIR="${FX_PLUGIN_DIR}" FX_MASK_DIR="${CMAKE_SOURCE_DIR}/effects/masks")
  add_dependencies(test_alpha_plugins netfx zebrafx dreamlandfx)
  gtest_discover_tests(test_alpha_plugins)
endif()
