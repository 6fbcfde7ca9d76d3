// The fxhost program end to end: option and input errors, renders through
// a small test plug-in and through the real plug-ins that are built, and
// Y4M exchanged with ffmpeg.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/kit/picture.h"
#include "host/kit/png.h"
#include "host/kit/sheet.h"
#include "host/kit/y4m.h"
#include "tests/test_fxhost_util.h"

namespace {

// The folder that holds testfadefx.so. Tests pass it with --plugins, so what they expect does not
// depend on which real plug-ins are built.
const std::string testPlugins = FXHOST_TESTPLUGINS;

// A PNG of constant colour, or a gradient when grad is set.
std::string makePng(const std::string& dir, const std::string& name, int w, int h, uint8_t r,
                    uint8_t g, uint8_t b, bool grad = false) {
    // Packed RGB, three bytes a pixel, row after row from the top, with no padding between rows.
    std::vector<uint8_t> rows;
    // With grad set, red grows to the right and green downwards while blue stays at b. The
    // division keeps both below 255: at 40 by 24 the last column has red 39 * 255 / 40 = 248 and
    // the last row green 23 * 255 / 24 = 244. The top left pixel has red and green 0, so with b =
    // 0 it is black, which the fade test relies on.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rows.insert(rows.end(), {(uint8_t)(grad ? x * 255 / w : r),
                                     (uint8_t)(grad ? y * 255 / h : g), b});
    std::string path = dir + "/" + name;
    // A later call with the same folder and name yields the same path, so a test that loops over
    // plug-ins can make its pictures anew under fixed names.
    writeTestPng(path, w, h, PNG_COLOR_TYPE_RGB, 8, rows);
    return path;
}

// One line on standard error, starting with the program's name.
void expectOneLineError(const RunResult& r, const std::string& what) {
    // Only 1 and 2 count as an orderly refusal. Status 0 or any other value fails here, whatever
    // the message says.
    EXPECT_TRUE(r.status == 1 || r.status == 2) << what << ": status " << r.status;
    // Eight characters are compared, the length of "fxhost: " with its space.
    EXPECT_EQ(r.err.compare(0, 8, "fxhost: "), 0) << what << ": " << r.err;
    size_t nl = r.err.find('\n');
    // The first newline must either end the text or be followed at once by the usage text, which
    // is the one thing allowed after the error line.
    EXPECT_TRUE(nl == r.err.size() - 1 || r.err.find("usage:") == nl + 1)
        << what << ": " << r.err;
}

// Each row of the table is one command line that must fail, with a piece of the message that must
// explain it. The rows share one scratch folder, so that a single look at the folder after the
// loop covers them all.
TEST(FxhostCli, BadArgumentsAndInputsGiveOneLineErrors) {
    std::string dir = scratchDir();
    std::string a = makePng(dir, "a.png", 40, 24, 200, 30, 30);
    std::string b = makePng(dir, "b.png", 40, 24, 30, 30, 200);
    // Half as wide as a.png but equally high, so the size check has to notice a difference in one
    // dimension alone.
    std::string small = makePng(dir, "small.png", 20, 24, 0, 0, 0);
    std::string cut = dir + "/cut.png";
    std::string bytes = readBytes(a);
    // Half of the file keeps the PNG signature at its start, so the file is still taken for a PNG
    // and the failure comes from decoding it.
    writeBytes(cut, bytes.substr(0, bytes.size() / 2));
    std::string huge = dir + "/huge.y4m";
    // The header claims 100000 by 100000 pixels and no pixel data follows. The expected message
    // speaks of the size, so the refusal has to come from the header and not from the missing
    // data.
    writeBytes(huge, "YUV4MPEG2 W100000 H100000 C422\nFRAME\n");
    std::string noframes = dir + "/noframes.y4m";
    // A complete header without a FRAME line after it: the stream is well formed but has no
    // picture to show.
    writeBytes(noframes, "YUV4MPEG2 W40 H24 C422\n");
    std::string y4m411 = dir + "/c411.y4m";
    writeBytes(y4m411, "YUV4MPEG2 W40 H24 C411\nFRAME\n");
    // One output name for most of the render rows; since all of them must fail, it must not exist
    // at the end.
    std::string out = dir + "/out.y4m";
    const std::string P = "--plugins";
    // The message is looked for anywhere in standard error, so a row gives only the part that
    // tells its error from others.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no command"},
        {{"paint"}, "unknown command 'paint'"},
        {{"render", "testfadefx", "--bogus"}, "unknown option '--bogus'"},
        {{"render"}, "needs a plug-in name"},
        {{"render", "testfadefx", "--frames", "0"}, "--frames needs a whole number"},
        {{"render", "testfadefx", "--frames", "-3"}, "--frames needs a whole number"},
        {{"render", "testfadefx", "--frames", "12abc"}, "got '12abc'"},
        {{"render", "testfadefx", "--frames"}, "--frames needs a value"},
        {{"render", "testfadefx", "extra", P, testPlugins}, "unexpected argument 'extra'"},
        {{"render", "nosuchfx", P, testPlugins}, "plug-in nosuchfx not found"},
        {{"info", "testfadefx", P, dir + "/nowhere"}, "not found"},
        {{"render", "testfadefx", P, testPlugins, "--set", "speed=3"},
         "no parameter 'speed'; its parameters: order (0x227), columns (0x209)"},
        {{"render", "testfadefx", P, testPlugins, "--set", "columns=21"},
         "out of range for columns; valid: integers 2 to 20"},
        {{"render", "testfadefx", P, testPlugins, "--set", "0x209=1"}, "valid: integers 2 to 20"},
        {{"render", "testfadefx", P, testPlugins, "--set", "order=sideways"},
         "valid: 0 (Normal), 1 (Reversed)"},
        {{"render", "testfadefx", P, testPlugins, "--set", "order=2"}, "out of range"},
        {{"render", "testfadefx", P, testPlugins, "--set", "order"}, "NAME=VALUE"},
        {{"render", "testfadefx", P, testPlugins, "-o", dir + "/out.gif"}, "must end in .mp4"},
        {{"render", "testfadefx", P, testPlugins, "-o", dir + "/o-%d-%d.png"}, "more than one"},
        {{"render", "testfadefx", P, testPlugins, "-o", dir + "/o-%s.png"}, "only one %d"},
        {{"render", "testfadefx", P, testPlugins, "--from", dir + "/missing.png", "-o", out},
         "missing.png: cannot open"},
        {{"render", "testfadefx", P, testPlugins, "--from", cut, "--to", b, "-o", out},
         "cut.png: corrupt or truncated PNG"},
        {{"render", "testfadefx", P, testPlugins, "--from", huge, "--to", b, "-o", out},
         "100000x100000 is outside"},
        {{"render", "testfadefx", P, testPlugins, "--from", noframes, "--to", b, "-o", out},
         "holds no frames"},
        {{"render", "testfadefx", P, testPlugins, "--from", y4m411, "--to", b, "-o", out},
         "unsupported colour space C411"},
        {{"render", "testfadefx", P, testPlugins, "--from", a, "--to", small, "-o", out},
         "sizes differ: " + a + " is 40x24, " + small + " is 20x24"},
        {{"render", "testfadefx", P, testPlugins, "--from", "-", "--to", "-"}, "both read"},
        {{"render", "testfadefx", P, testPlugins, "--from", dir, "-o", out}, "is a folder"},
        {{"render", "testfadefx", P, testPlugins, "--from", a, "--to", b, "-o",
          dir + "/no/such/dir/out.y4m"},
         "cannot write"},
        {{"render", "testfadefx", P, testPlugins, "--from", a, "--to", b, "--set", "columns=20",
          "-o", out},
         "position 0 of 25: the render failed"},
        {{"sheet", "testfadefx", P, testPlugins, "-o", dir + "/sheet.y4m"}, "must end in .png"},
        {{"sheet", "testfadefx", P, testPlugins, "--count", "0"}, "--count needs"},
    };
    for (const Case& c : cases) {
        // The arguments joined with spaces name the failing row in the test's output.
        std::string what;
        for (const std::string& s : c.args) what += s + " ";
        RunResult r = runTool(c.args);
        expectOneLineError(r, what);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
    }
    // Nothing that failed left an output or a temporary file behind.
    for (const std::string& f : listDir(dir))
        EXPECT_TRUE(f.size() > 4 && (f.compare(f.size() - 4, 4, ".png") == 0 ||
                                     f.compare(f.size() - 4, 4, ".y4m") == 0))
            << f;
    // The loop above accepts any .png or .y4m file because the inputs have those endings, so it
    // would accept a finished output as well. The output names therefore need checks of their own.
    EXPECT_FALSE(fileExists(out));
    EXPECT_FALSE(fileExists(dir + "/sheet.png"));
}

// The command-line conventions: help on standard output with status 0
// everywhere, global options before the command, 2 for every usage error
// (bad settings and an empty output name included), 1 for the rest, and
// nothing written by a line that fails.
TEST(FxhostCli, ConventionsTable) {
    std::string dir = scratchDir();
    // The folder is remembered because the test moves the whole process into the scratch folder
    // and must take it back at the end.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // Relative names in the table, such as ok.y4m or demo, now land in the scratch folder. From
    // here to the closing chdir the checks are EXPECTs: a failing ASSERT would return from the
    // test and leave the later tests running in this folder. It also means that the paths in
    // FXHOST_TESTPLUGINS and FXHOST_BIN have to be absolute.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string P = "--plugins", T = testPlugins;
    // The status must match exactly here, unlike in expectOneLineError. An empty word is found in
    // any text, so rows that give one check only the status and the files left behind.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string word;  // in standard output for status 0, else standard error
    } cases[] = {
        {{"--help"}, 0, "usage: fxhost"},
        {{"-h"}, 0, "commands:"},
        {{"help"}, 0, "render PLUGIN"},
        {{"help", "render"}, 0, "--overwrite"},
        {{"render", "--help"}, 0, "--overwrite"},
        {{"render", "testfadefx", "--frames", "x", "-h"}, 0, "usage: fxhost render"},
        {{"sheet", "-h"}, 0, "--thumb"},
        {{"list", "--help"}, 0, "usage: fxhost list"},
        {{"info", "--help"}, 0, "--set"},
        {{"demo", "--help"}, 0, "FOLDER"},
        {{"--version"}, 0, "fxhost 1."},
        {{P, T, "--version"}, 0, "plug-ins: " + T + " (--plugins)"},
        {{P, T, "list"}, 0, "testfadefx"},
        {{"--quiet", P, T, "info", "testfadefx"}, 0, "columns"},
        {{"-q", P, T, "render", "testfadefx", "--frames", "2", "-o", "ok.y4m"}, 0, ""},
        {{}, 2, "no command given"},
        {{"paint"}, 2, "unknown command 'paint'"},
        {{"help", "paint"}, 2, "no help for 'paint'"},
        {{"--bogus", "list"}, 2, "unknown option '--bogus'"},
        {{"--frames", "3", "render"}, 2, "--frames belongs after a command"},
        {{"list", "--frames", "3"}, 2, "list takes no --frames"},
        {{"render", "testfadefx", P, T, "--set", "foo=1"}, 2, "no parameter 'foo'"},
        {{"render", "testfadefx", P, T, "--set", "order"}, 2, "NAME=VALUE"},
        {{"render", "testfadefx", P, T, "--set", "columns=abc"}, 2, "bad value 'abc'"},
        {{"info", "testfadefx", P, T, "--set", "columns=99"}, 2, "out of range"},
        {{"render", "testfadefx", P, T, "-o", ""}, 2, "-o needs a name"},
        {{"sheet", "testfadefx", P, T, "-o", ""}, 2, "-o needs a name"},
        {{"demo", P, T, "-o", ""}, 2, "-o needs a name"},
        {{"render", "testfadefx", P, T, "-o", "x.gif"}, 2, "must end in .mp4"},
        {{"render", "testfadefx", P, T, "-o", "d%d/x.png"}, 2, "in the file name"},
        // Every option with a value also takes it as --name=value; a flag
        // takes none, and the checks are those of the separate form.
        {{P + "=" + T, "render", "testfadefx", "--frames=2", "--fields=off", "--output=ok.y4m",
          "--overwrite"},
         0, ""},
        {{"--plugins=" + T, "--version"}, 0, "plug-ins: " + T + " (--plugins)"},
        {{"render", "testfadefx", P, T, "--frames=0"}, 2,
         "--frames needs a whole number from 1 to 100000, got '0'"},
        {{"render", "testfadefx", P, T, "--frames="}, 2, "got ''"},
        {{"render", "testfadefx", P, T, "--output="}, 2, "--output needs a name, got ''"},
        {{"render", "testfadefx", P, T, "--matrix=601=1"}, 2, "got '601=1'"},
        {{"render", "testfadefx", P, T, "--fit=yes"}, 2, "--fit takes no value"},
        {{"list", P, T, "--frames=3"}, 2, "list takes no --frames"},
        {{"--frames=3", "render"}, 2, "--frames belongs after a command"},
        {{"render", "testfadefx", "--frames=x", "--help"}, 0, "usage: fxhost render"},
        {{"render", "nosuchfx", P, T}, 2, "plug-in nosuchfx not found"},
        {{"render", "testfadefx", P, T, "--set", "columns=20", "-o", "bad.y4m"}, 1,
         "the render failed"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& s : c.args) what += "'" + s + "' ";
        RunResult r = runTool(c.args);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.out << r.err;
        // The stream searched depends on the expected status, not the actual one, so help text
        // sent to standard error fails its row even when the words are right.
        const std::string& text = c.status == 0 ? r.out : r.err;
        EXPECT_NE(text.find(c.word), std::string::npos) << what << ": " << text;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "") << what;
        }
        std::vector<std::string> left = listDir(dir);
        // ok.y4m is the output of the rows that render successfully and stays in the folder for
        // the rows after them. One of those rows writes it again and therefore passes --overwrite.
        // It is taken out of the list before the list has to be empty.
        left.erase(std::remove(left.begin(), left.end(), "ok.y4m"), left.end());
        // The streamed left[0] is evaluated only when the check fails, which is when the list has
        // an element.
        EXPECT_TRUE(left.empty()) << what << " left " << left[0];
    }
    // --progress forces the progress, as lines when standard error is a
    // file; --quiet silences the notes.
    RunResult r = runTool({"--progress", P, T, "render", "testfadefx", "--frames", "20", "-o",
                           "ok.y4m", "-y"});
    // The run needs -y because ok.y4m is still there from the table.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("fxhost: testfadefx: 20/20\n"), std::string::npos) << r.err;
    // Twenty pictures may give at most eleven lines, so the progress has to go in steps and not
    // line by line with each picture.
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 11) << r.err;
    // The test folder has none of the plug-ins that demo looks for, so demo skips them and ends
    // with nothing made. The run is repeated with --quiet to show that the notes go while the
    // error stays.
    r = runTool({"demo", P, T, "-o", "demo"});
    EXPECT_NE(r.err.find("note: skipping crosszoomfx: not built"), std::string::npos) << r.err;
    r = runTool({"demo", P, T, "-o", "demo", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no plug-ins found"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists("demo")) << "the folder made for nothing stays";

    // Standard output that cannot be written fails the command, with the cause.
    for (std::string cmd : {"list", "info testfadefx", "--help", "--version"}) {
        // This goes through a shell because it needs redirections. Writes to /dev/full fail with
        // "no space left on device", so output that looks fine until it is flushed must still turn
        // into a failing status. err.txt is relative and lands in the scratch folder.
        std::string line = std::string("'") + FXHOST_BIN + "' --plugins '" + T + "' " + cmd +
                           " >/dev/full 2>err.txt";
        // The status is 1 and not 2, since the command line itself is correct.
        EXPECT_EQ(runShell(line), 1) << cmd;
        EXPECT_NE(readBytes("err.txt").find("No space left on device"), std::string::npos)
            << cmd << ": " << readBytes("err.txt");
        unlink("err.txt");
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// A PNG file from its IHDR fields and raw (unfiltered) IDAT bytes; the
// CRC of IHDR can be spoiled.
std::string rawPng(uint32_t w, uint32_t h, const std::string& idat, bool badCrc = false) {
    // PNG stores its numbers with the most significant byte first: 40 becomes 00 00 00 28.
    auto be = [](uint32_t v) {
        return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    };
    // A chunk is length, type, data and CRC. The length counts the data alone, while the CRC
    // covers type and data, which is why body joins those two first.
    auto chunk = [&](const std::string& type, const std::string& data) {
        std::string body = type + data;
        // The usual CRC-32, worked out bit by bit without a table: it starts from all ones and is
        // inverted at the end. Leaving out either step would make every chunk fail with a CRC
        // error and hide the faults the callers want to show.
        uint32_t crc = 0xFFFFFFFF;
        for (unsigned char ch : body) {
            crc ^= ch;
            // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit, without a branch.
            for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        crc ^= 0xFFFFFFFF;
        return be((uint32_t)data.size()) + body + be(crc);
    };
    // After width and height come bit depth 8, colour type 2 (RGB), and zero for compression,
    // filter and interlace. The explicit length 5 is needed because the literal contains zero
    // bytes, at which a plain conversion to std::string would stop.
    std::string ihdr = chunk("IHDR", be(w) + be(h) + std::string("\x08\x02\x00\x00\x00", 5));
    // The last byte of the chunk belongs to its CRC, so flipping one bit there spoils the checksum
    // and leaves width and height as given.
    if (badCrc) ihdr.back() ^= 1;
    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so the first 33 bytes of
    // the result are a file that ends just before IDAT.
    return std::string("\x89PNG\r\n\x1a\n", 8) + ihdr + chunk("IDAT", idat) + chunk("IEND", "");
}

// Hostile files and settings: each is refused with one line and a failing
// status, and no output file, complete-looking or temporary, stays behind.
TEST(FxhostCli, HostileFilesAndSettingsLeaveNoOutput) {
    std::string dir = scratchDir();
    std::string a = makePng(dir, "a.png", 40, 24, 200, 30, 30);
    // One 4:2:2 picture of 40 by 24 after its FRAME line: 960 luma bytes and twice 480 chroma
    // bytes, 1920 in all.
    std::string frame = "FRAME\n" + std::string(40 * 24 * 2, '\x50');
    // Each file spoils one thing in an otherwise plausible stream. cutframe.y4m keeps 300 bytes of
    // frame, 6 for the FRAME line and 294 of the 1920 data bytes. The header of long.y4m has 24 +
    // 90 = 114 characters against a limit of 96. h8193.y4m is one row above the largest height.
    struct File {
        const char* name;
        std::string bytes;
    } files[] = {
        {"cutframe.y4m", "YUV4MPEG2 W40 H24 C422\n" + frame.substr(0, 300)},
        {"secondcut.y4m", "YUV4MPEG2 W40 H24 C422\n" + frame + frame.substr(0, 100)},
        {"cuthdr.y4m", "YUV4MPEG2 W40 H24 C422"},
        {"magic.y4m", "YUV4MPEG3 W40 H24 C422\n" + frame},
        {"long.y4m", "YUV4MPEG2 W40 H24 C422 X" + std::string(90, 'A') + "\n" + frame},
        {"w0.y4m", "YUV4MPEG2 W0 H24 C422\n" + frame},
        {"h8193.y4m", "YUV4MPEG2 W16 H8193 C422\n" + frame},
        {"wdigits.y4m", "YUV4MPEG2 W99999999999 H2 C422\n" + frame},
        {"nowidth.y4m", "YUV4MPEG2 H24 C422\n" + frame},
        {"cspace.y4m", "YUV4MPEG2 W40 H24 Cyuva\n" + frame},
        {"badframe.y4m", "YUV4MPEG2 W40 H24 C422\nFRAMX\n"},
        {"rate.y4m", "YUV4MPEG2 W40 H24 C422 F25:x\n" + frame},
        {"empty.png", ""},
        {"gif.png", "GIF89a\x28\x00\x18\x00"},
        {"wide.png", rawPng(9000, 2, "")},
        {"tall.png", rawPng(2, 0x7FFFFFFF, "")},
        {"zero.png", rawPng(0, 2, "")},
        {"crc.png", rawPng(4, 4, "", true)},
        {"noidat.png", rawPng(40, 24, "").substr(0, 33)},
    };
    std::string out = dir + "/out.y4m";
    // A pattern for numbered pictures, used where the input breaks off after its first frame.
    std::string pngs = dir + "/out-%d.png";
    const std::string P = "--plugins";
    // args holds only what differs between rows. The loop puts the command, the plug-in and its
    // folder in front, and adds an output when the row names none.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--from", "cutframe.y4m", "--to", a}, "frame 0: truncated frame data"},
        {{"--from", a, "--to", "secondcut.y4m", "--frames", "4"}, "frame 1: truncated frame data"},
        // Without --frames the cut is found while counting the frames.
        {{"--from", "secondcut.y4m", "--to", a}, "secondcut.y4m: frame 1: truncated frame data"},
        {{"--from", "secondcut.y4m", "--to", a, "--frames", "4", "-o", pngs},
         "frame 1: truncated frame data"},
        {{"--from", "cuthdr.y4m", "--to", a}, "header line cut off"},
        {{"--from", "magic.y4m", "--to", a}, "not a YUV4MPEG2 stream (bad magic)"},
        {{"--from", "long.y4m", "--to", a}, "header line longer than 96 bytes"},
        {{"--from", "w0.y4m", "--to", a}, "0x24 is outside 1x1 to 8192x8192"},
        {{"--from", "h8193.y4m", "--to", a}, "16x8193 is outside 1x1 to 8192x8192"},
        {{"--from", "wdigits.y4m", "--to", a}, "lacks a valid W or H"},
        {{"--from", "nowidth.y4m", "--to", a}, "lacks a valid W or H"},
        {{"--from", "cspace.y4m", "--to", a}, "unsupported colour space Cyuva"},
        {{"--from", "badframe.y4m", "--to", a}, "frame 0: bad frame header"},
        {{"--from", "rate.y4m", "--to", a}, "bad frame rate F25:x"},
        {{"--from", "empty.png", "--to", a}, "empty.png: empty file"},
        {{"--from", "gif.png", "--to", a}, "gif.png: neither PNG nor YUV4MPEG2; ffmpeg failed"},
        {{"--from", a, "--to", "wide.png"}, "wide.png: corrupt or truncated PNG"},
        {{"--from", a, "--to", "tall.png"}, "tall.png: corrupt or truncated PNG"},
        {{"--from", a, "--to", "zero.png"}, "zero.png: corrupt or truncated PNG"},
        {{"--from", a, "--to", "crc.png"}, "CRC error"},
        {{"--from", a, "--to", "noidat.png"}, "noidat.png: corrupt or truncated PNG"},
        {{"--from", a, "--to", "missing.png"}, "missing.png: cannot open"},
        {{"--from", a, "--to", a, "--set", "columns=99999999999"}, "out of range for columns"},
        {{"--from", a, "--to", a, "--set", "columns=-2147483649"}, "out of range for columns"},
        {{"--from", a, "--to", a, "--set", "columns="}, "bad value '' for columns"},
        {{"--from", a, "--to", a, "--set", "order=-1"}, "out of range"},
        {{"--from", a, "--to", a, "--frames", "99999999999"}, "--frames needs a whole number"},
        {{"--from", a, "--to", a, "-o", a + "/out.y4m"}, "cannot write"},
    };
    for (const File& f : files) writeBytes(dir + "/" + f.name, f.bytes);
    // The listing is taken after all inputs are written and before the first run, so it is the
    // exact state every run has to leave.
    std::vector<std::string> inputs = listDir(dir);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "testfadefx", P, testPlugins};
        bool named = false;
        for (const std::string& s : c.args) {
            // A word with a dot and without a slash is taken for one of the files above and gets
            // the folder in front: "gif.png" is changed, while "--from", "columns=-2147483649" and
            // the full path in a are not. A new row with a dot in a setting would be changed too,
            // so it needs a different test here.
            bool file = s.find('.') != std::string::npos && s.find('/') == std::string::npos;
            args.push_back(file ? dir + "/" + s : s);
            named = named || s == "-o";
        }
        // Rows without -o get the common output name, so that each run has a real place to write
        // and an output left behind would be seen.
        if (!named) args.insert(args.end(), {"-o", out});
        std::string what;
        for (const std::string& s : args) what += s + " ";
        RunResult r = runTool(args);
        expectOneLineError(r, what);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
        // Comparing whole listings catches files that were added as well as inputs that were
        // removed. It matters most for the row with numbered pictures: frame 0 is intact, so
        // picture 0 can be finished before frame 1 fails, and it must be gone too.
        EXPECT_EQ(listDir(dir), inputs) << what;
    }
}

// One parameter is set by name and choice text, the other by label number and value, and the
// report must show both as current next to the unchanged defaults. No picture is rendered for
// this.
TEST(FxhostCli, InfoShowsTextsRangesDefaultsAndCurrentValues) {
    RunResult r = runTool({"info", "testfadefx", "--plugins", testPlugins, "--set",
                           "order=reversed", "--set", "0x209=7", "--long"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* expect[] = {
        "$Id: testfade.c,v 1.0",
        "version: none\n",
        "manifest: none\n",
        "inputs:  2",
        "flags:   OPE_INFO0 0, OPE_INFO1 0, OPE_INFO13 1",
        "order: \"Order\" (label 0x227), choice list, style 0",
        "0  Normal           (0x228)  default\n",
        "1  Reversed         (0x229)  current\n",
        "columns: \"Columns\" (label 0x209, \"Pieces across\" 0x20A), integer 2 to 20, "
        "default 2, current 7",
    };
    // The pieces are searched one by one, so their order and the lines between them are free, but
    // the padding inside a piece must match exactly.
    for (const char* e : expect) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
    // The descriptor's own words only under --long.
    r = runTool({"info", "testfadefx", "--plugins", testPlugins});
    ASSERT_EQ(r.status, 0) << r.err;
    // The newline straight after "choice list" shows that the line ends there, without the ",
    // style 0" that --long adds.
    EXPECT_NE(r.out.find("choice list\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("style"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("OPE_INFO"), std::string::npos) << r.out;

    // list: one line each, name, description and parameters; --long adds
    // the identification string and the notes.
    r = runTool({"list", "--plugins", testPlugins});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so this also requires testfadefx to be the only plug-in listed
    // from the test folder.
    EXPECT_EQ(r.out, "testfadefx   a transition (no description known) (order, columns)\n");
    r = runTool({"list", "--plugins", testPlugins, "--long"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The identification string stands on a line of its own, indented to line up under the
    // description.
    EXPECT_NE(r.out.find("\n             $Id: testfade.c"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("version: none; manifest: none"), std::string::npos) << r.out;
}

// list --json and info --json carry the same facts; names with quotes
// and backslashes come out escaped.
TEST(FxhostCli, JsonForScripts) {
    // Both characters that JSON strings must escape occur in the folder's name, and the folder's
    // name is part of the path the program reports.
    std::string dir = scratchDir() + "/odd\"name\\x";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // The plug-in is copied into that folder, since the name of the original folder would not test
    // the escaping.
    writeBytes(dir + "/testfadefx.so", readBytes(testPlugins + "/testfadefx.so"));
    RunResult list = runTool({"list", "--json", "--plugins", dir});
    ASSERT_EQ(list.status, 0) << list.err;
    // Only info is given a setting. The facts shared with list therefore leave out the current
    // value of columns, which is 5 here and the default in the list.
    RunResult info = runTool({"info", "testfadefx", "--json", "--plugins", dir, "--set",
                              "columns=5"});
    ASSERT_EQ(info.status, 0) << info.err;
    // Labels are decimal because JSON has no hexadecimal numbers: 0x227 is 551. A missing version
    // or manifest is null and not the word "none" of the text form.
    const char* facts[] = {
        "\"name\": \"testfadefx\"",
        "odd\\\"name\\\\x/testfadefx.so\"",
        "\"inputs\": 2",
        "\"id\": \"$Id: testfade.c,v 1.0",
        "\"version\": null, \"manifest\": null",
        "{\"name\": \"order\", \"text\": \"Order\", \"label\": 551, \"type\": \"choice\", "
        "\"choices\": [\"Normal\", \"Reversed\"], \"default\": 0, \"current\": 0}",
        "\"minimum\": 2, \"maximum\": 20",
    };
    for (const char* f : facts) {
        EXPECT_NE(list.out.find(f), std::string::npos) << f << "\n" << list.out;
        EXPECT_NE(info.out.find(f), std::string::npos) << f << "\n" << info.out;
    }
    // list gives an array even for a single plug-in, so a script can read one and many in the same
    // way.
    EXPECT_EQ(list.out.compare(0, 3, "[\n "), 0) << list.out;
    EXPECT_EQ(list.out.substr(list.out.size() - 3), "\n]\n") << list.out;
    // The closing brace ties the two numbers to the end of one parameter's object: the setting
    // changes current and leaves default at 2.
    EXPECT_NE(info.out.find("\"default\": 2, \"current\": 5}"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("OPE_INFO"), std::string::npos) << info.out;
    // With --long the descriptor's own fields appear in the JSON as well, as they do in the text
    // form.
    info = runTool({"info", "testfadefx", "--json", "--long", "--plugins", dir});
    EXPECT_NE(info.out.find("\"style\": 0"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"OPE_INFO13\": 1"), std::string::npos) << info.out;
}

// Two ways to name the folders are tried with the same value, and then against each other to see
// which one counts.
TEST(FxhostCli, PluginFoldersComeFromOptionOrPathSetting) {
    std::string dir = scratchDir();
    // A list separated by colons whose first folder does not exist. The search has to go on to the
    // second instead of failing.
    std::string path = dir + "/nowhere:" + testPlugins;
    RunResult r = runTool({"info", "testfadefx", "--plugins", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The report names the file that was found, which shows which folder of the list supplied it.
    EXPECT_NE(r.out.find(testPlugins + "/testfadefx.so"), std::string::npos) << r.out;
    std::string out = dir + "/list.txt";
    // The variable is set in front of the command in a shell line, so it applies to this run only
    // and does not reach the tests after it.
    int st = runShell("FXHOST_PLUGINS='" + path + "' '" + FXHOST_BIN + "' list >'" + out +
                      "' 2>/dev/null");
    EXPECT_EQ(st, 0);
    EXPECT_NE(readBytes(out).find("testfadefx   a transition"), std::string::npos)
        << readBytes(out);
    // The option wins over the setting.
    st = runShell("FXHOST_PLUGINS='" + testPlugins + "' '" + FXHOST_BIN + "' list --plugins '" +
                  dir + "' >/dev/null 2>&1");
    // The setting points to a folder with a plug-in and the option to one without. Status 1
    // therefore shows that the option replaced the setting; had the two been joined, testfadefx
    // would have been listed with status 0.
    EXPECT_EQ(st, 1);
}

// Follows one pair of stills through the outputs the program offers: a Y4M clip, pictures numbered
// by a pattern, pictures numbered by default, and a single picture.
TEST(FxhostCli, RendersStillsToY4mAndPngThroughTheTestPlugin) {
    std::string dir = scratchDir();
    // 40 wide is padded to 48 for the plug-in; only 40 come out.
    std::string a = makePng(dir, "a.png", 40, 24, 0, 0, 0, true);
    std::string b = makePng(dir, "b.png", 40, 24, 255, 255, 255);
    std::string out = dir + "/fade.y4m";
    RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from", a, "--to",
                           b, "--frames", "5", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress or notes when standard error is a file";
    Y4mInfo info;
    std::vector<Planar> frames = readClip(out, &info);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 24);
    Planar pa, pb;
    // The same stills are read with the host's own reader, so the comparison below is made between
    // planes after the same conversion from RGB. r.err merely serves as the place for an error
    // text.
    ASSERT_TRUE(pngReadPlanar(a, &pa, &r.err));
    ASSERT_TRUE(pngReadPlanar(b, &pb, &r.err));
    // Position 0 is A, position N - 1 is B; in between the fade grows.
    EXPECT_EQ(frames[0].y, pa.y);
    EXPECT_EQ(frames[4].y, pb.y);
    // Pixel 0 is black in A and white in B, so its luma must rise strictly over the five
    // positions. Equal neighbours would mean that a position was repeated.
    for (int k = 1; k < 5; k++) EXPECT_GT(frames[k].y[0], frames[k - 1].y[0]) << k;

    // Reversed order by label number, PNG pictures by pattern.
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from", a, "--to", b,
                 "--frames", "3", "--set", "0x227=1", "-o", dir + "/pic-%03d.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Numbering starts at 0, so three pictures are 000 to 002.
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(fileExists(dir + "/pic-00" + std::to_string(k) + ".png")) << k;
    std::vector<uint8_t> rgb;
    int w, h;
    // The picture is read back as packed RGB, so rgb[0] is the red value of the top left pixel.
    // There A is 0 and B is 255, which tells the two orders apart.
    ASSERT_TRUE(pngRead(dir + "/pic-000.png", &rgb, &w, &h, &r.err));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 24);
    EXPECT_EQ(rgb[0], 255);  // reversed: starts from B, white

    // A plain .png name gets numbered; a single picture keeps its name.
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "2", "-o",
                 dir + "/plain.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The number has four digits and goes before the ending. Without --from and --to the program
    // uses its built-in pictures.
    EXPECT_TRUE(fileExists(dir + "/plain-0000.png"));
    EXPECT_TRUE(fileExists(dir + "/plain-0001.png"));
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "1", "-o",
                 dir + "/one.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(dir + "/one.png"));
}

// Gives each frame of a clip its own constant luma, so that the output shows which input frame was
// used for each position. It also covers the header fields, the standard streams and a clip that
// ends too early.
TEST(FxhostCli, ClipsFeedPositionsAndRepeatTheirLastPicture) {
    std::string dir = scratchDir();
    // Three frames of constant luma 50, 100, 150 in 4:2:0.
    std::string clip = "YUV4MPEG2 W20 H6 F24:1 It A10:11 C420mpeg2\n";
    for (int f = 0; f < 3; f++) {
        // In 4:2:0 a picture of 20 by 6 has 120 luma bytes and two chroma planes of 10 by 3,
        // together 60. The chroma value 0x80 is neutral grey.
        clip += "FRAME\n" + std::string(120, (char)(50 + 50 * f)) + std::string(60, '\x80');
    }
    std::string in = dir + "/in.y4m";
    writeBytes(in, clip);
    // The same clip as A and B: the fade of a picture with itself is the
    // picture, so output k shows which frame fed position k.
    std::string out = dir + "/out.y4m";
    RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from", in,
                           "--to", in, "--frames", "6", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    Y4mInfo info;
    std::vector<Planar> frames = readClip(out, &info);
    ASSERT_EQ(frames.size(), 6u);
    // Positions 0 to 2 take the three frames in turn, and positions 3 to 5 have none of their own
    // left and repeat the last.
    int expect[] = {50, 100, 150, 150, 150, 150};
    // Luma is constant within a frame, so one pixel stands for the whole picture.
    for (int k = 0; k < 6; k++) EXPECT_EQ(frames[k].y[7], expect[k]) << k;
    // Interlacing, pixel aspect and rate come out as they stood in the input's header.
    EXPECT_EQ(info.interlace, "t");
    EXPECT_EQ(info.aspect, "10:11");
    EXPECT_EQ(info.rate, "24:1");

    // Standard input in and standard output out.
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from", "-", "--to", in,
                 "--frames", "2", "-o", "-"},
                in);
    ASSERT_EQ(r.status, 0) << r.err;
    // The output is 4:2:2 whatever the input was, so C420mpeg2 has become C422 while the other
    // fields are kept.
    std::string header = "YUV4MPEG2 W20 H6 F24:1 It A10:11 C422 XCOLORRANGE=LIMITED\n";
    EXPECT_EQ(r.out.compare(0, header.size() + 5, header + "FRAME"), 0) << r.out.substr(0, 70);
    // Each frame is 6 bytes of "FRAME\n", 120 of luma and twice 10 by 6 = 60 of chroma. The exact
    // total shows that no message found its way into the stream on standard output.
    EXPECT_EQ(r.out.size(), header.size() + 2 * (6 + 120 + 120));

    // A clip cut short inside a frame is an error, and leaves no output.
    writeBytes(in, clip.substr(0, clip.size() - 10));
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from", in, "--to", in,
                 "--frames", "6", "-o", dir + "/cut.y4m"});
    expectOneLineError(r, "cut clip");
    EXPECT_NE(r.err.find("frame 2: truncated"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir + "/cut.y4m"));
    std::vector<std::string> left = listDir(dir);
    // out.y4m is the clip of the first render; the failed one must add nothing beside it.
    EXPECT_EQ(left, (std::vector<std::string>{"in.y4m", "out.y4m"}));
}

// B is smaller than A and has another aspect ratio, 17 to 9 against 48 to 32, so scaling it has to
// stretch it differently in each direction.
TEST(FxhostCli, FitScalesBToA) {
    std::string dir = scratchDir();
    std::string a = makePng(dir, "a.png", 48, 32, 0, 0, 0);
    std::string b = makePng(dir, "b.png", 17, 9, 255, 255, 255);
    std::string out = dir + "/fit.y4m";
    RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from", a, "--to",
                           b, "--fit", "--frames", "2", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Planar> frames = readClip(out);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].width, 48);
    // Of two pictures the last is B alone. White is luma 235 in studio range, and every pixel must
    // have it, so bars at the edges or a blend with the black A would show.
    for (uint8_t v : frames[1].y) ASSERT_EQ(v, 235);
}

// Checks the sheet's layout by its size, and the order of the pictures by comparing the mean
// colour of the first and last cell with the two built-in pictures.
TEST(FxhostCli, SheetIsAPngGrid) {
    std::string dir = scratchDir();
    std::string out = dir + "/sheet.png";
    RunResult r = runTool({"sheet", "testfadefx", "--plugins", testPlugins, "--frames", "9",
                           "--count", "6", "--columns", "3", "--thumb", "120", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> rgb;
    int w, h;
    ASSERT_TRUE(pngRead(out, &rgb, &w, &h, &r.err)) << r.err;
    // Three 120-wide thumbnails with 12-pixel gaps (wider when the title
    // needs it); two rows of 96 + 22 + 12 under a 40-pixel title band.
    EXPECT_GE(w, 12 + 3 * 132);
    // 40 + 2 * 130 = 300. The height is exact because a long title can only make the sheet wider.
    ASSERT_EQ(h, 40 + 2 * (96 + 22 + 12));
    // The first thumbnail shows A (position 0 of a fade), the last B.
    auto mean = [&](int x0, int y0) {
        // Sums the red bytes of one 120 by 96 thumbnail whose top left corner is at x0, y0, and
        // divides by its pixels.
        long s = 0;
        for (int y = y0; y < y0 + 96; y++)
            for (int x = x0; x < x0 + 120; x++)
                s += rgb[3 * ((size_t)y * w + x)];
        return s / (96 * 120);
    };
    Planar a, b;
    std::vector<uint8_t> ra, rb;
    builtinPicture(0, &a);
    builtinPicture(1, &b);
    planarToRgb(a, &ra);
    planarToRgb(b, &rb);
    // Mean red: A is warm, B cool.
    long ma = 0, mb = 0;
    // A step of 3 from index 0 visits the red byte of each pixel. Both pictures are indexed
    // together, so they must have the same size.
    for (size_t k = 0; k < ra.size(); k += 3) ma += ra[k], mb += rb[k];
    ma /= (long)ra.size() / 3;
    mb /= (long)rb.size() / 3;
    // The comparison below tells A from B only if their means lie well apart. If the built-in
    // pictures changed and became alike, this stops the test instead of letting it pass for
    // nothing.
    ASSERT_GT(labs(ma - mb), 40);
    EXPECT_NEAR(mean(12, 40), ma, 2);
    // The sixth picture is in the third column and second row: x = 12 + 2 * 132 = 276 and y = 40 +
    // 130 = 170. The tolerance of 2 allows for scaling and rounding.
    EXPECT_NEAR(mean(12 + 2 * 132, 40 + 130), mb, 2);
}

// Small pictures are enlarged by a whole factor to at least 160 pixels,
// each source pixel a sharp block, and long captions widen the cells
// instead of running into their neighbours.
TEST(FxhostCli, SheetEnlargesSmallPicturesAndKeepsCaptionsApart) {
    // Ten is the smallest whole factor that takes 17 pixels to 160 or more, since 9 * 17 = 153 and
    // 10 * 17 = 170. The expected width is the same for a thumb of 240 and of 16, and at height
    // 1500 the factor is 1.
    struct Case {
        int height;  // of a 17-wide picture
        int length;
        int thumb;
        int cell;    // expected thumbnail width
    } cases[] = {
        {9, 25, 240, 170}, {9, 100000, 240, 170}, {9, 100000, 16, 170},
        // Too tall to enlarge within the sheet's limits: the captions set the cells apart.
        {1500, 100000, 240, 17},
    };
    for (const Case& c : cases) {
        Planar p;
        planarResize(&p, 17, c.height);
        // Luma runs from 16 to 215 and repeats after 200 pixels, which is no multiple of the width
        // 17. Neighbouring pixels and rows thus differ, and a block shifted by one pixel is
        // noticed.
        for (int k = 0; k < 17 * c.height; k++) p.y[k] = (uint8_t)(16 + k % 200);
        std::fill(p.cb.begin(), p.cb.end(), 128);
        std::fill(p.cr.begin(), p.cr.end(), 128);
        HostPicture pic;
        planarToPicture(p, &pic);
        std::vector<uint8_t> ref;
        // The reference is made with the host's conversion to RGB, so the comparison below is
        // about the placing of pixels and not about colour.
        pictureToRgb(pic, &ref);
        // Five pictures in three columns make two rows, which the height and the loops below take
        // for granted.
        std::vector<int> at = sheetPositions(c.length, 5);
        std::vector<HostPicture> pics(at.size());
        for (HostPicture& q : pics) pictureCopy(pic, &q);
        std::vector<uint8_t> rgb;
        int w, h;
        // These values repeat the layout of sheetCompose, as does the caption height of 22 used
        // below, and have to change together with it.
        const int columns = 3, gap = 12, top = 40;
        sheetCompose(pics, at, c.length, columns, c.thumb, "t", &rgb, &w, &h);
        // The sheet's width is one gap plus a cell and a gap for each column, and this solves for
        // the cell: a width of 558 gives (558 - 12) / 3 - 12 = 170.
        int cell = (w - gap) / columns - gap;
        int th = c.height * c.cell / 17;
        // The cell may be wider than the thumbnail, because positions up to 100000 have long
        // captions. The thumbnail itself keeps its size and starts at the left edge of the cell.
        ASSERT_GE(cell, c.cell) << c.height << " " << c.length;
        ASSERT_EQ(h, top + 2 * (th + 22 + gap)) << c.height << " " << c.length;
        // The first thumbnail: each picture pixel a block of the same colour.
        int f = c.cell / 17;
        // Dividing by the factor leads from a sheet pixel back to its source: with f = 10 the
        // thumbnail pixel at 25, 13 must have the colour of source pixel 2, 1. Any smoothing
        // between blocks would fail here.
        for (int y = 0; y < th; y++)
            for (int x = 0; x < c.cell; x++)
                for (int ch = 0; ch < 3; ch++)
                    ASSERT_EQ(rgb[3 * ((size_t)(top + y) * w + gap + x) + ch],
                              ref[3 * ((size_t)(y / f) * 17 + x / f) + ch])
                        << c.length << " at " << x << "," << y;
        // No caption ink in the gaps between cells.
        for (int row = 0; row < 2; row++)
            for (int y = top + row * (th + 22 + gap) + th; y < top + (row + 1) * (th + 22 + gap);
                 y++)
                for (int col = 0; col <= columns; col++)
                    for (int x = col * (cell + gap); x < col * (cell + gap) + gap && x < w; x++)
                        ASSERT_EQ(rgb[3 * ((size_t)y * w + x)], 40)
                            << c.length << ": caption ink at " << x << "," << y;
    }
}

// Y4M that ffmpeg writes is read, and ours is decoded by ffmpeg.
TEST(FxhostCli, ExchangesY4mWithFfmpeg) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    // The three chroma layouts and a format without chroma.
    const char* formats[] = {"yuv420p", "yuv422p", "yuv444p", "gray"};
    for (const char* fmt : formats) {
        std::string in = dir + "/ff-" + fmt + ".y4m";
        std::string cmd = "ffmpeg -v error -f lavfi -i testsrc=size=70x40:rate=25 -frames:v 3 "
                          "-pix_fmt " + std::string(fmt) + " -strict -1 -y '" + in + "'";
        ASSERT_EQ(runShell(cmd), 0) << cmd;
        std::string out = dir + "/out-" + fmt + ".y4m";
        // The clip has three frames for four positions, so its last frame is used twice. Using it
        // for both A and B keeps the fade from changing it.
        RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from", in,
                               "--to", in, "--frames", "4", "-o", out});
        ASSERT_EQ(r.status, 0) << fmt << ": " << r.err;
        // framemd5 makes ffmpeg decode the whole file and print one line for each frame. Its error
        // messages are sent into the same text and so appear when the test fails.
        std::string probe = "ffmpeg -v error -i '" + out + "' -f framemd5 - 2>&1";
        FILE* p = popen(probe.c_str(), "r");
        ASSERT_TRUE(p);
        std::string text;
        char buf[512];
        while (fgets(buf, sizeof buf, p)) text += buf;
        EXPECT_EQ(pclose(p), 0) << text;
        size_t lines = 0;
        // The first search finds the first frame's line, which begins with the stream number 0.
        // Later searches ask for a newline in front, because "0," also occurs in the middle of a
        // line.
        for (size_t k = text.find("0,"); k != std::string::npos; k = text.find("\n0,", k + 1))
            lines++;
        EXPECT_EQ(lines, 4u) << fmt << ":\n" << text;
        // Luma survives the trip: the luma plane of ffmpeg's decode of our
        // first frame equals that of the source's, each in its own pixel
        // format so that ffmpeg converts nothing. ffmpeg's grey is full
        // range, which the reader brings into studio range.
        std::string a = dir + "/a.raw", b = dir + "/b.raw";
        ASSERT_EQ(runShell("ffmpeg -v error -i '" + in + "' -frames:v 1 -f rawvideo -y '" + a +
                           "'"), 0);
        ASSERT_EQ(runShell("ffmpeg -v error -i '" + out + "' -frames:v 1 -f rawvideo -y '" + b +
                           "'"), 0);
        // Raw video stores the whole luma plane first, so the first 70 * 40 = 2800 bytes are luma
        // in each of the formats.
        std::string src = readBytes(a).substr(0, 70 * 40);
        // Full range is mapped to studio range and rounded to the nearest value: 0 gives 16, 128
        // gives 126 and 255 gives 235. The reader's rounding must agree to the last bit, as the
        // planes are compared for equality.
        if (std::string(fmt) == "gray")
            for (char& c : src) c = (char)(16 + ((uint8_t)c * 219 + 127) / 255);
        EXPECT_EQ(src, readBytes(b).substr(0, 70 * 40)) << fmt;
    }
    // Piped straight into ffmpeg from standard output.
    std::string cmd = std::string("'") + FXHOST_BIN + "' render testfadefx --plugins '" +
                      testPlugins + "' --frames 3 -o - | ffmpeg -v error -i - -f null -";
    // The status of a pipeline is that of its last command, so this checks that ffmpeg accepted
    // the stream.
    EXPECT_EQ(runShell(cmd), 0) << cmd;
}

// Every real plug-in that is built renders the built-in pictures and a
// sheet; the result differs between the ends of the transition.
TEST(FxhostCli, RendersThroughTheRealPlugins) {
    std::vector<std::string> built = builtPlugins();
    // With nothing built the loops below would pass without testing anything, so the test reports
    // itself as skipped.
    if (built.empty()) {
        GTEST_SKIP() << "no plug-in is built yet";
    }
    std::string dir = scratchDir();
    for (const std::string& p : built) {
        std::string out = dir + "/" + p + ".y4m";
        RunResult r = runTool({"render", p, "--plugins", FXHOST_PLUGINS, "--frames", "4", "-o",
                               out});
        ASSERT_EQ(r.status, 0) << p << ": " << r.err;
        std::vector<Planar> frames = readClip(out);
        ASSERT_EQ(frames.size(), 4u) << p;
        // No input is named, so this is the width of the built-in pictures.
        EXPECT_EQ(frames[0].width, 720);
        // The first and last frame of a transition must differ, which also catches a plug-in that
        // hands back the same picture at each position.
        EXPECT_NE(frames[0].y, frames[3].y) << p << ": the transition does not move";
        r = runTool({"info", p, "--plugins", FXHOST_PLUGINS});
        EXPECT_EQ(r.status, 0) << p << ": " << r.err;
        EXPECT_NE(r.out.find("$Id: "), std::string::npos) << r.out;
    }
    // Every real plug-in has its own description in the list.
    RunResult r = runTool({"list", "--plugins", FXHOST_PLUGINS});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& p : built) {
        size_t at = r.out.find(p + " ");
        ASSERT_NE(at, std::string::npos) << p << "\n" << r.out;
        // Cuts out the plug-in's own line, so that a missing description elsewhere in the list is
        // not held against it.
        std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_EQ(line.find("no description"), std::string::npos) << line;
    }
    r = runTool({"demo", "--plugins", FXHOST_PLUGINS, "--frames", "3", "--count", "3", "-o",
                 dir + "/demo"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& p : built) {
        EXPECT_TRUE(fileExists(dir + "/demo/" + p + ".png")) << p;
        EXPECT_TRUE(fileExists(dir + "/demo/" + p + ".y4m")) << p;
    }
    // With fewer than ten plug-ins built, demo must mention the missing ones, while its status
    // stays 0 because it had something to show.
    if (built.size() < 10) {
        EXPECT_NE(r.err.find("not built"), std::string::npos) << r.err;
    }
}

// The host's texts for each real plug-in's parameters, and every setting
// reaching the plug-in: a changed value changes the rendered clip.
TEST(FxhostCli, RealPluginsShowHostTextsAndTakeSettings) {
    // Each setting is tried alone against the defaults, so a row lists only values that differ
    // from them. Between them the rows use a choice by number, by its text in lower case, with a
    // hyphen in place of the space, and a parameter by its label number. A plug-in without
    // parameters has an empty list and is only described and rendered once.
    struct Case {
        const char* plugin;
        std::vector<std::string> info;
        std::vector<std::string> sets;  // each changes the picture
    } cases[] = {
        {"megazoomfx",
         {"direction: \"Direction\" (label 0x79), choice list, style 0",
          "0  Backwards        (0x7A)  default  current", "1  Forwards         (0x7B)"},
         {"direction=forwards"}},
        {"xtcfx",
         {"curve: \"Threshold curve\" (label 0xA1)", "0  Rise and fall    (0xA2)",
          "1  Hold then fall   (0xA3)", "2  Rise then hold   (0xA4)"},
         {"curve=1", "curve=rise then hold"}},
        {"flyonfx",
         {"direction: \"Direction\" (label 0x83), choice list, style 1",
          "0  Up and right     (0x2)", "3  Up and left      (0x8)",
          "mode: \"Mode\" (label 0x84), choice list, style 0", "1  Fly off          (0x86)"},
         {"direction=3", "mode=fly-off", "0x84=1"}},
        {"strangefx",
         {"inputs:  1", "direction: \"Direction\" (label 0x8D), choice list, style 1",
          "0  Bottom up        (0x1)", "1  Left to right    (0x3)", "2  Top down         (0x5)",
          "3  Right to left    (0x7)"},
         {"direction=top down", "direction=1"}},
        {"dreamlandfx",
         {"order: \"Order\" (label 0x227)", "0  Normal           (0x228)",
          "1  Reversed         (0x229)"},
         {"order=reversed"}},
        {"puzzlefx",
         {"columns: \"Columns\" (label 0x209, \"Pieces across\" 0x20A), integer 2 to 20, "
          "default 2",
          "rows: \"Rows\" (label 0x20B, \"Pieces down\" 0x20C), integer 2 to 20, default 2"},
         {"columns=9", "rows=20"}},
        {"crosszoomfx", {"parameters: none"}, {}},
    };
    std::string dir = scratchDir();
    int tried = 0;
    for (const Case& c : cases) {
        // Plug-ins that are not built are passed over, and tried counts the rest so that a run
        // without any can be reported as skipped.
        if (!fileExists(std::string(FXHOST_PLUGINS) + "/" + c.plugin + ".so")) continue;
        tried++;
        // The expected lines contain style numbers, which info prints only with --long.
        RunResult r = runTool({"info", c.plugin, "--plugins", FXHOST_PLUGINS, "--long"});
        ASSERT_EQ(r.status, 0) << c.plugin << ": " << r.err;
        for (const std::string& e : c.info)
            EXPECT_NE(r.out.find(e), std::string::npos) << c.plugin << ": " << e << "\n" << r.out;
        // Small pictures keep this quick.
        std::string a = makePng(dir, "a.png", 64, 48, 0, 0, 0, true);
        // B is one flat colour, while A changes along both axes, so movement in another direction
        // leaves different pixels.
        std::string b = makePng(dir, "b.png", 64, 48, 250, 250, 40);
        std::string base = dir + "/base.y4m";
        // The list ends with -o on purpose: each run must append its output name first and any
        // further options after it.
        std::vector<std::string> args = {"render", c.plugin, "--plugins", FXHOST_PLUGINS,
                                         "--from", a, "--to", b, "--frames", "6", "-o"};
        std::vector<std::string> run = args;
        // The names base.y4m and set.y4m are used again for each plug-in and setting, so the runs
        // need -y to replace the earlier file.
        run.insert(run.end(), {base, "-y"});
        r = runTool(run);
        ASSERT_EQ(r.status, 0) << c.plugin << ": " << r.err;
        std::string reference = readBytes(base);
        for (const std::string& set : c.sets) {
            std::string out = dir + "/set.y4m";
            run = args;
            run.insert(run.end(), {out, "--set", set, "-y"});
            r = runTool(run);
            ASSERT_EQ(r.status, 0) << c.plugin << " " << set << ": " << r.err;
            // Inputs, size and length are the same in both runs, so a difference between the files
            // comes from the setting. This relies on a plug-in giving the same bytes each time it
            // is run with the same settings.
            EXPECT_NE(readBytes(out), reference) << c.plugin << " " << set << " changed nothing";
        }
    }
    if (tried == 0) {
        GTEST_SKIP() << "no plug-in is built yet";
    }
}

}  // namespace
