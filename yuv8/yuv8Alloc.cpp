// Picture buffers.
#include <stdlib.h>
#include <string.h>

#include "yuv8/yuv8.h"

// Sizes and mallocs frames: luma bytes, then chroma in whole 16-byte groups.
int yuv8FrameSize(int w, int h) {
    int n = w * h;
    // Chroma is rounded up: n = 20 gives 32 + 20 = 52.
    return ((n + 15) & ~15) + n;
}

uint8_t* yuv8FrameAlloc(int w, int h) { return (uint8_t*)malloc(yuv8FrameSize(w, h)); }
