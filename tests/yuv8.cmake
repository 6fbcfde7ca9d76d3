# The YUV8 library: frames, regions and the host pictures' write-back; the
# line, row, column and fill primitives and their row forms; clamps,
# colours and RGB conversion; the region copies and XTC's table form
# against the per-pixel rules.
fx_test(test_yuv8_frames SOURCES test_yuv8_frames.cpp LIBS fxcore)
fx_test(test_primitives SOURCES test_primitives.cpp LIBS fxcore)
fx_test(test_primitives_fast SOURCES test_primitives_fast.cpp LIBS fxcore)
fx_test(test_yuv8_colours SOURCES test_yuv8_colours.cpp LIBS fxcore)
fx_test(test_speed_paths SOURCES test_speed_paths.cpp ${FX_XTC_SOURCES} LIBS fxcore)
