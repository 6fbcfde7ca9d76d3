// The gallery: the GIF writer as ffmpeg decodes it, the previews against
// fxhost render under the documented reduction and palette, and the page.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "host/kit/gallery.h"
#include "host/kit/gif.h"
#include "host/kit/png.h"
#include "tests/test_fxhost_util.h"

namespace {

// Checks the gallery against independent models of its rules, kept deliberately plain:
// expectedColour for the palette and expectedReduce for the shrinking. GIF files are decoded by
// ffmpeg and compared pixel by pixel with what the models make of the source frames, be they
// synthetic or rendered by the tool. The page tests run the demo command into a scratch folder and
// search the HTML and the folder for what should and should not be there. Tests that lack ffmpeg
// or the built plug-ins they need are skipped.
typedef std::vector<uint8_t> Bytes;

// The palette rule, written out: the level k of n whose value 255 k / (n - 1)
// is nearest to v, the upper one on a tie; the level shows as that value
// rounded half up.
int expectedLevel(int v, int n) {
    // Both sides are multiplied by n - 1 to keep the distances whole. For v = 128 and n = 6, level
    // 2 is 130 away and level 3 is 125 away, so 3 wins. The <= in the loop is what lets the upper
    // level take a tie.
    int best = 0, bestDist = 1 << 30;
    for (int k = 0; k < n; k++) {
        int d = abs(v * (n - 1) - 255 * k);
        if (d <= bestDist) best = k, bestDist = d;
    }
    return best;
}
// Level 1 of 7 is 42.5 and shows as 43; level 3 is 127.5 and shows as 128.
int levelValue(int k, int n) { return (int)(255.0 * k / (n - 1) + 0.5); }
void expectedColour(const uint8_t* in, uint8_t* out) {
    // Red and blue have 6 levels and green has 7, which makes 6 * 7 * 6 = 252 colours.
    const int n[3] = {6, 7, 6};
    for (int c = 0; c < 3; c++) out[c] = (uint8_t)levelValue(expectedLevel(in[c], n[c]), n[c]);
}

// The reduction rule, written out: means of factor x factor blocks, halves
// up, the remainder at the right and bottom dropped.
Bytes expectedReduce(const Bytes& rgb, int w, int h, int f, int* ow, int* oh) {
    *ow = w / f, *oh = h / f;
    // A block larger than the picture makes a side 0, and the result is then empty.
    Bytes o((size_t)3 * *ow * *oh);
    for (int y = 0; y < *oh; y++)
        for (int x = 0; x < *ow; x++)
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int j = 0; j < f; j++)
                    for (int i = 0; i < f; i++)
                        sum += rgb[3 * ((size_t)(y * f + j) * w + x * f + i) + c];
                // Adding half the divisor rounds halves up in whole numbers. With f = 2 a sum of 6
                // is a mean of 1.5, and (12 + 4) / 8 gives 2; a sum of 5 gives 14 / 8, which is 1.
                o[3 * ((size_t)y * *ow + x) + c] = (uint8_t)((2 * sum + f * f) / (2 * f * f));
            }
    return o;
}

// Every frame of a GIF as ffmpeg decodes it, packed RGB.
std::vector<Bytes> decodeGif(const std::string& path, int w, int h) {
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out their timing, so the
    // frames out match the frames in the file. If nothing can be decoded the text is empty and so
    // is the result, which is why callers check the number of frames.
    std::string raw = shellOutput("ffmpeg -v error -i '" + path +
                                  "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - "
                                  "2>/dev/null");
    size_t size = (size_t)w * h * 3;
    std::vector<Bytes> frames;
    EXPECT_EQ(raw.size() % size, 0u) << path;
    for (size_t k = 0; k + size <= raw.size(); k += size)
        frames.emplace_back(raw.begin() + k, raw.begin() + k + size);
    return frames;
}

void writeFile(const std::string& path, const Bytes& b) {
    writeBytes(path, std::string(b.begin(), b.end()));
}

// Where two frames first differ, and how many pixels do.
std::string frameDiff(const Bytes& want, const Bytes& got, int w) {
    if (want.size() != got.size())
        return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size());
    // The size serves as "none found yet", since no pixel starts there.
    size_t first = want.size(), count = 0;
    for (size_t k = 0; k < want.size(); k += 3)
        if (want[k] != got[k] || want[k + 1] != got[k + 1] || want[k + 2] != got[k + 2]) {
            if (first == want.size()) first = k;
            count++;
        }
    // Equal frames give an empty string. Tests compare with "" so that a failure prints the
    // description instead of two whole frames.
    if (!count) return "";
    size_t px = first / 3;
    char b[160];
    snprintf(b, sizeof b, "%zu pixels differ, first at (%zu,%zu): want %d,%d,%d got %d,%d,%d",
             count, px % w, px / w, want[first], want[first + 1], want[first + 2], got[first],
             got[first + 1], got[first + 2]);
    return b;
}

TEST(GifPalette, NearestLevelHalvesUp) {
    for (int v = 0; v < 256; v++) {
        // The value is tried in one channel at a time with the others at 0, so a mix-up of
        // channels shows as well as a wrong level.
        uint8_t in[3][3] = {{(uint8_t)v, 0, 0}, {0, (uint8_t)v, 0}, {0, 0, (uint8_t)v}};
        for (int c = 0; c < 3; c++) {
            uint8_t want[3], got[3];
            expectedColour(in[c], want);
            gifPaletteColour(gifPaletteIndex(in[c][0], in[c][1], in[c][2]), got);
            ASSERT_EQ(Bytes(want, want + 3), Bytes(got, got + 3))
                << "value " << v << " channel " << c;
        }
    }
    // 252 different colours, the rest black; white and black are in it.
    std::vector<int> seen;
    for (int k = 0; k < 256; k++) {
        uint8_t c[3];
        gifPaletteColour(k, c);
        int key = c[0] << 16 | c[1] << 8 | c[2];
        // Entries past the real colours must be black. They stay out of the list, or they would
        // count as duplicates of entry 0.
        if (k >= GIF_PALETTE_COLOURS) EXPECT_EQ(key, 0) << k;
        else seen.push_back(key);
    }
    std::sort(seen.begin(), seen.end());
    // After sorting, equal colours are neighbours, and unique returns the end only if it found
    // none to drop.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(gifPaletteIndex(255, 255, 255), GIF_PALETTE_COLOURS - 1);
    EXPECT_EQ(gifPaletteIndex(0, 0, 0), 0);
}

// Animations that exercise the coder: a single pixel, odd sizes, noise that
// fills the code table many times over, flat areas whose strings grow to
// the widest codes, a frame equal to the one before (a one-pixel image) and
// one that changes only in a corner.
TEST(GifWriter, FfmpegDecodesTheMappedFrames) {
    REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        int w, h, frames;
        int kind;  // 0 noise, 1 flat, 2 gradient, 3 repeat, 4 corner
    } cases[] = {{"pixel", 1, 1, 2, 0},      {"odd", 3, 2, 3, 0},      {"noise", 200, 150, 3, 0},
                 {"flat", 640, 480, 2, 1},   {"gradient", 257, 64, 2, 2}, {"repeat", 40, 30, 3, 3},
                 {"corner", 64, 48, 3, 4}};
    std::string dir = scratchDir();
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> frames;
        for (int f = 0; f < c.frames; f++) {
            Bytes rgb((size_t)c.w * c.h * 3);
            for (size_t k = 0; k < rgb.size(); k++) {
                size_t px = k / 3;
                switch (c.kind) {
                case 0: rgb[k] = (uint8_t)rng(); break;
                // Each frame is one grey: 20 in the first, 100 in the second.
                case 1: rgb[k] = (uint8_t)(80 * f + 20); break;
                // The ramp moves by 40 a frame and the channels lie 60 apart; sums above 255 wrap
                // around in the cast.
                case 2: rgb[k] = (uint8_t)(px % c.w + f * 40 + k % 3 * 60); break;
                // The frame number plays no part here, so all frames of this case are equal.
                case 3: rgb[k] = (uint8_t)(px * 7 + k % 3); break;
                // Only the 5 x 4 pixels at the top left change, from 0 to 50 to 100, while the
                // rest stays at 200.
                default: rgb[k] = (uint8_t)((px % c.w < 5 && px / c.w < 4) ? 50 * f : 200);
                }
            }
            frames.push_back(rgb);
        }
        GifAnimation g;
        gifStart(&g, c.w, c.h);
        for (const Bytes& f : frames) gifAddFrame(&g, f.data(), 10);
        Bytes file = gifFinish(g);
        ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
        // 0x3B is the trailer byte that ends a GIF.
        EXPECT_EQ(file.back(), 0x3B);
        std::string s(file.begin(), file.end());
        // The length is given because the text holds zero bytes, at which a plain literal would
        // stop: 11 letters and 4 bytes make 15. The last two are the loop count, where 0 means
        // without end.
        EXPECT_NE(s.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 15)), std::string::npos)
            << "no endless loop";
        std::string path = dir + "/" + c.name + ".gif";
        writeFile(path, file);
        std::vector<Bytes> got = decodeGif(path, c.w, c.h);
        // Must be an ASSERT, since the loop below indexes got by the frames of the source.
        ASSERT_EQ(got.size(), frames.size());
        for (size_t f = 0; f < frames.size(); f++) {
            Bytes want(frames[f].size());
            // The file can only hold palette colours, so the source is mapped by the model first;
            // after that the match has to be exact.
            for (size_t k = 0; k < want.size(); k += 3) expectedColour(&frames[f][k], &want[k]);
            EXPECT_EQ(frameDiff(want, got[f], c.w), "") << "frame " << f;
        }
    }
}

TEST(GalleryReduce, BlockMeansDropTheRemainder) {
    std::mt19937 rng(3);
    // 720 x 576 divides evenly by 4, 7 x 5 leaves three columns and one row over, factor 1 must
    // change nothing, and 3 x 2 is smaller than a single block of 4.
    struct Case {
        int w, h, f;
    } cases[] = {{720, 576, 4}, {7, 5, 4}, {9, 9, 3}, {3, 3, 1}, {3, 2, 4}};
    for (const Case& c : cases) {
        Bytes rgb((size_t)c.w * c.h * 3);
        for (uint8_t& b : rgb) b = (uint8_t)rng();
        int ew, eh, gw, gh;
        Bytes want = expectedReduce(rgb, c.w, c.h, c.f, &ew, &eh);
        Bytes got;
        galleryReduce(rgb.data(), c.w, c.h, c.f, &got, &gw, &gh);
        EXPECT_EQ(gw, c.w / c.f);
        EXPECT_EQ(gh, c.w / c.f ? c.h / c.f : 0);
        // A picture with no whole block has nothing to compare, so the output must be empty.
        if (ew && eh) EXPECT_EQ(got, want) << c.w << "x" << c.h << " by " << c.f;
        else EXPECT_TRUE(got.empty());
    }
}

// One GIF to check and the render that should match it. An empty file stands for the plug-in's
// default preview, whose name is built from its mltId; sets are the name=value settings passed to
// the render.
struct PreviewCase {
    const char* plugin;
    const char* file;  // in the gallery's folder
    int factor;
    std::vector<std::string> sets;
};

// Each preview's frames are fxhost render's pictures of the same settings,
// reduced and mapped by the two rules above.
TEST(GalleryPreviews, AreTheRendersReducedAndMapped) {
    REQUIRE_FFMPEG();
    std::vector<std::string> built = builtPlugins();
    if (built.empty()) GTEST_SKIP() << "no plug-ins built";
    std::string dir = scratchDir();
    RunResult r = runTool({"demo", "--gallery-only", "-q", "-o", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<PreviewCase> cases;
    // Each built plug-in has a default preview reduced by 4. The variants added below are reduced
    // by 8 and need their settings repeated for the render.
    for (const std::string& name : built)
        cases.push_back({fxCatalogFind(name.c_str())->name, "", 4, {}});
    cases.push_back(
        {"flyonfx", "variants/fx.flyon.direction-down-and-left.gif", 8, {"direction=2"}});
    cases.push_back({"flyonfx", "variants/fx.flyon.mode-fly-off.gif", 8, {"mode=1"}});
    cases.push_back(
        {"puzzlefx", "variants/fx.puzzle.columns20-rows20.gif", 8, {"columns=20", "rows=20"}});
    cases.push_back(
        {"strangefx", "variants/fx.strange.direction-top-down.gif", 8, {"direction=2"}});
    for (const PreviewCase& c : cases) {
        std::string file =
            *c.file ? c.file : "previews/" + std::string(fxCatalogFind(c.plugin)->mltId) + ".gif";
        SCOPED_TRACE(file);
        // The variants are listed whether or not their plug-in is built, so those without one are
        // passed over here.
        if (!fileExists(std::string(FXHOST_PLUGINS) + "/" + c.plugin + ".so")) continue;
        std::string gif = dir + "/" + file;
        ASSERT_TRUE(fileExists(gif));
        // Small enough for a page of them.
        EXPECT_LT(readBytes(gif).size(), 300u * 1024);
        // Dropping the folder from the name puts the rendered pictures straight into dir:
        // previews/x.gif leads to x.gif-render-0000.png and so on. Each case has its own prefix,
        // so no case reads another's pictures.
        std::string frames = dir + "/" + file.substr(file.find('/') + 1) + "-render";
        std::vector<std::string> args = {"render", c.plugin, "--frames", "25", "-q",
                                         "-o", frames + "-%04d.png"};
        // Position 2 is just behind the command and the plug-in name. Several settings end up in
        // reverse order, each still paired with its own --set.
        for (const std::string& s : c.sets) args.insert(args.begin() + 2, {"--set", s});
        RunResult rr = runTool(args);
        ASSERT_EQ(rr.status, 0) << rr.err;
        std::vector<Bytes> got;
        for (int k = 0; k < 25; k++) {
            char name[32];
            snprintf(name, sizeof name, "-%04d.png", k);
            Bytes rgb;
            int w, h, rw, rh;
            std::string error;
            ASSERT_TRUE(pngRead(frames + name, &rgb, &w, &h, &error)) << error;
            Bytes small = expectedReduce(rgb, w, h, c.factor, &rw, &rh);
            Bytes want(small.size());
            for (size_t i = 0; i < want.size(); i += 3) expectedColour(&small[i], &want[i]);
            // The raw video carries no dimensions, so the GIF can be decoded only once the first
            // rendered picture has given the reduced size.
            if (k == 0) got = decodeGif(gif, rw, rh);
            ASSERT_EQ(got.size(), 25u);
            EXPECT_EQ(frameDiff(want, got[k], rw), "") << "frame " << k;
        }
    }
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character on, so overlapping matches count too.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// Every src= and href= of the page that is not an anchor.
std::vector<std::string> pageRefs(const std::string& page) {
    std::vector<std::string> refs;
    for (const char* attr : {"src=\"", "href=\""}) {
        size_t n = strlen(attr);
        for (size_t p = page.find(attr); p != std::string::npos; p = page.find(attr, p + 1)) {
            // The attribute text includes its opening quote, so the value starts at p + n and runs
            // to the next quote: src="a.png" gives a.png.
            size_t e = page.find('"', p + n);
            std::string v = page.substr(p + n, e - p - n);
            if (v[0] != '#') refs.push_back(v);
        }
    }
    return refs;
}

TEST(GalleryPage, DemoLinksItsSheetsAndClips) {
    std::vector<std::string> built = builtPlugins();
    // The counts below hold only for the full set of plug-ins.
    if (built.size() != 10) GTEST_SKIP() << "not all ten plug-ins built";
    std::string dir = scratchDir();
    RunResult r = runTool({"demo", "-q", "--frames", "5", "-o", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    // The path of the page is printed even with -q.
    EXPECT_NE(r.out.find(dir + "/index.html"), std::string::npos) << r.out;
    std::string page = readBytes(dir + "/index.html");
    EXPECT_EQ(countOf(page, "<section class=\"card\""), 10);
    for (const FxCatalogEntry& e : fxCatalog) {
        EXPECT_NE(page.find(std::string("id=\"") + e.mltId + "\""), std::string::npos) << e.name;
        EXPECT_NE(page.find(std::string("href=\"") + e.name + ".png\""), std::string::npos);
        EXPECT_NE(page.find(std::string("href=\"") + e.name + ".y4m\""), std::string::npos);
    }
    // References are relative to the page, so each must name something that exists under the
    // output folder.
    for (const std::string& ref : pageRefs(page))
        EXPECT_TRUE(fileExists(dir + "/" + ref)) << ref;
    // Self-contained: nothing from elsewhere, no scripts.
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // Ranges, choices and defaults, and the words escaped.
    EXPECT_NE(page.find("Columns <code>columns</code><br><small>Pieces across</small></td>"
                        "<td>whole numbers 2 to 20</td><td>2</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>0 Up and right, 1 Down and right, 2 Down and left, 3 Up and left"
                        "</td><td>Up and right</td>"),
              std::string::npos);
    EXPECT_NE(page.find("a zebra&#39;s hide"), std::string::npos);
    EXPECT_EQ(countOf(page, "<figure>"), 14);  // the variants
}

TEST(GalleryPage, GalleryOnlyWritesNothingElse) {
    if (builtPlugins().empty()) GTEST_SKIP() << "no plug-ins built";
    // Neither new nor gallery exists yet, so the tool has to create both levels.
    std::string dir = scratchDir() + "/new/gallery";
    RunResult r = runTool({"demo", "--gallery-only", "-q", "--frames", "3", "-o", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    // The exact list rules out sheets and clips as well as stray files.
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"index.html", "previews", "variants"}));
    // previews/ holds the installed previews and nothing else.
    std::vector<std::string> installed;
    for (const std::string& name : builtPlugins())
        installed.push_back(std::string(fxCatalogFind(name.c_str())->mltId) + ".gif");
    // The names were gathered in catalog order, while listDir sorts its result.
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(listDir(dir + "/previews"), installed);
    std::string page = readBytes(dir + "/index.html");
    EXPECT_EQ(page.find(".y4m"), std::string::npos);
    for (const std::string& ref : pageRefs(page))
        EXPECT_TRUE(fileExists(dir + "/" + ref)) << ref;
}

// A damaged plug-in is reported once, by demo or by the gallery, and the
// page shows the others; with --gallery-only the page stays.
TEST(GalleryPage, DamagedPluginIsLeftOutOnce) {
    if (builtPlugins().size() != 10) GTEST_SKIP() << "not all ten plug-ins built";
    std::string dir = scratchDir(), plugins = dir + "/plugins";
    // All plug-ins are copied first, and then netfx.so is overwritten with its own first 3000
    // bytes. The other way round, the copy would restore the whole file.
    ASSERT_EQ(runShell("mkdir " + plugins + " && cp " + FXHOST_PLUGINS + "/*.so " + plugins +
                       " && head -c 3000 " + FXHOST_PLUGINS + "/netfx.so >" + plugins +
                       "/netfx.so"),
              0);
    for (bool galleryOnly : {false, true}) {
        SCOPED_TRACE(galleryOnly ? "--gallery-only" : "demo");
        // Each run has its own folder, so the second cannot pass on a page left by the first.
        std::string out = dir + (galleryOnly ? "/gallery" : "/demo");
        std::vector<std::string> args = {"demo", "-q", "--frames", "3", "--plugins", plugins,
                                         "-o", out};
        if (galleryOnly) args.push_back("--gallery-only");
        RunResult r = runTool(args);
        // The run fails as a whole although the page is still written with the other nine cards.
        EXPECT_EQ(r.status, 1);
        // One newline means one line of error text, so a second report of the same plug-in would
        // fail here.
        EXPECT_EQ(countOf(r.err, "\n"), 1) << r.err;
        EXPECT_NE(r.err.find("netfx"), std::string::npos) << r.err;
        std::string page = readBytes(out + "/index.html");
        EXPECT_EQ(countOf(page, "<section class=\"card\""), 9);
        EXPECT_EQ(page.find("fx.net"), std::string::npos);
    }
}

TEST(GalleryPage, EscapesWhatItShows) {
    GalleryCard c;
    c.id = "fx.x";
    c.title = "A <b> & \"C\"";
    c.description = "it's";
    c.preview = {"previews/a&b.gif", "caption <i>", 10, 8};
    std::string page = galleryPage("T<", "", {c});
    // The card puts special characters in the title, the description and the preview's path, and
    // the page title has one too. No raw <b> may remain, and each escaped form must appear, both
    // in text and inside the src attribute.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("A &lt;b&gt; &amp; &quot;C&quot;"), std::string::npos);
    EXPECT_NE(page.find("src=\"previews/a&amp;b.gif\""), std::string::npos);
    EXPECT_NE(page.find("it&#39;s"), std::string::npos);
    EXPECT_NE(page.find("<title>T&lt;</title>"), std::string::npos);
}

}  // namespace
