// The active area filled with one colour.
#include "yuv8/yuv8.h"

void yuv8FillRegion(const Yuv8Frame* frame, const Yuv8Region* r, const uint8_t* color) {
    const int w = frame->width;
    for (int y = r->y0; y < r->y_end; y++)
        for (int x = r->x0; x < r->x_end; x++) yuv8PutPixel(frame, y * w + x, color);
}

void yuv8ClearRegion(const Yuv8Frame* frame, const Yuv8Region* r) {
    yuv8FillRegion(frame, r, yuv8Black);
}
