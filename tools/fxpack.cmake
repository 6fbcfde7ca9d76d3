# fxpack: packs a combined operator object into the image a shell carries.
add_executable(fxpack ${CMAKE_CURRENT_LIST_DIR}/fxpack.cpp)
