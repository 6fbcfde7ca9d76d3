# fxseal: writes the whole-file seal into a linked deliverable.
add_executable(fxseal ${CMAKE_CURRENT_LIST_DIR}/fxseal.cpp)
target_link_libraries(fxseal z)
