# YUV8 frames: sizes, frames and regions from host pictures, write-back and
# single-pixel access.
add_executable(test_yuv8_frames ${CMAKE_CURRENT_LIST_DIR}/test_yuv8_frames.cpp)
target_link_libraries(test_yuv8_frames PRIVATE fxcore gtest_main)
gtest_discover_tests(test_yuv8_frames)
