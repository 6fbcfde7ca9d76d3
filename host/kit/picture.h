// Pictures of the host tool and the memory they live in.
//
// A picture travels as planar 8-bit Y, Cb, Cr at full resolution (Planar)
// between the file formats and the YUV8 pictures the plug-ins render.
#ifndef FX_HOST_KIT_PICTURE_H
#define FX_HOST_KIT_PICTURE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "api/fxplugin.h"

// Largest width or height any input may have.
enum { FX_MAX_SIDE = 8192 };

// Full-resolution studio-range Y, Cb, Cr planes of one picture.
struct Planar {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, cb, cr;
};

// Memory for pictures and frames (picture.cpp). A block of a megabyte or
// more is mapped on its own, aligned and sized so that the system may back
// it with 2 MB pages: a 1080p picture then costs a few page faults where
// 4 KB pages cost a thousand, each dearer than copying the page. Smaller
// blocks, and every block in sanitized builds, come from operator new.
// Both throw std::bad_alloc when memory runs out.
void* pictureAlloc(size_t bytes);
void pictureFree(void* p, size_t bytes);

template <class T>
struct PictureAllocator {
    using value_type = T;
    PictureAllocator() = default;
    template <class U>
    PictureAllocator(const PictureAllocator<U>&) {}
    T* allocate(size_t n) { return (T*)pictureAlloc(n * sizeof(T)); }
    void deallocate(T* p, size_t n) { pictureFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PictureAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const PictureAllocator<U>&) const { return false; }
};
using PictureBytes = std::vector<uint8_t, PictureAllocator<uint8_t>>;

// A YUV8 picture and its HostImage record. The width is padded to a
// multiple of 16; the active area is the real picture at the top left.
struct HostPicture {
    PictureBytes pixels;
    HostImage image = {};
};

void planarResize(Planar* p, int width, int height);
// The colour matrix of RGB conversions, both in studio range.
enum ColorMatrix { MATRIX_601, MATRIX_709 };
// BT.601 up to 576 lines, BT.709 above.
ColorMatrix matrixForHeight(int height);
const char* matrixName(ColorMatrix m);  // "601" or "709"
void rgbToPlanar(const uint8_t* rgb, int width, int height, Planar* out,
                 ColorMatrix m = MATRIX_601);
void planarToRgb(const Planar& p, std::vector<uint8_t>* rgb, ColorMatrix m = MATRIX_601);
// The active area of a picture straight to RGB (as pictureToPlanar, then
// planarToRgb).
void pictureToRgb(const HostPicture& pic, std::vector<uint8_t>* rgb, ColorMatrix m = MATRIX_601);
// The two conversions above are in integers; these are their double
// forms, the reference they are tested against.
void rgbToPlanarDouble(const uint8_t* rgb, int width, int height, Planar* out,
                       ColorMatrix m = MATRIX_601);
void planarToRgbDouble(const Planar& p, std::vector<uint8_t>* rgb, ColorMatrix m = MATRIX_601);
// Packs into YUV8, averaging chroma over each pixel pair; padding is black.
void planarToPicture(const Planar& p, HostPicture* out);
// Unpacks the active area; each pixel takes its pair's chroma.
void pictureToPlanar(const HostPicture& pic, Planar* out);
// Bilinear scaling of all three planes.
void planarScale(const Planar& src, int width, int height, Planar* out);
// The two built-in 720 x 576 pictures: which 0 (outgoing) or 1 (incoming).
void builtinPicture(int which, Planar* out);
// Draws text in the host's small bitmap font onto an RGB buffer.
void drawText(uint8_t* rgb, int width, int height, int x, int y, int scale, const char* text,
              const uint8_t* color);
int textWidth(const char* text, int scale);
// Copies a picture, keeping the record pointing at its own pixels.
void pictureCopy(const HostPicture& src, HostPicture* dst);

#endif
