// Fly on: one picture, scaled down, flies in from a corner along a curved
// path and settles over the region (fly on), or leaves into a corner the
// same way in reverse (fly off).
#include <math.h>

#include "effects/effects.h"
#include "effects/wrap32.h"

const char flyonId[] = "$Id: flyon.cpp,v 1.4 2001/01/22 15:54:27 fxteam Exp $";

static const double flyonPi = 3.141592653589793;
static const float flyonInset = 20.0f;

int flyonEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                Yuv8Frame* out, const Yuv8Region* region, int direction, int mode,
                Yuv8Level level) {
    int W = region->w, H = region->h;
    int L = (int)((unsigned)end - (unsigned)start);
    int div = (int)((unsigned)L + 2u);
    if (div == 0) return 1;
    int n = (int)((unsigned)position + 1u);

    int gw = div32(mul32(W, n), div);
    int gh = div32(mul32(H, n), div);
    float r = (float)(1.0 - (double)(float)n / (double)div);

    const Yuv8Frame* flying;
    const Yuv8Frame* background;
    int c;
    if (mode == 0) {
        flying = in1;
        background = in0;
        c = (int)(((unsigned)direction + 2u) & 3u);
    } else {
        flying = in0;
        background = in1;
        r = (float)(1.0 - (double)r);
        gw = (int)((unsigned)W - (unsigned)gw);
        gh = (int)((unsigned)H - (unsigned)gh);
        c = direction;
    }

    yuv8CopyRegion(background, out, region);

    double theta = (2.0 * (double)r - 1.0) * flyonPi * 0.5;
    double k = cos(theta);

    double w = (double)W, h = (double)H, rd = (double)r, inset = (double)flyonInset;
    int xR = truncInt((w - w * rd / inset) - 0.25 * w * k);
    int xL = truncInt(w * rd / inset + 0.25 * w * k);
    int yT = truncInt(h * rd / inset + h * k / 5.0);
    int yB = truncInt((h - h * rd / inset) - h * k / 5.0);

    Yuv8Rect d;
    if (c == 0) {
        d = {sub32(xR, gw), yT, xR, add32(yT, gh)};
    } else if (c == 1) {
        d = {sub32(xR, gw), sub32(yB, gh), xR, yB};
    } else if (c == 2) {
        d = {xL, sub32(yB, gh), add32(xL, gw), yB};
    } else if (c == 3) {
        d = {xL, yT, add32(xL, gw), add32(yT, gh)};
    } else {
        return 0;  // no such corner: the background alone
    }

    // A flying picture wider than the scaler's run would leave only the
    // background; it then covers nearly the whole region, so it is shown
    // unscaled over all of it.
    int run = add32(d.x1 < d.x0 ? sub32(d.x0, d.x1) : sub32(d.x1, d.x0), 1);
    if (run > YUV8_AREA_MAX_RUN && d.x0 >= 0 && d.x0 < W) {
        yuv8CopyRegion(flying, out, region);
        return 0;
    }
    Yuv8Rect s = {0, 0, W, H};
    yuv8AreaScale(flying, &s, out, &d, region, level);
    return 0;
}

int flyonEffectPlain(int start, int end, int position, const Yuv8Frame* in1,
                     const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region,
                     int direction, int mode) {
    return flyonEffect(start, end, position, in1, in0, out, region, direction, mode, YUV8_PLAIN);
}
