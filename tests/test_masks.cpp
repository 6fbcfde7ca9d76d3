// The three wipe masks: their character, Net's packed stream, and the
// committed data against the generator.
//
// Tolerances (the masks are made to hit the figures; the margins leave room
// for a regenerated mask of the same character):
//   mean            +-0.5 levels
//   fractions       +-1 percentage point (below 64, 128, 192)
//   counts of 0/255 +-10 %
//   crossings       +-3 per row or column (Zebra), +-2 (Dreamland)
//   Net profile     within 12 levels along row 114, 15 along rows 32/196
//   Net centres     the extreme of an 11 x 11 window lies within 3 samples
//   Dreamland hill  centre 205 +-8, border band 43 +-6
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/effects.h"

// Checks three 285 x 228 greyscale masks at three levels: as numbers, as files and as pictures.
// statsOf boils a mask down to a histogram, fractions and threshold crossings, which the
// parameterised test and the Zebra and Dreamland tests compare with stored figures. The Net mask
// exists here as a zlib stream, so its tests go through inflateNet or the caching netData. The
// last test hands masks to alphaEffect by setting testMask, which alphaSettings points at, and
// calls alphaRelease around each change of it.
extern const int32_t netMaskSize;
extern const int32_t netPackedSize;
extern const uint8_t netPacked[];

static const uint8_t* testMask = 0;
// Holds the address of testMask, not its value, so a test changes the mask seen through these
// settings by assigning testMask alone. Both definitions stand outside the unnamed namespace,
// which leaves alphaSettings visible to other translation units.
AlphaSettings alphaSettings = {&testMask, 0};

namespace {

const int W = ALPHA_MASK_W, H = ALPHA_MASK_H, N = ALPHA_MASK_SIZE;
const double PI = 3.14159265358979323846;

// A file that cannot be opened gives an empty vector, so callers must check the size to tell a
// missing file from a good one.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> d;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return d;
    // An int, because EOF has to stay distinct from the byte 255.
    int c;
    while ((c = fgetc(f)) != EOF) d.push_back((uint8_t)c);
    fclose(f);
    return d;
}

std::vector<uint8_t> inflateNet() {
    // The 16 spare bytes let a stream that is slightly too long inflate and show up as a wrong
    // size, instead of failing for lack of room.
    std::vector<uint8_t> out(N + 16);
    // Goes in as the capacity and comes back as the number of bytes produced, which then sets the
    // vector's size.
    uLongf len = out.size();
    EXPECT_EQ(Z_OK, uncompress(out.data(), &len, netPacked, netPackedSize));
    out.resize(len);
    return out;
}

struct Stats {
    double mean;
    long zeros, fulls;
    double below64, below128, below192;
    int distinct;
    double rowCrossings, colCrossings;
    long hist[256];
};

// Takes exactly N samples, unchecked. A crossing is a pair of neighbours on opposite sides of the
// 128 threshold: 100, 130, 140, 90 has two.
Stats statsOf(const uint8_t* m) {
    Stats s{};
    double sum = 0;
    for (int i = 0; i < N; ++i) {
        s.hist[m[i]]++;
        sum += m[i];
    }
    s.mean = sum / N;
    s.zeros = s.hist[0];
    s.fulls = s.hist[255];
    long b = 0;
    for (int v = 0; v < 256; ++v) {
        // The fractions are taken before the bin of v is added to b, so they are strict: below64
        // covers the levels 0 to 63 and leaves 64 out.
        if (v == 64) s.below64 = b / (double)N;
        if (v == 128) s.below128 = b / (double)N;
        if (v == 192) s.below192 = b / (double)N;
        b += s.hist[v];
        s.distinct += s.hist[v] != 0;
    }
    long rx = 0, cx = 0;
    for (int r = 0; r < H; ++r)
        for (int c = 1; c < W; ++c) rx += (m[r * W + c] >= 128) != (m[r * W + c - 1] >= 128);
    for (int c = 0; c < W; ++c)
        for (int r = 1; r < H; ++r) cx += (m[r * W + c] >= 128) != (m[(r - 1) * W + c] >= 128);
    // Turns the totals into averages, per row for horizontal neighbours and per column for
    // vertical ones.
    s.rowCrossings = rx / (double)H;
    s.colCrossings = cx / (double)W;
    return s;
}

// The figures each mask's description gives.
struct Figures {
    const char* name;
    // A function and not a data pointer, so the Net mask is inflated when a test asks for it and
    // not when the table is built.
    const uint8_t* (*mask)();
    double mean;
    long zeros, fulls;
    double below64, below128, below192;
};

// Inflates once and keeps the result for the rest of the run, so the returned pointer stays valid
// across tests. A wrong size gives null, which callers turn into a failure before indexing.
const uint8_t* netData() {
    static std::vector<uint8_t> m = inflateNet();
    return m.size() == (size_t)N ? m.data() : 0;
}
const uint8_t* zebraData() { return zebraMask; }
const uint8_t* dreamlandData() { return dreamlandMask; }

class MaskFigures : public ::testing::TestWithParam<Figures> {};

TEST_P(MaskFigures, DistributionMatches) {
    const Figures& f = GetParam();
    const uint8_t* m = f.mask();
    ASSERT_TRUE(m);
    Stats s = statsOf(m);
    EXPECT_NEAR(f.mean, s.mean, 0.5);
    // The margin scales with the expected count: 44 zeros for Net allows 40 to 48, and 499 full
    // samples allow 450 to 548.
    EXPECT_NEAR(f.zeros, s.zeros, f.zeros * 0.1);
    EXPECT_NEAR(f.fulls, s.fulls, f.fulls * 0.1);
    EXPECT_NEAR(f.below64, s.below64, 0.01);
    EXPECT_NEAR(f.below128, s.below128, 0.01);
    EXPECT_NEAR(f.below192, s.below192, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskFigures,
    ::testing::Values(Figures{"net", netData, 135.2, 44, 499, 0.21, 0.44, 0.74},
                      Figures{"zebra", zebraData, 125.8, 127, 398, 0.09, 0.51, 0.93},
                      Figures{"dreamland", dreamlandData, 99.8, 2593, 2599, 0.42, 0.67, 0.84}),
    [](const ::testing::TestParamInfo<Figures>& i) { return std::string(i.param.name); });

// ---- Net ----------------------------------------------------------------

TEST(NetMask, PackedStreamIsOneMaximumCompressionZlibStream) {
    // Two header bytes and four checksum bytes make six, so anything usable is longer; this also
    // keeps the indexing from both ends inside the array.
    ASSERT_GT(netPackedSize, 6);
    EXPECT_EQ(64980, netMaskSize);
    EXPECT_EQ(0x78, netPacked[0]);
    EXPECT_EQ(0xDA, netPacked[1]);
    // The two bytes read as one big-endian number must divide by 31: 0x78DA is 30938, or 31 * 998.
    EXPECT_EQ(0, (netPacked[0] * 256 + netPacked[1]) % 31);  // header check bits
    std::vector<uint8_t> m = inflateNet();
    ASSERT_EQ((size_t)N, m.size());
    // The last four bytes are the Adler-32 of the mask, high byte first.
    uint32_t a = adler32(adler32(0, 0, 0), m.data(), N);
    const uint8_t* t = netPacked + netPackedSize - 4;
    // The first byte is widened to unsigned before the shift, since a value of 128 or more moved
    // up 24 bits would not fit a signed int.
    EXPECT_EQ(a, (uint32_t)t[0] << 24 | t[1] << 16 | t[2] << 8 | t[3]);
    // zlib checks it: a damaged checksum is refused.
    std::vector<uint8_t> bad(netPacked, netPacked + netPackedSize);
    // Flips one bit of the checksum's low byte and leaves the compressed data intact, so the
    // refusal can only come from the checksum comparison.
    bad.back() ^= 1;
    std::vector<uint8_t> out(N);
    uLongf len = N;
    EXPECT_EQ(Z_DATA_ERROR, uncompress(out.data(), &len, bad.data(), bad.size()));
    // The stream ends exactly at its last byte.
    z_stream z{};
    ASSERT_EQ(Z_OK, inflateInit(&z));
    // The cast is for zlib's non-const input pointer; inflate only reads through it.
    z.next_in = const_cast<uint8_t*>(netPacked);
    z.avail_in = netPackedSize;
    z.next_out = out.data();
    // Room for exactly N bytes: together with the end marker, zero left on both sides proves that
    // there is neither surplus output nor trailing input.
    z.avail_out = N;
    EXPECT_EQ(Z_STREAM_END, inflate(&z, Z_FINISH));
    EXPECT_EQ(0u, z.avail_in);
    EXPECT_EQ(0u, z.avail_out);
    inflateEnd(&z);
}

TEST(NetMask, LoadInflatesTheMaskAndFreeDropsIt) {
    // The held mask is global state that another test may have left behind, so the test first
    // brings it to the empty state.
    netMaskFree();
    ASSERT_EQ(nullptr, netMask);
    uint8_t* held = netMaskLoad();
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(netMask, held);
    EXPECT_EQ(0, memcmp(held, netData(), N));
    EXPECT_EQ(held, netMaskLoad());  // a second begin keeps the held mask
    netMaskFree();
    EXPECT_EQ(nullptr, netMask);
    netMaskFree();  // nothing held: nothing happens
    EXPECT_EQ(nullptr, netMask);
}

TEST(NetMask, BlobCentresAlternateLikeACheckerboard) {
    const uint8_t* m = netData();
    ASSERT_TRUE(m);
    struct Centre {
        int c, r;
        bool dark;
    } centres[] = {{22, 32, true},    {143, 32, true},   {266, 32, true},  {83, 114, true},
                   {205, 114, true},  {22, 196, true},   {143, 196, true}, {266, 196, true},
                   {83, 32, false},   {205, 32, false},  {22, 114, false}, {143, 114, false},
                   {266, 114, false}, {83, 196, false},  {205, 196, false}};
    for (const Centre& k : centres) {
        // The extreme of the window, and the middle of the samples at it
        // (bright centres are small plateaus of 255).
        int best = k.dark ? 256 : -1;
        // Pass 0 finds the extreme value, pass 1 averages the positions of the samples equal to
        // it. The start values 256 and -1 lie outside the byte range, so the first sample always
        // replaces them and n is at least 1 in pass 1.
        for (int pass = 0; pass < 2; ++pass) {
            double sc = 0, sr = 0;
            int n = 0;
            for (int r = std::max(0, k.r - 5); r <= std::min(H - 1, k.r + 5); ++r)
                for (int c = std::max(0, k.c - 5); c <= std::min(W - 1, k.c + 5); ++c) {
                    int v = m[r * W + c];
                    if (pass == 0 && (k.dark ? v < best : v > best)) best = v;
                    if (pass == 1 && v == best) sc += c, sr += r, ++n;
                }
            if (pass == 1) {
                EXPECT_LE(fabs(sc / n - k.c), 3) << k.c << "," << k.r;
                EXPECT_LE(fabs(sr / n - k.r), 3) << k.c << "," << k.r;
            }
        }
        EXPECT_EQ(k.dark ? 0 : 255, best) << k.c << "," << k.r;
    }
    EXPECT_EQ(255, m[114 * W + 143]);  // the bright blob in the middle
}

TEST(NetMask, RowsThroughTheCentresFollowTheCosine) {
    const uint8_t* m = netData();
    ASSERT_TRUE(m);
    struct Row {
        int r;
        double sign, tolerance;
    } rows[] = {{114, 1, 12}, {32, -1, 15}, {196, -1, 15}};
    for (const Row& row : rows)
        for (int c = 0; c < W; ++c) {
            // One period is 122 columns, twice the blob spacing. On row 114, column 22 gives 255
            // and column 83, half a period on, gives 0; the sign of -1 swaps bright and dark for
            // rows 32 and 196.
            double e = 127.5 + row.sign * 127.5 * cos(2 * PI * (c - 22) / 122.0);
            EXPECT_NEAR(e, m[row.r * W + c], row.tolerance) << "row " << row.r << " col " << c;
        }
}

TEST(NetMask, LinesBetweenTheBlobsSitJustAboveTheMiddle) {
    const uint8_t* m = netData();
    ASSERT_TRUE(m);
    std::vector<int> line;
    // Rows halfway between the blob rows: 73 lies between 32 and 114, 155 between 114 and 196. The
    // columns below are chosen the same way, rounded down where the middle is a half.
    for (int r : {73, 155})
        for (int c = 0; c < W; ++c) line.push_back(m[r * W + c]);
    for (int c : {52, 113, 174, 235})
        for (int r = 0; r < H; ++r) line.push_back(m[r * W + c]);
    EXPECT_GE(*std::min_element(line.begin(), line.end()), 126);
    EXPECT_LE(*std::max_element(line.begin(), line.end()), 152);
}

// ---- Zebra --------------------------------------------------------------

TEST(ZebraMask, NarrowStripesEverywhere) {
    Stats s = statsOf(zebraMask);
    // About 43 crossings over 285 samples means a stripe edge every 6 to 7 samples.
    EXPECT_NEAR(43, s.rowCrossings, 3);
    EXPECT_NEAR(42, s.colCrossings, 3);
    EXPECT_NEAR(252, s.distinct, 2);
    EXPECT_EQ(0, zebraMask[0]);
    EXPECT_EQ(255, zebraMask[W - 1]);
    EXPECT_EQ(255, zebraMask[(H - 1) * W]);
    EXPECT_EQ(0, zebraMask[N - 1]);
    // No trend: each quarter of the mask averages close to the middle.
    for (int q = 0; q < 4; ++q) {
        double sum = 0;
        int n = 0;
        // Both halves use the same rounded bound, so the quarters neither overlap nor leave a gap:
        // the columns split into 0 to 141 and 142 to 284.
        for (int r = (q / 2) * H / 2; r < (q / 2 + 1) * H / 2; ++r)
            for (int c = (q % 2) * W / 2; c < (q % 2 + 1) * W / 2; ++c) sum += zebraMask[r * W + c], ++n;
        EXPECT_NEAR(125.8, sum / n, 8) << "quarter " << q;
    }
}

TEST(ZebraMask, HistogramIsBellShaped) {
    Stats s = statsOf(zebraMask);
    // Bins of 16 levels, the spikes at 0 and 255 left out: rising to a peak
    // in the middle, falling after it.
    long bins[16] = {0};
    for (int v = 1; v < 255; ++v) bins[v / 16] += s.hist[v];
    int peak = (int)(std::max_element(bins, bins + 16) - bins);
    // Bins 6 to 9 hold the levels 96 to 159, so the peak must lie around the middle grey.
    EXPECT_GE(peak, 6);
    EXPECT_LE(peak, 9);
    // The comparisons are strict, so two equal neighbouring bins already fail.
    for (int b = 0; b < peak; ++b) EXPECT_LT(bins[b], bins[b + 1]) << "bin " << b;
    for (int b = peak; b < 15; ++b) EXPECT_GT(bins[b], bins[b + 1]) << "bin " << b;
}

// ---- Dreamland -------------------------------------------------------------

TEST(DreamlandMask, BrightHillUnderFacets) {
    const uint8_t* m = dreamlandMask;
    double centre = 0, band = 0;
    int nb = 0, firstFull = H, lastFull = -1;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            int v = m[r * W + c];
            // A 60 x 60 window about the middle, hence the division by 3600 below. The border band
            // has its own counter because its four sides share corners, which the single condition
            // counts once.
            if (r >= H / 2 - 30 && r < H / 2 + 30 && c >= W / 2 - 30 && c < W / 2 + 30) centre += v;
            if (r < 20 || r >= H - 20 || c < 20 || c >= W - 20) band += v, ++nb;
            if (v == 255) firstFull = std::min(firstFull, r), lastFull = std::max(lastFull, r);
        }
    EXPECT_NEAR(205, centre / 3600, 8);
    EXPECT_NEAR(43, band / nb, 6);
    EXPECT_GE(firstFull, 39);
    EXPECT_LE(lastFull, 197);
    Stats s = statsOf(m);
    EXPECT_NEAR(12, s.rowCrossings, 2);
    EXPECT_NEAR(12, s.colCrossings, 2);
    EXPECT_EQ(185, m[0]);
    EXPECT_EQ(47, m[W - 1]);
    EXPECT_EQ(136, m[(H - 1) * W]);
    EXPECT_EQ(4, m[N - 1]);
}

// ---- the data files -----------------------------------------------------------

// The committed masks are what the generator makes, and what the build
// embeds.
TEST(MaskData, CommittedFilesMatchTheGeneratorAndTheTables) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/maskgenXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string cmd = std::string(FX_MASKGEN) + " " + dir;
    ASSERT_EQ(0, system(cmd.c_str()));
    struct File {
        const char* name;
        const uint8_t* table;
    } files[] = {{"net.raw", netData()}, {"zebra.raw", zebraMask}, {"dreamland.raw", dreamlandMask}};
    // Generated file, committed file and in-memory table are compared as a chain, so a mismatch
    // shows which link broke. The size check on the committed file keeps two unreadable files from
    // passing as equal.
    for (const File& f : files) {
        std::vector<uint8_t> made = readFile(std::string(dir) + "/" + f.name);
        std::vector<uint8_t> kept = readFile(std::string(FX_MASK_DIR) + "/" + f.name);
        EXPECT_EQ((size_t)N, kept.size()) << f.name;
        EXPECT_TRUE(made == kept) << f.name << " differs from the generator's output";
        ASSERT_TRUE(f.table);
        EXPECT_TRUE(kept.size() == (size_t)N && memcmp(kept.data(), f.table, N) == 0) << f.name;
        // rmdir removes only an empty directory, so each generated file has to go first.
        remove((std::string(dir) + "/" + f.name).c_str());
    }
    rmdir(dir);
}

// ---- the masks through the engine -------------------------------------------

Yuv8Region fullRegion(int w, int h) {
    return Yuv8Region{0, 0, w, h, w, h, 0, 0, 0, 0, 0, 0};
}

// f points into buf. Moving a Pic carries the storage along and keeps f valid, but a copy's f
// would still point at the original's buffer.
struct Pic {
    std::vector<uint8_t> buf;
    Yuv8Frame f;
};
Pic flat(int w, int h, uint8_t y) {
    Pic p;
    // One byte of luma per pixel and as many bytes again for chroma, left at the neutral 128; only
    // the first half then gets the grey level y.
    p.buf.assign((size_t)2 * w * h, 128);
    memset(p.buf.data(), y, (size_t)w * h);
    p.f = {p.buf.data(), w, h};
    return p;
}

// Position 0 of a short transition (band 10): only where the resampled mask
// is below 10 does the mix show. For Net that is around the eight dark
// centres; for Zebra the top-left pixel is one of them.
TEST(MaskWipes, FirstPictureMixesOnlyTheDarkestSpots) {
    alphaRelease();
    const int w = 720, h = 576;
    Pic in = flat(w, h, 200), out = flat(w, h, 50);
    const uint8_t* net = netData();
    ASSERT_TRUE(net);
    testMask = net;
    // Starts at the same 50 as the out picture, so any other luma value marks a pixel where the in
    // picture shows.
    Pic dest = flat(w, h, 50);
    Yuv8Region r = fullRegion(w, h);
    ASSERT_EQ(0, alphaEffect(0, 25, 0, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
    const int dark[8][2] = {{22, 32}, {143, 32}, {266, 32}, {83, 114},
                            {205, 114}, {22, 196}, {143, 196}, {266, 196}};
    int mixed = 0;
    bool seen[8] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (dest.buf[y * w + x] == 50) continue;
            // Halfway between the two pictures: (200 + 50) / 2.
            ASSERT_EQ(125, dest.buf[y * w + x]);
            ++mixed;
            // Scales the pixel back to mask coordinates: pixel (361, 81) lands at about (142.9,
            // 32.1), next to the centre (143, 32). Dark centres lie over 100 samples apart, so the
            // radius of 15 can match only one.
            double mc = x * 285.0 / w, mr = y * 228.0 / h;
            int near = -1;
            for (int k = 0; k < 8; ++k)
                if (hypot(mc - dark[k][0], mr - dark[k][1]) < 15) near = k;
            ASSERT_GE(near, 0) << "mixed pixel far from a dark centre: " << x << "," << y;
            seen[near] = true;
        }
    EXPECT_GT(mixed, 0);
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(seen[k]) << "no mix around centre " << k;

    alphaRelease();
    testMask = zebraMask;
    dest = flat(w, h, 50);
    ASSERT_EQ(0, alphaEffect(0, 25, 0, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
    EXPECT_EQ(125, dest.buf[0]);
    alphaRelease();
    // Leaves no mask selected for whatever test runs next.
    testMask = 0;
}

}  // namespace
