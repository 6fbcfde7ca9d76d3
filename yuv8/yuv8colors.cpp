// The library's named colours, as {Y, Cb, Cr}.
#include "yuv8/yuv8.h"

const uint8_t yuv8Black[3] = {16, 128, 128};
const uint8_t yuv8White[3] = {240, 128, 128};
