// The effect modules: one render function per effect, the hooks of the
// effects that keep state, and each module's identification string. A
// module file holds the effect's rule, its dispatch and its identification
// string; its fast forms sit in companion files beside it (waves_ring.cpp,
// waves_mask.cpp, megazoom_rows.cpp, ...) with a private header for what
// they share (waves_rows.h, megazoom_rows.h).
#ifndef FX_EFFECTS_H
#define FX_EFFECTS_H

#include "yuv8/yuv8.h"

// Results: 0 when the picture was composed, nonzero on failure. Every
// effect takes the level it draws at: YUV8_PLAIN for its per-pixel rule, the
// reference its fast forms are checked against, or the vector level of its
// fast forms (the operator passes yuv8SimdLevel()). Its ...Plain form is
// the same as YUV8_PLAIN.
int crosszoomEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                    Yuv8Frame* out, const Yuv8Region* region, Yuv8Level level);
int megazoomEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                   Yuv8Frame* out, const Yuv8Region* region, int choice, Yuv8Level level);
// Nonzero when the render of this position may draw into input 0's own
// buffer: choice 0 up to two thirds of t', which draws the mosaic of input
// 1 alone and reads nothing of input 0, and choice 1 from there on, which
// reads input 0 only into its tile before it draws anything. Either writes
// nothing outside the region that it does not put back.
int megazoomDrawsInPlace(int start, int end, int position, int choice);
// The same picture composed pixel by pixel: the reference of the fast path.
int megazoomEffectPlain(int start, int end, int position, const Yuv8Frame* in1,
                        const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region, int choice);
int flyonEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                Yuv8Frame* out, const Yuv8Region* region, int direction, int mode, Yuv8Level level);
// The same picture drawn with the per-pixel scaler: the reference of the
// fast path.
int flyonEffectPlain(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                     Yuv8Frame* out, const Yuv8Region* region, int direction, int mode);
int puzzleEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                 Yuv8Frame* out, const Yuv8Region* region, int columns, int rows, Yuv8Level level);
// The same picture composed pixel by pixel: the reference of the row form.
int puzzleEffectPlain(int start, int end, int position, const Yuv8Frame* in1,
                      const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region,
                      int columns, int rows);
void puzzleRelease(void);
// Puzzle's piece mask, kept across renders while the region's pixel count
// and the grid stay the same. Initial state: no mask, 0, -1, -1.
struct PuzzleCache {
    uint8_t* mask;       // one rank per region pixel, row by row
    int32_t pixelCount;  // W x H the mask was built for
    int32_t columns;     // grid the mask was built for
    int32_t rows;
};
#if defined(__i386__)
static_assert(sizeof(PuzzleCache) == 16, "puzzle cache layout");
#endif
extern PuzzleCache puzzleCache;
extern const uint8_t puzzleKnobShape[80][80];  // [along the side][away from it]
extern const uint8_t puzzlePieceRank[423];
// Knob lookup: the scale for a knob box of `box` pixels (box > 0), and the
// shape cell an offset inside the box maps to.
float puzzleKnobScale(int box);
int puzzleKnobCell(int offset, float scale);
// The vertical ripple's form: through transposed columns, through column
// masks, or the cheaper of the two for the picture (what the operator asks).
enum { WAVES_FORM_CHEAPER = -1, WAVES_FORM_RING = 0, WAVES_FORM_MASK = 1 };
// With level YUV8_AVX2 and wide nonzero, the transposes of the ring form go
// four blocks at a time with AVX-512BW; wavesWide() says whether the
// processor has it and the system saves its registers.
int wavesEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                Yuv8Frame* out, const Yuv8Region* region, Yuv8Level level, int form,
                int wide = 0);
int wavesWide(void);
// Nonzero at every position: the effect writes only the area, and drawing
// into input 0's own buffer it reads every pixel of input 0 before it draws
// over it, or draws through a picture of its own, failing only before it
// has drawn anything.
int wavesDrawsInPlace(int start, int end, int position);
// Moves row y of the region s pixels right (left when negative), in place.
void wavesShiftRow(const Yuv8Frame* frame, const Yuv8Region* region, int y, int s);
// out[i] = trunc(amp * sin(i * f - phase)) for i = 0..n - 1, the shifts of
// one ripple, with the products and the argument rounded as doubles.
void wavesShiftTable(double amp, float f, float phase, int n, int* out);
// Waves drawn through the per-pixel primitives, the reference of
// wavesEffect's row form.
int wavesEffectPlain(int start, int end, int position, const Yuv8Frame* in0,
                     const Yuv8Frame* in1, Yuv8Frame* out, const Yuv8Region* region);
int xtcEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
              Yuv8Frame* out, const Yuv8Region* region, int mode, Yuv8Level level);
// The per-pixel rule that xtcEffect is checked against.
int xtcEffectPlain(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                   Yuv8Frame* out, const Yuv8Region* region, int mode);
// XTC's weight of input 1 (k) and threshold (T) for one position; nonzero
// when the position gives no usable quotient.
int xtcWeights(int start, int end, int position, int mode, int* k, int* threshold);
int strangeEffect(int start, int end, int position, const Yuv8Frame* in0, Yuv8Frame* out,
                  const Yuv8Region* region, int direction, Yuv8Level level);
// Strange drawn line by line as its direction table says, the reference of
// strangeEffect's row form.
int strangeEffectPlain(int start, int end, int position, const Yuv8Frame* in0, Yuv8Frame* out,
                       const Yuv8Region* region, int direction);

// The alpha-mask engine and the three masks it is driven by.
enum { ALPHA_MASK_W = 285, ALPHA_MASK_H = 228, ALPHA_MASK_SIZE = 285 * 228 };
int alphaEffect(int start, int end, int position, const Yuv8Frame* incoming,
                const Yuv8Frame* outgoing, Yuv8Frame* dest, const Yuv8Region* region, int reverse,
                Yuv8Level level);
// The same picture composed pixel by pixel: the reference of the row form.
int alphaEffectPlain(int start, int end, int position, const Yuv8Frame* incoming,
                     const Yuv8Frame* outgoing, Yuv8Frame* dest, const Yuv8Region* region,
                     int reverse);
void alphaRelease(void);

// The two settings each mask effect fixes: where the mask is read from (a
// pointer that may be null while no mask is held) and whether a pixel above
// the band gets the second picture (1) or is left as it is (0). Each mask
// plug-in's table defines it.
struct AlphaSettings {
    const uint8_t* const* mask;
    int writeSecond;
};
extern AlphaSettings alphaSettings;

extern uint8_t* netMask;          // held between the begin and end actions
uint8_t* netMaskLoad(void);
void netMaskFree(void);
extern const uint8_t zebraMask[ALPHA_MASK_SIZE];
extern const uint8_t dreamlandMask[ALPHA_MASK_SIZE];

// Identification strings, one per effect module.
extern const char crosszoomId[];
extern const char megazoomId[];
extern const char flyonId[];
extern const char puzzleId[];
extern const char wavesId[];
extern const char xtcId[];
extern const char strangeId[];
extern const char netId[];
extern const char zebraId[];
extern const char dreamlandId[];

#endif
