# fxseal: writes the whole-file seal into a linked plug-in.
add_executable(fxseal ${CMAKE_CURRENT_LIST_DIR}/fxseal.cpp)
target_link_libraries(fxseal z)
