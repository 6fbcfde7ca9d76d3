// maskgen: computes the three wipe masks (285 x 228 bytes, row by row, no
// header) from the parameters below and writes them as net.raw, zebra.raw
// and dreamland.raw into a directory. The build embeds the committed files;
// this tool only regenerates them.
//
// Each mask is made in two steps:
//  1. a smooth base field in double precision that has the mask's shape;
//  2. a monotone remap of the base onto exact target statistics: the counts
//     of 0 and 255, the counts below 64, 128 and 192, and the mean. Ranks
//     decide which samples become 0 or 255 and which segment a sample falls
//     in; inside a segment the base value is mapped linearly (bent by one
//     exponent that is searched for to hit the mean), so the shape survives.
//
//   maskgen <dir>          write the three files
//   maskgen --stats <dir>  also print the statistics of each mask
//   maskgen --sheet <dir>  write only wipes.pgm, a sheet of the wipes
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

const int W = 285, H = 228, N = W * H;
const double PI = 3.14159265358979323846;

// Deterministic generator (xorshift32) so the masks do not depend on the C
// library's rand.
struct Rng {
    uint32_t s;
};
uint32_t rngNext(Rng* r) {
    uint32_t x = r->s;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    r->s = x;
    return x;
}
double rngUniform(Rng* r) { return (rngNext(r) >> 8) * (1.0 / 16777216.0); }

// Target statistics of a mask. Fractions are of all N samples; forced
// samples (corners) are placed first and the rest is ranked around them.
struct Target {
    int zeros, fulls;          // samples at 0 and at 255
    double below64, below128, below192;
    double mean;
    std::vector<int> missing;  // values that must not occur
    std::vector<std::pair<int, int>> forced;  // index, value
    // 0: inside a segment the base value is mapped linearly (bent by an
    // exponent). Otherwise the segment's values follow a bell of this width,
    // assigned by rank, and the bell's centre is searched for.
    double bellSigma = 0;
};

// Remaps base (N values) onto the target; the result is written to out.
void remap(const std::vector<double>& base, const Target& t, std::vector<uint8_t>& out) {
    out.assign(N, 0);
    std::vector<char> isForced(N, 0);
    int forcedBelow[3] = {0, 0, 0}, forcedZeros = 0, forcedFulls = 0;
    for (auto& f : t.forced) {
        isForced[f.first] = 1;
        out[f.first] = (uint8_t)f.second;
        if (f.second < 64) forcedBelow[0]++;
        if (f.second < 128) forcedBelow[1]++;
        if (f.second < 192) forcedBelow[2]++;
        if (f.second == 0) forcedZeros++;
        if (f.second == 255) forcedFulls++;
    }
    std::vector<int> order;
    for (int i = 0; i < N; ++i)
        if (!isForced[i]) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return base[a] < base[b]; });
    int m = (int)order.size();
    // Rank boundaries: [0, r0) -> 0, [r0, r64) -> 1..63, ..., [rF, m) -> 255.
    int r0 = t.zeros - forcedZeros;
    int r64 = (int)lround(t.below64 * N) - forcedBelow[0];
    int r128 = (int)lround(t.below128 * N) - forcedBelow[1];
    int r192 = (int)lround(t.below192 * N) - forcedBelow[2];
    int rF = m - (t.fulls - forcedFulls);
    int bounds[6] = {r0, r64, r128, r192, rF, m};
    int lo[5] = {1, 64, 128, 192, 255}, hi[5] = {64, 128, 192, 255, 256};
    std::vector<char> allowed(256, 1);
    for (int v : t.missing) allowed[v] = 0;

    auto fill = [&](double gamma) {
        double sum = 0;
        for (int k = 0; k < r0; ++k) out[order[k]] = 0;
        for (int s = 0; s < 4; ++s) {
            int a = bounds[s], b = bounds[s + 1];
            if (b <= a) continue;
            if (t.bellSigma > 0) {
                // gamma is the bell's centre here.
                double total = 0, cum = 0;
                for (int v = lo[s]; v < hi[s]; ++v)
                    if (allowed[v]) total += exp(-0.5 * pow((v - gamma) / t.bellSigma, 2));
                int k = a;
                for (int v = lo[s]; v < hi[s]; ++v) {
                    if (!allowed[v]) continue;
                    cum += exp(-0.5 * pow((v - gamma) / t.bellSigma, 2));
                    int until = a + (int)lround((b - a) * cum / total);
                    for (; k < until && k < b; ++k) out[order[k]] = (uint8_t)v;
                }
                continue;
            }
            double ba = base[order[a]], bb = base[order[b - 1]];
            for (int k = a; k < b; ++k) {
                double u = bb > ba ? (base[order[k]] - ba) / (bb - ba) : 0.5;
                if (u > 0.999999) u = 0.999999;
                int v = lo[s] + (int)((hi[s] - lo[s]) * pow(u, gamma));
                if (v >= hi[s]) v = hi[s] - 1;
                while (!allowed[v] && v + 1 < hi[s]) ++v;
                while (!allowed[v] && v > lo[s]) --v;
                out[order[k]] = (uint8_t)v;
            }
        }
        for (int k = rF; k < m; ++k) out[order[k]] = 255;
        for (int i = 0; i < N; ++i) sum += out[i];
        return sum / N;
    };
    if (t.bellSigma > 0) {
        // The mean rises with the bell's centre.
        double a = 0, b = 255;
        for (int it = 0; it < 60; ++it) {
            double c = 0.5 * (a + b);
            if (fill(c) < t.mean) a = c; else b = c;
        }
        fill(0.5 * (a + b));
        return;
    }
    // The mean falls as gamma grows; bisect on log gamma.
    double a = -3, b = 3;
    for (int it = 0; it < 60; ++it) {
        double c = 0.5 * (a + b);
        if (fill(exp(c)) > t.mean) a = c; else b = c;
    }
    fill(exp(0.5 * (a + b)));
}

// A field of random plane waves: count waves, wavelengths between lmin and
// lmax, directions uniform, the vertical component of every wave vector
// scaled by yscale. Sums of many such waves are smooth and look like a
// maze of winding stripes.
struct Wave {
    double kx, ky, phase, amp;
};
std::vector<Wave> makeWaves(uint32_t seed, int count, double lmin, double lmax, double yscale) {
    Rng r{seed};
    std::vector<Wave> w;
    for (int k = 0; k < count; ++k) {
        double l = lmin + (lmax - lmin) * rngUniform(&r);
        double dir = 2 * PI * rngUniform(&r);
        double ph = 2 * PI * rngUniform(&r);
        double kk = 2 * PI / l;
        w.push_back({kk * cos(dir), kk * sin(dir) * yscale, ph, 1.0});
    }
    return w;
}
double waveAt(const std::vector<Wave>& w, double x, double y) {
    double s = 0;
    for (auto& v : w) s += v.amp * cos(v.kx * x + v.ky * y + v.phase);
    return s / sqrt((double)w.size());
}

// ---- Net: egg crate --------------------------------------------------
// Dark blob centres at columns 22 + 122 k on rows 32 and 196 and at
// columns 83 + 122 k on row 114; bright ones in between: the product of a
// cosine along the rows and one down the columns.
const double NET_COL0 = 22, NET_PERIOD_X = 122;
const double NET_ROW0 = 32, NET_PERIOD_Y = 164;
// Vertical phase warp: near the blob rows the phase runs as fast as along a
// row, so the blobs come out round although the vertical period is longer;
// the lines between the rows take up the difference.
const double NET_ROUND = 0.344;
// Shaping that leaves the blob rows (gy = +-1) and the lines between the
// blobs (gx or gy = 0) as they are: the vertical factor is raised to one
// power on the bright side (wider bright blobs) and another on the dark
// side, and the levels between the lines are lifted a little above the
// middle grey.
const double NET_BRIGHT_POW = 0.4;
const double NET_DARK_POW = 0.8;
const double NET_LIFT = 0.16;

void makeNet(std::vector<uint8_t>& out) {
    std::vector<double> base(N);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double gx = cos(2 * PI * (c - NET_COL0) / NET_PERIOD_X);
            double ty = 2 * (r - NET_ROW0) / NET_PERIOD_Y;  // half periods
            double phase = ty + NET_ROUND * sin(2 * PI * ty) / (2 * PI);
            double gy = cos(PI * phase);
            double g = -gx * gy;
            double p = g > 0 ? NET_BRIGHT_POW : NET_DARK_POW;
            double shaped = (g < 0 ? -1 : 1) * fabs(gx) * pow(fabs(gy), p);
            base[r * W + c] = shaped + NET_LIFT * (1 - gx * gx) * (1 - gy * gy);
        }
    Target t;
    t.zeros = 44;
    t.fulls = 499;
    t.below64 = 0.21;
    t.below128 = 0.44;
    t.below192 = 0.74;
    t.mean = 135.2;
    remap(base, t, out);
}

// ---- Zebra: winding stripes ------------------------------------------
// An activator-inhibitor pattern: seeded noise, then repeatedly a narrow
// blur minus a weighted wide blur, saturated. The pattern settles into a
// maze of winding stripes of one width, running in every direction. A last
// narrow blur smooths the edges into ramps.
const uint32_t ZEBRA_SEED = 0x5EB2A001u;
const double ZEBRA_NARROW = 1.31;   // activator blur spread (columns)
const double ZEBRA_WIDE = 2.62;     // inhibitor blur spread (columns)
const double ZEBRA_INHIBIT = 1.0;   // inhibitor weight
const double ZEBRA_YSCALE = 0.80;   // blur spreads down a column, relative
const double ZEBRA_GAIN = 4.0;      // saturation steepness
const int ZEBRA_STEPS = 30;
const double ZEBRA_SMOOTH = 0.7;    // final blur spread
const double ZEBRA_CORNER = 3.0;    // corner pull: dark top left/bottom right
const double ZEBRA_CORNER_R = 3.0;
const double ZEBRA_BELL = 40;       // width of the value distribution

// Separable Gaussian blur with spreads sx, sy; edges mirrored.
void gaussPass(std::vector<double>& f, double sigma, bool vertical) {
    int radius = (int)ceil(3 * sigma);
    std::vector<double> k(2 * radius + 1);
    double total = 0;
    for (int d = -radius; d <= radius; ++d) total += k[d + radius] = exp(-0.5 * d * d / (sigma * sigma));
    int n = vertical ? H : W, lines = vertical ? W : H;
    std::vector<double> line(n);
    for (int l = 0; l < lines; ++l) {
        for (int j = 0; j < n; ++j) line[j] = vertical ? f[j * W + l] : f[l * W + j];
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int d = -radius; d <= radius; ++d) {
                int q = j + d;
                while (q < 0 || q >= n) q = q < 0 ? -q : 2 * n - 2 - q;
                s += k[d + radius] * line[q];
            }
            (vertical ? f[j * W + l] : f[l * W + j]) = s / total;
        }
    }
}
std::vector<double> blur(const std::vector<double>& f, double sx, double sy) {
    std::vector<double> g = f;
    gaussPass(g, sx, false);
    gaussPass(g, sy, true);
    return g;
}

void makeZebra(std::vector<uint8_t>& out) {
    Rng rng{ZEBRA_SEED};
    std::vector<double> f(N);
    for (int i = 0; i < N; ++i) f[i] = 2 * rngUniform(&rng) - 1;
    for (int step = 0; step < ZEBRA_STEPS; ++step) {
        std::vector<double> a = blur(f, ZEBRA_NARROW, ZEBRA_NARROW * ZEBRA_YSCALE);
        std::vector<double> b = blur(f, ZEBRA_WIDE, ZEBRA_WIDE * ZEBRA_YSCALE);
        for (int i = 0; i < N; ++i) f[i] = tanh(ZEBRA_GAIN * (a[i] - ZEBRA_INHIBIT * b[i]));
    }
    f = blur(f, ZEBRA_SMOOTH, ZEBRA_SMOOTH * ZEBRA_YSCALE);
    const int cx[4] = {0, W - 1, 0, W - 1}, cy[4] = {0, 0, H - 1, H - 1};
    const double sign[4] = {-1, 1, 1, -1};
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double v = f[r * W + c];
            for (int k = 0; k < 4; ++k) {
                double d2 = (c - cx[k]) * (c - cx[k]) + (r - cy[k]) * (r - cy[k]);
                v += sign[k] * ZEBRA_CORNER * exp(-d2 / (ZEBRA_CORNER_R * ZEBRA_CORNER_R));
            }
            f[r * W + c] = v;
        }
    Target t;
    t.zeros = 127;
    t.fulls = 398;
    t.below64 = 0.09;
    t.below128 = 0.51;
    t.below192 = 0.93;
    t.mean = 125.8;
    t.missing = {1, 2, 253, 254};
    t.bellSigma = ZEBRA_BELL;
    t.forced = {{0, 0}, {W - 1, 255}, {(H - 1) * W, 255}, {N - 1, 0}};
    remap(f, t, out);
}

// ---- Dreamland: hill under crumpled facets ---------------------------
const uint32_t DREAM_SEED = 0xD2EA3001u;
const int DREAM_WAVES = 40;
const double DREAM_LMIN = 20, DREAM_LMAX = 30;
const double DREAM_HILL = 2.2;      // weight of the hill against the texture
const double DREAM_HILL_X = 0.9;   // hill half-widths, in half mask sizes
const double DREAM_HILL_Y = 0.9;
const double DREAM_CORNER_R = 6;    // reach of the pull towards a corner's value

void makeDreamland(std::vector<uint8_t>& out) {
    std::vector<Wave> w = makeWaves(DREAM_SEED, DREAM_WAVES, DREAM_LMIN, DREAM_LMAX, 1.0);
    std::vector<double> base(N);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double u = (c - (W - 1) / 2.0) / ((W - 1) / 2.0) / DREAM_HILL_X;
            double v = (r - (H - 1) / 2.0) / ((H - 1) / 2.0) / DREAM_HILL_Y;
            double hill = exp(-(u * u + v * v));
            // Folding a smooth field at its zeros gives facets with creases.
            double tex = 1.0 - fabs(waveAt(w, c, r));
            base[r * W + c] = DREAM_HILL * hill + tex;
        }
    Target t;
    t.zeros = 2593;
    t.fulls = 2599;
    t.below64 = 0.42;
    t.below128 = 0.67;
    t.below192 = 0.84;
    t.mean = 99.8;
    t.forced = {{0, 185}, {W - 1, 47}, {(H - 1) * W, 136}, {N - 1, 4}};
    // A first remap tells which base level ends up at each corner's value;
    // around the corner the base is then blended towards that level, so the
    // corner sample is not a lone spike among its neighbours.
    remap(base, t, out);
    std::vector<double> level(t.forced.size());
    for (size_t k = 0; k < t.forced.size(); ++k) {
        double sum = 0;
        int n = 0;
        for (int i = 0; i < N; ++i)
            if (out[i] == t.forced[k].second && i != t.forced[k].first) sum += base[i], ++n;
        level[k] = n ? sum / n : base[t.forced[k].first];
    }
    for (size_t k = 0; k < t.forced.size(); ++k) {
        int cc = t.forced[k].first % W, cr = t.forced[k].first / W;
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                double d2 = (c - cc) * (c - cc) + (r - cr) * (r - cr);
                double wgt = exp(-d2 / (DREAM_CORNER_R * DREAM_CORNER_R));
                base[r * W + c] += (level[k] - base[r * W + c]) * wgt;
            }
    }
    remap(base, t, out);
}

// ---- statistics ------------------------------------------------------
void stats(const char* name, const std::vector<uint8_t>& m) {
    long hist[256] = {0};
    double sum = 0;
    for (int i = 0; i < N; ++i) {
        hist[m[i]]++;
        sum += m[i];
    }
    long b64 = 0, b128 = 0, b192 = 0;
    int distinct = 0;
    for (int v = 0; v < 256; ++v) {
        if (v < 64) b64 += hist[v];
        if (v < 128) b128 += hist[v];
        if (v < 192) b192 += hist[v];
        if (hist[v]) distinct++;
    }
    long rowX = 0, colX = 0;
    for (int r = 0; r < H; ++r)
        for (int c = 1; c < W; ++c) rowX += (m[r * W + c] >= 128) != (m[r * W + c - 1] >= 128);
    for (int c = 0; c < W; ++c)
        for (int r = 1; r < H; ++r) colX += (m[r * W + c] >= 128) != (m[(r - 1) * W + c] >= 128);
    printf("%s: mean %.2f zeros %ld fulls %ld <64 %.3f <128 %.3f <192 %.3f distinct %d\n", name,
           sum / N, hist[0], hist[255], b64 / (double)N, b128 / (double)N, b192 / (double)N,
           distinct);
    printf("  crossings per row %.1f per column %.1f corners %d %d %d %d\n", rowX / (double)H,
           colX / (double)W, m[0], m[W - 1], m[(H - 1) * W], m[N - 1]);
    printf("  top row:");
    for (int c = 0; c < 16; ++c) printf(" %d", m[c]);
    printf("\n  histogram /16:");
    for (int b = 0; b < 16; ++b) {
        long s = 0;
        for (int v = b * 16; v < b * 16 + 16; ++v) s += hist[v];
        printf(" %ld", s);
    }
    printf("\n");
}

void netStats(const std::vector<uint8_t>& m) {
    double dev[3] = {0, 0, 0};
    const int rows[3] = {114, 32, 196};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < W; ++c) {
            double e = 127.5 + (k ? -127.5 : 127.5) * cos(2 * PI * (c - 22) / 122.0);
            double d = fabs(m[rows[k] * W + c] - e);
            if (d > dev[k]) dev[k] = d;
        }
    int lo = 255, hi = 0;
    const int lr[2] = {73, 155}, lc[4] = {52, 113, 174, 235};
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < W; ++c) {
            lo = std::min(lo, (int)m[lr[k] * W + c]);
            hi = std::max(hi, (int)m[lr[k] * W + c]);
        }
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < H; ++r) {
            lo = std::min(lo, (int)m[r * W + lc[k]]);
            hi = std::max(hi, (int)m[r * W + lc[k]]);
        }
    printf("  profile dev row114 %.1f row32 %.1f row196 %.1f; lines %d..%d\n", dev[0], dev[1],
           dev[2], lo, hi);
}

void dreamStats(const std::vector<uint8_t>& m) {
    double centre = 0, band = 0;
    int nb = 0, rmin = H, rmax = -1;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            int v = m[r * W + c];
            if (r >= H / 2 - 30 && r < H / 2 + 30 && c >= W / 2 - 30 && c < W / 2 + 30) centre += v;
            if (r < 20 || r >= H - 20 || c < 20 || c >= W - 20) {
                band += v;
                nb++;
            }
            if (v == 255) {
                rmin = std::min(rmin, r);
                rmax = std::max(rmax, r);
            }
        }
    printf("  centre %.1f border %.1f 255s in rows %d..%d\n", centre / 3600, band / nb, rmin, rmax);
}

bool writeRaw(const char* dir, const char* name, const std::vector<uint8_t>& m) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "maskgen: cannot write %s\n", path);
        return false;
    }
    bool ok = fwrite(m.data(), 1, m.size(), f) == m.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) fprintf(stderr, "maskgen: write failed for %s\n", path);
    return ok;
}

// A contact sheet for looking at the wipes: one row per mask, the mask
// itself and then the wipe at thresholds 32, 64, ..., 224 (white: incoming,
// grey: the mixed band of a 25-step run, black: outgoing), as a PGM file.
bool writeSheet(const char* dir, const std::vector<uint8_t>* masks[3]) {
    const int cols = 8, gap = 4, sw = cols * (W + gap), sh = 3 * (H + gap);
    std::vector<uint8_t> sheet((size_t)sw * sh, 90);
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < cols; ++k)
            for (int r = 0; r < H; ++r)
                for (int c = 0; c < W; ++c) {
                    int v = (*masks[m])[r * W + c], t = 32 * k;
                    int out = k == 0 ? v : v < t ? 255 : v < t + 10 ? 128 : 0;
                    sheet[(size_t)(m * (H + gap) + r) * sw + k * (W + gap) + c] = (uint8_t)out;
                }
    char path[4096];
    snprintf(path, sizeof path, "%s/wipes.pgm", dir);
    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "maskgen: cannot write %s\n", path);
        return false;
    }
    fprintf(f, "P5 %d %d 255\n", sw, sh);
    bool ok = fwrite(sheet.data(), 1, sheet.size(), f) == sheet.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) fprintf(stderr, "maskgen: write failed for %s\n", path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool show = argc == 3 && strcmp(argv[1], "--stats") == 0;
    bool sheet = argc == 3 && strcmp(argv[1], "--sheet") == 0;
    if (argc != 2 && !show && !sheet) {
        fprintf(stderr, "usage: maskgen [--stats | --sheet] <dir>\n");
        return 2;
    }
    const char* dir = argv[argc - 1];
    std::vector<uint8_t> net, zebra, dream;
    makeNet(net);
    makeZebra(zebra);
    makeDreamland(dream);
    if (show) {
        stats("net", net);
        netStats(net);
        stats("zebra", zebra);
        stats("dreamland", dream);
        dreamStats(dream);
    }
    if (sheet) {
        const std::vector<uint8_t>* all[3] = {&net, &zebra, &dream};
        return writeSheet(dir, all) ? 0 : 1;
    }
    bool ok = writeRaw(dir, "net.raw", net) && writeRaw(dir, "zebra.raw", zebra) &&
              writeRaw(dir, "dreamland.raw", dream);
    return ok ? 0 : 1;
}
