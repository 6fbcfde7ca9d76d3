// Contact sheets: thumbnails of a transition at evenly spaced positions,
// in a grid with a title and a caption under each picture.
#include <string.h>

#include <algorithm>

#include "host/kit/sheet.h"
#include "host/kit/picture.h"

std::vector<int> sheetPositions(int length, int count) {
    std::vector<int> p;
    if (length <= 0 || count <= 0) return p;
    if (count > length) count = length;
    if (count == 1) return {0};
    for (int k = 0; k < count; k++)
        p.push_back((int)(((long long)k * (length - 1) + (count - 1) / 2) / (count - 1)));
    return p;
}

// Box-filtered reduction of an RGB picture; enlarging, each box is one
// source pixel, which is the nearest neighbour.
static void resample(const std::vector<uint8_t>& src, int sw, int sh, uint8_t* dst, int dstride,
                   int dw, int dh) {
    for (int y = 0; y < dh; y++) {
        int y0 = (int)((long long)y * sh / dh), y1 = (int)((long long)(y + 1) * sh / dh);
        if (y1 <= y0) y1 = y0 + 1;
        for (int x = 0; x < dw; x++) {
            int x0 = (int)((long long)x * sw / dw), x1 = (int)((long long)(x + 1) * sw / dw);
            if (x1 <= x0) x1 = x0 + 1;
            unsigned sum[3] = {0, 0, 0}, n = 0;
            for (int yy = y0; yy < y1; yy++)
                for (int xx = x0; xx < x1; xx++, n++)
                    for (int c = 0; c < 3; c++) sum[c] += src[3 * ((size_t)yy * sw + xx) + c];
            for (int c = 0; c < 3; c++)
                dst[3 * ((size_t)y * dstride + x) + c] = (uint8_t)((sum[c] + n / 2) / n);
        }
    }
}

void sheetCompose(const std::vector<HostPicture>& pics, const std::vector<int>& positions,
                  int length, int columns, int thumbWidth, const std::string& title,
                  std::vector<uint8_t>* rgb, int* width, int* height) {
    std::vector<std::string> captions;
    for (size_t k = 0; k < pics.size(); k++)
        captions.push_back(std::to_string(positions[k]) + "/" + std::to_string(length));
    sheetComposeCaptioned(pics, captions, columns, thumbWidth, title, rgb, width, height);
}

void sheetComposeCaptioned(const std::vector<HostPicture>& pics,
                           const std::vector<std::string>& captions, int columns,
                           int thumbWidth, const std::string& title, std::vector<uint8_t>* rgb,
                           int* width, int* height) {
    static const uint8_t ink[3] = {230, 230, 230};
    const int gap = 12, caption = 22, top = 40;
    const int minThumb = 160, maxThumbHeight = 2048;
    int n = (int)pics.size();
    if (columns > n) columns = n;
    if (columns < 1) columns = 1;
    int rows = (n + columns - 1) / columns;
    int aw = pics.empty() ? 1 : pics[0].image.w, ah = pics.empty() ? 1 : pics[0].image.h;
    int tw = thumbWidth < aw ? thumbWidth : aw;
    if (tw < minThumb) {
        // Small pictures grow by a whole factor, so every pixel stays a
        // sharp square, as far as the sheet's height allows.
        int f = (minThumb + aw - 1) / aw;
        int fmax = maxThumbHeight / ah;
        f = f < fmax ? f : fmax;
        if (f > 1) tw = aw * f;
    }
    int th = (int)((long long)tw * ah / aw);
    if (th < 1) th = 1;
    // Each cell is as wide as its picture or its caption, whichever is wider.
    int cw = tw;
    for (int k = 0; k < n; k++) cw = std::max(cw, textWidth(captions[k].c_str(), 2));
    int W = gap + columns * (cw + gap);
    int tt = textWidth(title.c_str(), 2) + 2 * gap;
    if (W < tt) W = tt;
    int H = top + rows * (th + caption + gap);
    rgb->assign((size_t)3 * W * H, 40);
    drawText(rgb->data(), W, H, gap, 12, 2, title.c_str(), ink);
    for (int k = 0; k < n; k++) {
        int cx = gap + (k % columns) * (cw + gap);
        int cy = top + (k / columns) * (th + caption + gap);
        std::vector<uint8_t> full;
        pictureToRgb(pics[k], &full);
        resample(full, pics[k].image.w, pics[k].image.h, rgb->data() + 3 * ((size_t)cy * W + cx), W, tw, th);
        drawText(rgb->data(), W, H, cx, cy + th + 4, 2, captions[k].c_str(), ink);
    }
    *width = W;
    *height = H;
}
