# The wipe masks: maskgen regenerates effects/masks/*.raw (run by hand, the
# files are committed); embed turns them into initialiser lists at build
# time, Net's packed as one zlib stream at maximum compression.
find_library(FX_ZLIB NAMES libz.a z PATHS /usr/lib32 NO_DEFAULT_PATH)
if(NOT FX_ZLIB)
  find_library(FX_ZLIB NAMES z REQUIRED)
endif()

add_executable(maskgen ${CMAKE_SOURCE_DIR}/tools/maskgen.cpp)
target_link_libraries(maskgen m)
add_executable(embed ${CMAKE_SOURCE_DIR}/tools/embed.cpp)
target_link_libraries(embed ${FX_ZLIB})

set(FX_MASK_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated CACHE INTERNAL "generated mask tables")
set(fx_mask_dir ${CMAKE_SOURCE_DIR}/effects/masks)
add_custom_command(
  OUTPUT ${FX_MASK_INCLUDE_DIR}/net_packed.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FX_MASK_INCLUDE_DIR}
  COMMAND embed --zlib ${fx_mask_dir}/net.raw ${FX_MASK_INCLUDE_DIR}/net_packed.inc 64980
  DEPENDS embed ${fx_mask_dir}/net.raw
  COMMENT "Packing the Net mask")
foreach(m zebra dreamland)
  add_custom_command(
    OUTPUT ${FX_MASK_INCLUDE_DIR}/${m}_mask.inc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FX_MASK_INCLUDE_DIR}
    COMMAND embed ${fx_mask_dir}/${m}.raw ${FX_MASK_INCLUDE_DIR}/${m}_mask.inc 64980
    DEPENDS embed ${fx_mask_dir}/${m}.raw
    COMMENT "Embedding the ${m} mask")
endforeach()
# Targets that compile effects/Net.cpp, zebra.cpp or dreamland.cpp add
# FX_MASK_INCLUDE_DIR to their include path and depend on fxmasks.
add_custom_target(fxmasks DEPENDS
  ${FX_MASK_INCLUDE_DIR}/net_packed.inc
  ${FX_MASK_INCLUDE_DIR}/zebra_mask.inc
  ${FX_MASK_INCLUDE_DIR}/dreamland_mask.inc)
