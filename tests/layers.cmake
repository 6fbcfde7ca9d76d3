# The source tree's layers: no include runs back up a layer, no circle of
# modules.
add_test(NAME Layers.NoIncludeRunsUpAndNoCircle COMMAND layers ${CMAKE_SOURCE_DIR})
