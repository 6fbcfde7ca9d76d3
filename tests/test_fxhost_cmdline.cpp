// The command line as users type it: times in every form, plug-ins by any
// of their names, suggestions for typos, one rule for outputs that exist,
// encoded outputs from render, join's JSON result and ffmpeg's failures.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>

#include "catalog/catalog.h"
#include "host/kit/names.h"
#include "host/kit/timetext.h"
#include "tests/test_fxhost_util.h"

namespace {

// Checks the command line at two levels: time parsing and name matching are called directly, while
// the rest goes through whole runs of the tool, judged by exit status, both output streams and the
// files left behind. Inputs are flat grey stills, and clips rendered from them with a known number
// of frames, so expected lengths can be worked out by hand. Most tests walk a table whose rows
// pair an input with its result. Rows of one test can share a directory and even an output file,
// so what an earlier row wrote is still there for the next.
const std::string testPlugins = FXHOST_TESTPLUGINS;

// Single quotes keep spaces and shell characters in a path literal. The string itself must hold no
// single quote, which would end the quoting early.
std::string q(const std::string& s) { return "'" + s + "'"; }

// The same value in all three channels of every pixel makes the picture flat, 32 * 16 * 3 = 1536
// equal bytes. Returns the full path, ready to pass to --from or --to.
std::string grey(const std::string& dir, const std::string& name, uint8_t v) {
    std::vector<uint8_t> rows(32 * 16 * 3, v);
    std::string path = dir + "/" + name;
    writeTestPng(path, 32, 16, PNG_COLOR_TYPE_RGB, 8, rows);
    return path;
}

// A usage error: status 2 and one line on standard error.
void expectUsage(const RunResult& r, const std::string& word, const std::string& what) {
    EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
    // Exactly one newline: a second message or a help text printed after the error would fail
    // here, and so would a line without its end.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << "\n" << r.err;
    EXPECT_NE(r.err.find(word), std::string::npos) << what << "\n" << r.err;
}

// The number after "KEY": in a JSON text, -1 without it.
long jsonNumber(const std::string& json, const std::string& key) {
    // Finds the first match only, so a caller after a nested value must cut the text down to that
    // object first. The 4 counts the two quotes, the colon and the space: for "frames" the number
    // starts 10 characters after the match. atol then stops at the first character that is no
    // digit.
    size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : atol(json.c_str() + at + key.size() + 4);
}

// Times are rounded to the nearest frame, halves up: 1.5 s is 37.5 frames at 25 fps and gives 38,
// while at 30000/1001 it is 44.96 and gives 45. A count such as 100f is the same at both rates.
// After a colon two digits below 60 are needed, so 0:01 passes but 1:2 and 00:60 do not.
TEST(FxhostTimes, EveryFormAtTheRateAndRefusals) {
    const FrameRate pal{25, 1}, ntsc{30000, 1001};
    struct Case {
        const char* text;
        // A refused text has -1 in both columns, but the loop goes by atPal alone and never
        // reaches atNtsc for such a row.
        long atPal, atNtsc;  // -1: refused
    } cases[] = {
        {"4", 100, 120},          {"1.5", 38, 45},           {"0", 0, 0},
        {"0.02", 1, 1},           {"100f", 100, 100},        {"0f", 0, 0},
        {"00:00:04.5", 113, 135}, {"01:30", 2250, 2697},     {"1:00:00", 90000, 107892},
        {"0:01", 25, 30},         {"4.", -1, -1},            {".5", -1, -1},
        {"-1", -1, -1},           {"+1", -1, -1},            {"1s", -1, -1},
        {"1e3", -1, -1},          {"f", -1, -1},             {"1.5f", -1, -1},
        {"00:60", -1, -1},        {"1:2", -1, -1},           {"1:00:00:00", -1, -1},
        {"", -1, -1},             {" 1", -1, -1},            {"0x10", -1, -1},
        {"99999999999", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -7, so a parser that reports success without storing a result is caught.
        long frames = -7;
        std::string error;
        bool ok = timeParseFrames("--offset", c.text, pal, &frames, &error);
        ASSERT_EQ(ok, c.atPal >= 0) << error;
        if (!ok) {
            // Every refusal must carry the very text timeProblem builds from the option and the
            // typed value, whatever was wrong with the time.
            EXPECT_EQ(error, timeProblem("--offset", c.text));
            continue;
        }
        EXPECT_EQ(frames, c.atPal);
        ASSERT_TRUE(timeParseFrames("--offset", c.text, ntsc, &frames, &error));
        EXPECT_EQ(frames, c.atNtsc);
    }
}

TEST(FxhostNames, CatalogueNamesAndSuggestions) {
    for (const FxCatalogEntry& e : fxCatalog) {
        const std::string upper = [&] {
            std::string s = e.shortName;
            // toupper is undefined for negative values other than EOF, which a plain char can
            // hold, hence the cast to unsigned char first.
            for (char& c : s) c = (char)toupper((unsigned char)c);
            return s;
        }();
        // Five spellings lead to the one full name: the name itself, the short name, the MLT id,
        // the name with .so, and the short name in capitals.
        for (const std::string& n : {std::string(e.name), std::string(e.shortName),
                                     std::string(e.mltId), std::string(e.name) + ".so", upper})
            EXPECT_EQ(pluginCanonicalName(n), e.name) << n;
    }
    // An empty result means no such plug-in. Part of a name is not enough either: zoom does not
    // find crosszoomfx.
    EXPECT_EQ(pluginCanonicalName("fx.nothing"), "");
    EXPECT_EQ(pluginCanonicalName("zoom"), "");
    struct Case {
        const char* typed;
        const char* suggested;  // "" for none
    } cases[] = {
        {"crosszom", "crosszoomfx"}, {"fx.crossszoom", "crosszoomfx"}, {"wavse", "wavesfx"},
        {"zebarfx", "zebrafx"},      {"dreamlnd", "dreamlandfx"},      {"xyz", ""},
        {"blur", ""},                {"crosszoom", ""},  // a name, not a typo
    };
    // The suggestion is the full name even when the typed word is nearer the short one: crosszom
    // gives crosszoomfx. The second argument adds names outside the catalogue, none here and
    // testfadefx below.
    for (const Case& c : cases) EXPECT_EQ(pluginSuggestion(c.typed, {}), c.suggested) << c.typed;
    EXPECT_EQ(pluginSuggestion("testfade", {"testfadefx"}), "testfadefx");
    EXPECT_EQ(closestName("rendr", {"render", "sheet"}), "render");
    EXPECT_EQ(closestName("--frmaes", {"--frames", "--from"}), "--frames");
    // The shared dashes do not make --x close to either option; with nothing near enough the
    // result is empty.
    EXPECT_EQ(closestName("--x", {"--frames", "--from"}), "");
}

// One row per way of typing a command line: accepted forms and refusals,
// each refusal a usage error of one line.
TEST(FxhostCmdline, AcceptedFormsRefusalsAndSuggestions) {
    std::string dir = scratchDir();
    const std::string P = "--plugins", T = testPlugins, out = dir + "/out.y4m";
    const std::string a = grey(dir, "a.png", 40), b = grey(dir, "b.png", 200);
    // Two clips of 30 frames at 25 fps.
    for (const char* clip : {"ca.y4m", "cb.y4m"})
        ASSERT_EQ(runTool({"render", "testfadefx", P, T, "--from", a, "--to", b, "--frames", "30",
                           "-o", dir + "/" + clip})
                      .status,
                  0);
    const std::string ca = dir + "/ca.y4m", cb = dir + "/cb.y4m";
    // All accepted rows write the same file, so -y is needed from the second row on. --json puts
    // the result on standard output, where the checks below read it.
    const std::vector<std::string> join = {"join", "testfadefx", P, T, "--from", ca, "--to", cb,
                                           "--json", "-y", "-o", out};
    struct Accepted {
        std::vector<std::string> more;
        // Both in frames at 25 fps: 0.4 s is 10, 0.2 s is 5 and 0.04 s is 1. Without --duration
        // the transition takes 25 frames; without --offset it is placed to finish with A, so 6
        // frames of 30 start at 24.
        long offset, duration;
    } accepted[] = {
        {{"--offset=0.4", "--duration=4f"}, 10, 4},
        {{"--offset", "00:00:00.4", "--duration", "0.2"}, 10, 5},
        {{"--offset=0:00.12", "--duration=00:00:00.04"}, 3, 1},
        {{"--offset=4f"}, 4, 25},
        {{"--duration=6f"}, 24, 6},  // ends where A ends
    };
    for (const Accepted& c : accepted) {
        std::vector<std::string> args = join;
        args.insert(args.end(), c.more.begin(), c.more.end());
        RunResult r = runTool(args);
        ASSERT_EQ(r.status, 0) << c.more[0] << ": " << r.err;
        // A up to the offset, then all of B.
        EXPECT_EQ(jsonNumber(r.out, "frames"), c.offset + 30) << r.out;
        // The JSON has several "frames" keys. The first is the total, so the text is cut at
        // "offset" to reach that one, and further down at "transition" and then "length".
        size_t offset = r.out.find("\"offset\": ");
        ASSERT_NE(offset, std::string::npos) << r.out;
        EXPECT_EQ(jsonNumber(r.out.substr(offset), "frames"), c.offset) << r.out;
        size_t transition = r.out.find("\"transition\": ");
        ASSERT_NE(transition, std::string::npos) << r.out;
        std::string t = r.out.substr(transition);
        EXPECT_EQ(jsonNumber(t.substr(t.find("\"length\"")), "frames"), c.duration) << r.out;
        // The file is counted as well, so the JSON cannot promise a length that was not written.
        // An offset of 10 gives 40 frames whatever the duration, as the transition lies within B's
        // 30.
        EXPECT_EQ((long)readClip(out).size(), c.offset + 30);
    }
    // Help is true to the options.
    RunResult help = runTool({"render", "--help"});
    EXPECT_NE(help.out.find(".mp4"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--overwrite, -y"), std::string::npos) << help.out;
    EXPECT_NE(runTool({"join", "--help"}).out.find("--json"), std::string::npos);

    struct Refused {
        std::vector<std::string> args;
        // Text that must appear in the error line. It matters beyond the wording: the output file
        // exists by now and these rows have no -y, so a refusal for that reason would also end
        // with status 2.
        std::string word;
    } refused[] = {
        {{"rendr"}, "unknown command 'rendr' (did you mean 'render'?)"},
        {{"help", "jion"}, "did you mean 'join'?"},
        {{"render", "testfadefx", P, T, "--fram", "2"}, "unknown option '--fram' (did you mean"},
        {{"--quite", "list"}, "did you mean '--quiet'?"},
        {{"render", "testfade", P, T}, "did you mean 'testfadefx'?"},
        {{"render", "testfadefx", P, T, "--set", "colums=3"}, "(did you mean 'columns'?)"},
        {{"render", "testfadefx", P, T, "--set", "columns=0x10"}, "bad value '0x10'"},
        {{"render", "testfadefx", P, T, "--set", "columns=2.0"}, "(whole numbers only)"},
        {{"join", "testfadefx", P, T, "--from", ca, "--to", cb}, "join needs -o OUT"},
        {{"join", "testfadefx", P, T, "--from", ca, "--to", cb, "--offset=1s", "-o", out},
         "--offset takes seconds (4, 1.5), frames (100f) or a timecode"},
        {{"join", "testfadefx", P, T, "--from", ca, "--to", cb, "--duration", "00:61", "-o", out},
         "got '00:61'"},
        {{"join", "testfadefx", P, T, "--from", ca, "--to", cb, "--json", "-o", "-"},
         "--json writes to standard output"},
        {{"render", "testfadefx", P, T, "--crf", "20", "-o", out}, "--crf"},
    };
    for (const Refused& c : refused) {
        std::string what;
        for (const std::string& s : c.args) what += s + " ";
        expectUsage(runTool(c.args), c.word, what);
    }
}

// Real plug-ins by their short and MLT names.
TEST(FxhostCmdline, PluginsByEveryCatalogueName) {
    std::vector<std::string> built = builtPlugins();
    if (built.empty()) GTEST_SKIP() << "no plug-in is built yet";
    const FxCatalogEntry* e = fxCatalogFind(built[0].c_str());
    // Stops the test here, since the entry is dereferenced below.
    ASSERT_NE(e, nullptr);
    for (const std::string& n : {std::string(e->shortName), std::string(e->mltId)}) {
        RunResult r = runTool({"info", n, "--plugins", FXHOST_PLUGINS});
        ASSERT_EQ(r.status, 0) << n << ": " << r.err;
        // The output must begin with the full name, whichever name was typed.
        EXPECT_EQ(r.out.compare(0, built[0].size(), built[0]), 0) << r.out;
    }
    // One letter too many makes a word that is no name but close to one: crosszoom would become
    // crosszoomx.
    std::string typo = std::string(e->shortName) + "x";
    expectUsage(runTool({"info", typo, "--plugins", FXHOST_PLUGINS}),
                "did you mean '" + built[0] + "'?", typo);
}

// Every kind of output: refused when it exists (and left as it was),
// replaced with --overwrite or -y; standard output is never refused.
TEST(FxhostCmdline, ExistingOutputsAreRefusedUnlessOverwrite) {
    std::string dir = scratchDir();
    const std::string P = "--plugins", T = testPlugins;
    const std::string a = grey(dir, "a.png", 40), b = grey(dir, "b.png", 200);
    const std::string clip = dir + "/clip.y4m";
    ASSERT_EQ(runTool({"render", "testfadefx", P, T, "--from", a, "--to", b, "--frames", "8",
                       "-o", clip})
                  .status,
              0);
    const std::vector<std::string> render = {"render", "testfadefx", P, T, "--from", a,
                                             "--to", b, "--frames", "3"};
    const std::vector<std::string> join = {"join", "testfadefx", P, T, "--from", clip,
                                           "--to", clip, "--duration", "2f"};
    struct Case {
        const char* kind;
        std::vector<std::string> base;
        std::string target;    // after -o
        // This differs from the target where the tool numbers its files. Several frames to n.png
        // start at n-0000.png, while a single frame keeps the plain name. For the pattern
        // p-%02d.png the file in the way is p-01.png, not the first of the three, so checking only
        // the first name would miss it.
        std::string existing;  // the file that is there already
        bool encoded;
    } cases[] = {
        {"Y4M", render, "o.y4m", "o.y4m", false},
        {"PNG pattern", render, "p-%02d.png", "p-01.png", false},
        {"numbered PNG", render, "n.png", "n-0000.png", false},
        {"one PNG", {"render", "testfadefx", P, T, "--frames", "1"}, "one.png", "one.png", false},
        {"sheet", {"sheet", "testfadefx", P, T, "--from", a, "--to", b}, "s.png", "s.png", false},
        {"join Y4M", join, "j.y4m", "j.y4m", false},
        {"join PNG", join, "jp-%03d.png", "jp-000.png", false},
        {"render MP4", render, "o.mp4", "o.mp4", true},
        {"join MKV", join, "j.mkv", "j.mkv", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Leaves out only the rows that need ffmpeg; the others still run without it.
        if (c.encoded && !ffmpegAvailable()) continue;
        const std::string existing = dir + "/" + c.existing;
        // These bytes are neither a picture nor a clip, so the content shows whether the file was
        // touched.
        writeBytes(existing, "earlier");
        std::vector<std::string> args = c.base;
        args.insert(args.end(), {"-o", dir + "/" + c.target});
        expectUsage(runTool(args), "--overwrite or -y replaces", c.kind);
        // The refusal has to come before the output is opened for writing, as opening would
        // already empty the file.
        EXPECT_EQ(readBytes(existing), "earlier");
        for (const char* flag : {"-y", "--overwrite"}) {
            // A fresh copy for each flag, so that each one is tried alone. The second flag meets
            // the file that the first run wrote.
            std::vector<std::string> again = args;
            again.push_back(flag);
            RunResult r = runTool(again);
            EXPECT_EQ(r.status, 0) << flag << ": " << r.err;
            EXPECT_NE(readBytes(existing), "earlier") << flag;
        }
    }
    // Standard output is never refused, and no file appears.
    std::vector<std::string> args = render;
    args.insert(args.end(), {"-o", "-"});
    RunResult r = runTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.compare(0, 10, "YUV4MPEG2 "), 0);
}

// render encodes containers as join does; the frames are those of the
// Y4M render.
TEST(FxhostCmdline, RenderWritesEncodedContainers) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    const std::vector<std::string> base = {"render", "testfadefx", "--plugins", testPlugins,
                                           "--frames", "7"};
    for (const char* name : {"r.mp4", "r.mkv"}) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-o", dir + "/" + name});
        RunResult r = runTool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // With -count_frames ffprobe decodes the stream and counts, rather than trusting a number
        // in the container. The csv option p=0 drops the section name, so the output starts with
        // the digits atol needs.
        std::string n = shellOutput("ffprobe -v error -count_frames -select_streams v:0 "
                                    "-show_entries stream=nb_read_frames -of csv=p=0 " +
                                    q(dir + "/" + name));
        EXPECT_EQ(atol(n.c_str()), 7) << name << ": " << n;
    }
    // The two containers and nothing else: an intermediate file left behind by the encoding would
    // show up here.
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"r.mkv", "r.mp4"}));
}

// ffmpeg's failure is quoted line by line, and a piped MP4 whose index is
// at its end is explained.
TEST(FxhostCmdline, PipedMp4WithItsIndexLastIsExplained) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    const std::string mp4 = dir + "/late.mp4";
    // Lossless frames make a file larger than ffmpeg reads ahead on a pipe.
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=25 "
                       "-t 4 -pix_fmt yuv420p -g 1 -qp 0 " + q(mp4)),
              0);
    const std::string err = dir + "/err";
    // cat makes standard input a real pipe; a plain redirect from the file would let the reader
    // seek to the index. The status is that of the last command, the tool, and 2> catches only its
    // messages, not those of cat.
    int status = runShell("cat " + q(mp4) + " | " + q(FXHOST_BIN) +
                          " render testfadefx --plugins " + q(testPlugins) + " --from - -o " +
                          q(dir + "/o.y4m") + " 2>" + q(err));
    std::string said = readBytes(err);
    // Status 1 marks a run that failed, as opposed to 2 for a command line that was refused.
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("-movflags +faststart"), std::string::npos) << said;
    EXPECT_NE(said.find("partial file"), std::string::npos) << said;  // its own words too
    // A failed render must not leave an output file, not even an empty one or a bare header.
    EXPECT_FALSE(fileExists(dir + "/o.y4m"));
}

}  // namespace
