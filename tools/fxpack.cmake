# fxpack: packs a combined operator object into the image a shell carries.
add_executable(fxpack ${CMAKE_CURRENT_LIST_DIR}/fxpack.cpp)
# zlib's crc32 gives the digest the shell checks before it maps the image.
target_link_libraries(fxpack z)
