// The mask engine's group steps, written once over the vector width
// (effects/vec_width.h): one group of 16 pixels per 16 bytes, or two
// neighbouring groups per 32 bytes, one per 128-bit lane. The 32-byte form
// is instantiated in alpha_avx2.cpp.
#ifndef FX_EFFECTS_ALPHA_GROUPS_H
#define FX_EFFECTS_ALPHA_GROUPS_H

#include "effects/vec_width.h"

namespace {

// 0xff in each byte below limit + 1 (limit 0..255).
template <class T>
FX_VEC typename T::V alphaAtMost(typename T::V v, typename T::V limit) {
    return T::eq8(T::minu8(v, limit), v);
}

// floor((a + b) / 2) of unsigned bytes: the rounding-up average less the
// odd bit of the sum.
template <class T>
FX_VEC typename T::V alphaHalfSum(typename T::V a, typename T::V b) {
    return T::sub8(T::avgu8(a, b), T::and_(T::xor_(a, b), T::set8(1)));
}

// The whole groups of one vector, a, b and d at their luma, chroma bytes
// further. isFirst and inBand flag the pixels below t and below top
// (isFirst lies within inBand). A pair's chroma follows its odd pixel
// unless that one writes nothing, then its even pixel, as the later write
// wins; a group's 8 pair flags come twice over, for the Cb and the Cr half
// of the group.
template <class T, bool writeSecond>
FX_VEC void alphaCompose(const uint8_t* a, const uint8_t* b, uint8_t* d, int chroma,
                            typename T::V isFirst, typename T::V inBand) {
    typedef typename T::V V;
    const V v16 = T::set8(16);
    const V ya = T::load(a);
    const V yb = T::load(b);
    const V yd = writeSecond ? yb : T::load(d);
    const V ymix = T::maxu8(T::minu8(alphaHalfSum<T>(ya, yb), T::set8((char)235)), v16);
    T::store(d, T::pick(inBand, T::pick(isFirst, ya, ymix), yd));

    // Pair flags in the low byte of each 16-bit lane: pFirst, the pair takes
    // the first picture; pBand, the first picture or the mix.
    V pFirst, pBand;
    if (writeSecond) {
        pFirst = T::shr16by8(isFirst);
        pBand = T::shr16by8(inBand);
    } else {
        // The even pixel's flag where the odd pixel lies above the band.
        const V oddAbove = T::andnot(inBand, T::set16((short)0xff00));
        pFirst = T::or_(isFirst, T::and_(oddAbove, T::shl16by8(isFirst)));
        pFirst = T::shr16by8(pFirst);
        pBand = T::shr16by8(T::or_(inBand, T::shl16by8(inBand)));
    }
    pFirst = T::pack16(pFirst, pFirst);
    pBand = T::pack16(pBand, pBand);
    const V ca = T::load(a + chroma);
    const V cb = T::load(b + chroma);
    const V cd = writeSecond ? cb : T::load(d + chroma);
    const V cmix = T::maxu8(T::minu8(alphaHalfSum<T>(ca, cb), T::set8((char)240)), v16);
    T::store(d + chroma, T::pick(pBand, T::pick(pFirst, ca, cmix), cd));
}

// Luma and chroma of n vectors' whole groups copied from src; nothing to
// do when d is src (drawn into that picture's own buffer).
template <class T>
FX_VEC void alphaCopy(const uint8_t* src, uint8_t* d, int chroma, int n) {
    if (src == d) return;
    for (int k = 0; k < T::BYTES * n; k += T::BYTES) {
        T::store(d + k, T::load(src + k));
        T::store(d + chroma + k, T::load(src + chroma + k));
    }
}

// Limits of the two compares: a value lies below t when it is at most
// tLimit, below top when at most topLimit (top >= 1 always).
FX_VEC int alphaLimitOf(int v) { return v > 256 ? 255 : v - 1; }

// The n whole groups of a row from m (mask), a, b, d on, a vector at a
// time: groups wholly below t are copied from the first picture, groups
// wholly above the band skipped (or copied from the second picture), the
// rest composed. With fewer classes (see alphaClasses) the groups below t
// (2) and also those above the band (1) are composed like mixed ones. A
// group's chroma belongs to it alone, so the order between groups does not
// matter. A last group that does not fill a vector goes alone.
template <class T, bool writeSecond, bool hasFirst, int classes>
static void alphaGroups(const uint8_t* m, const uint8_t* a, const uint8_t* b, uint8_t* d,
                        int chroma, int n, int t, int top) {
    typedef typename T::V V;
    const int per = T::BYTES / 16;
    const V tLimit = T::set8((char)(hasFirst ? alphaLimitOf(t) : 0));
    const V topLimit = T::set8((char)alphaLimitOf(top));
    int o = 0;
    for (const int e = 16 * (n - n % per); o < e; o += T::BYTES) {
        const V mk = T::load(m + o);
        const V isFirst = hasFirst ? alphaAtMost<T>(mk, tLimit) : T::zero();
        const V inBand = alphaAtMost<T>(mk, topLimit);
        if (hasFirst && classes == 3 && T::movemask(isFirst) == T::ALL)
            alphaCopy<T>(a + o, d + o, chroma, 1);
        else if (classes == 1 || T::movemask(inBand) != 0)
            alphaCompose<T, writeSecond>(a + o, b + o, d + o, chroma, isFirst, inBand);
        else if (writeSecond)
            alphaCopy<T>(b + o, d + o, chroma, 1);
    }
    if constexpr (T::BYTES > 16) {
        if (n % per)
            alphaGroups<Vec16, writeSecond, hasFirst, 3>(m + o, a + o, b + o, d + o, chroma,
                                                            n % per, t, top);
    }
}

}  // namespace

// The n whole groups of a row by the 32-byte form, in alpha_avx2.cpp;
// classes 1 and 2 only with hasFirst.
void alphaGroupsAvx2(bool writeSecond, bool hasFirst, int classes, const uint8_t* m,
                     const uint8_t* a, const uint8_t* b, uint8_t* d, int chroma, int n, int t,
                     int top);

#endif
