// Animated GIF files: RGB frames mapped to one fixed palette, LZW-coded,
// looping for ever.
//
// The palette is a 6x7x6 cube: red and blue in 6 levels, green (to which
// the eye is most sensitive) in 7, index (r * 7 + g) * 6 + b, 252 colours;
// the four left of 256 are black and unused. A channel value v goes to the
// nearest level of n, k = (2 * v * (n - 1) + 255) / 510 (halves up), and
// level k shows as (510 * k + n - 1) / (2 * (n - 1)). No dithering, so
// the same picture always gives the same indexes.
#ifndef FX_HOST_KIT_GIF_H
#define FX_HOST_KIT_GIF_H

#include <stdint.h>

#include <string>
#include <vector>

enum { GIF_PALETTE_COLOURS = 252 };

// The palette index of a colour, and the colour an index shows.
int gifPaletteIndex(uint8_t r, uint8_t g, uint8_t b);
void gifPaletteColour(int index, uint8_t rgb[3]);

// An animation being built in memory: every frame the same size, shown for
// its delay in hundredths of a second. Frames after the first are stored
// as the rectangle that changed, drawn over the one before.
struct GifAnimation {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;     // the file so far, without its trailer
    std::vector<uint8_t> previous;  // the last frame's indexes
    int frames = 0;
};
// Starts an animation; width and height 1 to 65535.
void gifStart(GifAnimation* g, int width, int height);
// Adds a frame of packed RGB, width * height * 3 bytes; delay 0 to 65535.
void gifAddFrame(GifAnimation* g, const uint8_t* rgb, int delay);
// The complete file: the animation's bytes and the trailer.
std::vector<uint8_t> gifFinish(const GifAnimation& g);

// The LZW code of a run of indexes below 256, as GIF image data: the
// minimum code size byte (8), the sub-blocks and the empty block.
void gifLzw(const uint8_t* indexes, size_t count, std::vector<uint8_t>* out);

#endif
