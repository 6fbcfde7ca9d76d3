// The pieces of a sequence that need no media: the JSON reader, edit
// lists, the timeline's figures, the audio graph's sample counts and the
// MLT document's tracks.
#include <gtest/gtest.h>
#include <stdio.h>

#include <regex>
#include <string>
#include <vector>

#include "host/kit/editlist.h"
#include "host/kit/json.h"
#include "catalog/markup.h"
#include "host/kit/mltxml.h"
#include "host/kit/programme.h"

namespace {

// The input gives "b" before "a", and members are read back by index, so a reader that sorted its
// keys would fail here. Whitespace around and between the tokens has to be skipped without
// upsetting the line and column counts.
TEST(Json, ReadsEveryKindAndKeepsOrder) {
    JsonValue v;
    std::string error;
    ASSERT_TRUE(jsonParse(" {\"b\": [1, -2.5e1, true, false, null],\n \"a\": \"x\\\"\\\\\\/\\b\\f"
                          "\\n\\r\\t\\u00e9\\ud83d\\ude00\", \"o\": {}} ",
                          &v, &error))
        << error;
    ASSERT_EQ(v.kind, JsonValue::OBJECT);
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].first, "b");
    const JsonValue& b = v.members[0].second;
    ASSERT_EQ(b.items.size(), 5u);
    EXPECT_EQ(b.items[1].number, -25);
    // A number keeps its spelling beside its value: -2.5e1 is -25 as a double but still "-2.5e1"
    // as text.
    EXPECT_EQ(b.items[1].text, "-2.5e1");
    EXPECT_TRUE(b.items[2].boolean);
    EXPECT_EQ(b.items[4].kind, JsonValue::NUL);
    EXPECT_EQ(jsonMember(v, "a")->text, "x\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
    // Places count from 1 and belong to the value, not to its key. The second line starts with a
    // space, then "a" in quotes, a colon and a space, so the value's opening quote is at column 7.
    EXPECT_EQ(jsonMember(v, "a")->line, 2);
    EXPECT_EQ(jsonMember(v, "a")->column, 7);
}

// Each case pins the exact message and the place where reading stopped. In "[01]" the 0 is already
// a whole number, so the complaint is about the 1 at column 3. A lone surrogate is reported at
// column 8, after the whole escape, because what follows it decides whether it is half of a pair.
TEST(Json, RefusesWhatIsNotStrictJsonWithLineAndColumn) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "1:1: unexpected end of the document"},
        {"{\"a\": 1,}", "1:9: expected a key in quotes"},
        {"[1, 2,]", "1:7: unexpected ']'"},
        {"{\"a\": 1, \"a\": 2}", "1:10: duplicate key \"a\""},
        {"{\"a\" 1}", "1:6: expected ':'"},
        {"[01]", "1:3: expected ',' or ']'"},
        {"[1.]", "1:4: bad number"},
        {"[-]", "1:3: bad number"},
        {"\"abc", "1:5: unterminated string"},
        {"\"a\tb\"", "1:3: control character in a string"},
        {"\"\\x\"", "1:3: bad escape in a string"},
        {"\"\\u12g4\"", "1:6: bad \\u escape"},
        {"\"\\ud800\"", "1:8: lone surrogate in \\u escape"},
        {"\"\\udc00\"", "1:8: lone surrogate in \\u escape"},
        {"[true, nul]", "1:8: unexpected text"},
        {"{} {}", "1:4: text after the document"},
        {"// no\n{}", "1:1: unexpected '/'"},
        {"{\n  \"a\": [1,\n   2\n  }", "4:3: expected ',' or ']'"},
    };
    for (const auto& c : cases) {
        JsonValue v;
        std::string error;
        EXPECT_FALSE(jsonParse(c.text, &v, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // 300 opening brackets and no closing one: the depth limit has to trip before the reader
    // reaches the end of the text, or the error would be the one for an unexpected end. The limit
    // itself is not pinned, so the test searches for the words and leaves the column open.
    std::string deep(300, '[');
    JsonValue v;
    std::string error;
    EXPECT_FALSE(jsonParse(deep, &v, &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

// The example of docs/fxhost.md, with paths taken from the list's folder.
const char fullExample[] = R"({
  "transition": "wavesfx",
  "duration": 1,
  "curve": "qsin",
  "still": 4,
  "audio": "music.mp3",
  "audio_mix": false,
  "items": [
    {"clip": "intro.mp4", "in": 1.5, "out": "200f",
     "cut": {"transition": "puzzlefx", "duration": "12f", "set": {"columns": 6, "rows": 4}}},
    {"still": "photo.jpg", "duration": "2.5",
     "cut": {"transition": "cut"}},
    {"clip": "/abs/outro.mkv", "cut": {"curve": "tri"}},
    {"clip": "end.mov"}
  ]
})";

// Follows each level of the list into its own fields: the defaults at the top, the items, and the
// cut held by the item before it. A change to the example has to be matched here, down to the line
// numbers.
TEST(EditList, ReadsTheFullExample) {
    EditList l;
    std::string error;
    ASSERT_TRUE(editListParse(fullExample, "edit.json", "/lists", &l, &error)) << error;
    ASSERT_EQ(l.items.size(), 4u);
    EXPECT_EQ(l.defaults.transition, "wavesfx");
    // Durations stay text at this stage, whether written as a bare number (1) or in quotes
    // ("2.5"), since turning them into frames needs a frame rate. editParseTime does that later
    // with the rate it is given.
    EXPECT_EQ(l.defaults.duration, "1");
    EXPECT_EQ(l.stillDuration, "4");
    EXPECT_EQ(l.audio, "/lists/music.mp3");
    // A relative path is joined to the list's folder, while the absolute path of item 3 below is
    // left as it is.
    EXPECT_EQ(l.items[0].source, "/lists/intro.mp4");
    EXPECT_EQ(l.items[0].in, "1.5");
    EXPECT_EQ(l.items[0].out, "200f");
    EXPECT_EQ(l.items[0].cut.transition, "puzzlefx");
    EXPECT_EQ(l.items[0].cut.duration, "12f");
    // Parameters are flattened to name=value strings in the order of the document, with the
    // number's own spelling.
    EXPECT_EQ(l.items[0].cut.sets, (std::vector<std::string>{"columns=6", "rows=4"}));
    EXPECT_TRUE(l.items[1].still);
    EXPECT_EQ(l.items[1].duration, "2.5");
    EXPECT_EQ(l.items[1].cut.transition, "cut");
    EXPECT_EQ(l.items[2].source, "/abs/outro.mkv");
    EXPECT_EQ(l.items[2].cut.curve, "tri");
    EXPECT_FALSE(l.items[3].hasCut);
    EXPECT_EQ(l.items[2].where, "edit.json:13:5");
}

// The column shows what is being blamed. An unknown key or a bad value is reported at the value
// (column 33 for "inn": 1), but something missing or misplaced is reported at the object that
// holds it, such as column 12 for an item with neither "clip" nor "still". Syntax errors from the
// JSON reader get the file name in front, in the same form.
TEST(EditList, RefusesUnknownKeysAndBadValuesByNameAndPlace) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"items\": [{\"clip\": \"a\", \"inn\": 1}]}",
         "e.json:1:33: unknown key \"inn\" in item 1 (a clip) (known: clip, in, out, cut)"},
        {"{\"items\": [{\"still\": \"a\", \"in\": 1}]}",
         "e.json:1:33: unknown key \"in\" in item 1 (a still) (known: still, duration, cut)"},
        {"{\"itmes\": []}", "e.json:1:11: unknown key \"itmes\" in the edit list (known: items, "
                            "transition, duration, set, curve, ease, still, audio, audio_mix)"},
        {"{\"items\": [{\"clip\": \"a\", \"cut\": {\"length\": 2}}, {\"clip\": \"b\"}]}",
         "e.json:1:44: unknown key \"length\" in item 1's \"cut\" (known: transition, duration, "
         "set, curve, ease)"},
        {"{\"items\": [{\"clip\": \"a\", \"still\": \"b\"}]}",
         "e.json:1:12: item 1 needs either \"clip\" or \"still\""},
        {"{\"items\": [{\"in\": 1}]}", "e.json:1:12: item 1 needs either \"clip\" or \"still\""},
        {"{\"items\": [{\"clip\": \"a\", \"in\": \"2s\"}]}",
         "e.json:1:32: \"in\" needs seconds (1.5), frames (\"40f\") or a timecode "
         "(\"00:00:04.5\"), got \"2s\""},
        {"{\"items\": [{\"clip\": \"a\", \"cut\": {\"ease\": \"wobble\"}}, {\"clip\": \"b\"}]}",
         "e.json:1:42: easing: unknown curve \"wobble\"; see fxhost sequence --help for the "
         "curves"},
        {"{\"items\": [{\"clip\": \"a\", \"in\": -1}]}",
         "e.json:1:32: \"in\" cannot be negative"},
        {"{\"items\": [{\"clip\": 3}]}", "e.json:1:21: \"clip\" needs a string, got number"},
        {"{\"items\": [{\"clip\": \"a\", \"cut\": {\"curve\": \"lin\"}}, {\"clip\": \"b\"}]}",
         "e.json:1:43: unknown curve \"lin\" (qsin: equal power, tri: linear, and ffmpeg's "
         "acrossfade curves)"},
        {"{\"items\": [{\"clip\": \"a\", \"cut\": {}}]}",
         "e.json:1:12: item 1 is the last; it has no cut after it"},
        {"{\"items\": []}", "e.json:1:11: \"items\" is empty"},
        {"{\"transition\": \"wavesfx\"}", "e.json:1:1: the edit list has no \"items\""},
        {"[]", "e.json:1:1: an edit list is an object with \"items\""},
        {"{\"items\": [{\"clip\": \"a\", \"cut\": {\"set\": {\"x\": [1]}}}, {\"clip\": \"b\"}]}",
         "e.json:1:47: parameter \"x\" needs a number or a choice's name"},
        {"{\"audio_mix\": 1, \"items\": [{\"clip\": \"a\"}]}",
         "e.json:1:15: \"audio_mix\" needs true or false"},
        {"{\"items\": [{\"clip\": \"a\"}]", "e.json:1:26: expected ',' or '}'"},
    };
    for (const auto& c : cases) {
        EditList l;
        std::string error;
        EXPECT_FALSE(editListParse(c.text, "e.json", "", &l, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Damaged lists (bytes dropped, changed or cut off) are read or refused
// with a place, never read out of bounds (the sanitized build checks).
TEST(EditList, DamagedListsAreRefusedWithAPlace) {
    // A fixed seed makes each run damage the lists in the same way, so a failure can be repeated.
    // The low bits of such a generator have very short periods (the lowest one just alternates),
    // and the shift drops them before the small remainders below are taken.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    // "e.json:LINE:COLUMN: what"
    auto placed = [](const std::string& e) {
        // sscanf does not count %n in its result, so it returns 2 even if the text after the
        // column does not match. That is why used starts at 0 and is tested: it is set once the
        // second colon has been matched. The size test then requires some message after the place.
        int line = 0, column = 0, used = 0;
        return sscanf(e.c_str(), "e.json:%d:%d: %n", &line, &column, &used) == 2 && used > 0 &&
               line > 0 && column > 0 && e.size() > (size_t)used;
    };
    const std::string text = fullExample;
    for (int k = 0; k < 3000; k++) {
        std::string t = text;
        // One to three edits, each made to the text the previous one left, so the size has to be
        // read afresh for every position.
        int edits = 1 + (int)(next() % 3);
        for (int e = 0; e < edits; e++) {
            size_t at = next() % t.size();
            switch (next() % 4) {
            case 0: t.erase(at, 1 + next() % 4); break;
            // The literal has 13 characters, so index 13 picks its terminating zero and puts a
            // zero byte into the text. The others are mostly JSON punctuation and pieces of
            // escapes and numbers, which reach more of the reader than random letters would.
            case 1: t[at] = "{}[]\":,\\ u0e-"[next() % 14]; break;
            case 2: t.resize(at); break;
            default: t.insert(at, 1, (char)(next() % 256)); break;
            }
            // Cutting at position 0 or erasing a very short text can leave nothing, and the next
            // edit would then take a remainder by zero.
            if (t.empty()) t = "{";
        }
        EditList l;
        std::string error;
        // Acceptance is not a failure, because some damage is harmless, such as a changed letter
        // in a file name. A refusal, however, must carry a usable place.
        if (!editListParse(t, "e.json", "", &l, &error)) {
            EXPECT_TRUE(placed(error)) << error << "\n" << t;
        }
    }
}

// Seconds are rounded to the nearest frame: 1.5 s at 25 frames a second is 37.5 and gives 38, and
// 0.5 s at 30000/1001 is 14.985 and gives 15. A timecode may leave out the hours, so 01:02 is 62 s
// or 1550 frames. Several refused texts (" 4", ".5", "nan", "inf") are ones strtod would take, so
// the parser has to check the form itself.
TEST(EditList, TimesAsSecondsOrFrames) {
    const struct {
        const char* text;
        long num, den;
        long frames;  // -1: refused
    } cases[] = {
        {"4", 25, 1, 100},        {"1.5", 25, 1, 38},   {"0.5", 30000, 1001, 15},
        {"100f", 25, 1, 100},     {"0f", 25, 1, 0},     {".5", 24, 1, -1},
        {"-1", 25, 1, -1},        {"1e", 25, 1, -1},    {"f", 25, 1, -1},
        {"-3f", 25, 1, -1},       {"", 25, 1, -1},      {"nan", 25, 1, -1},
        {" 4", 25, 1, -1},        {"4 f", 25, 1, -1},   {"inf", 25, 1, -1},
        {"00:00:01.5", 25, 1, 38}, {"01:02", 25, 1, 1550},
    };
    for (const auto& c : cases) {
        long f = -1;
        bool ok = editParseTime(c.text, c.num, c.den, &f);
        // The sign of the expected count doubles as the expected verdict, which leaves "0f" a
        // valid time of no frames.
        EXPECT_EQ(ok, c.frames >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(f, c.frames) << c.text;
        }
    }
}

// Builds a timeline that has not been computed yet: callers adjust rate, in or available first and
// then call timelineCompute. The numbers of items and cuts are not compared here, because one
// refusal case depends on a mismatch. The sources i1, i2 and so on show up in the expected
// messages.
Timeline makeTimeline(const std::vector<long>& lengths, const std::vector<long>& cuts) {
    Timeline t;
    for (size_t k = 0; k < lengths.size(); k++) {
        TimelineItem it;
        it.source = "i" + std::to_string(k + 1);
        it.length = lengths[k];
        t.items.push_back(it);
    }
    for (long d : cuts) {
        TimelineCut c;
        // A duration of 0 stands for a plain cut, so it gets the name "cut" instead of a
        // plug-in's.
        c.plugin = d ? "wavesfx" : "cut";
        c.duration = d;
        t.cuts.push_back(c);
    }
    return t;
}

// Each item starts where the one before it ends, less the overlap of the cut between them. For the
// six-item case the starts are 0, 75, 150, 212, 232 and 291, and the total is 450 - 59 = 391,
// which is also the last start plus its 100 frames.
TEST(Timeline, StartsAndTotalFollowTheFormula) {
    const struct {
        std::vector<long> lengths, cuts;
    } cases[] = {
        {{100}, {}},
        {{100, 50}, {25}},
        {{100, 50}, {0}},
        {{10, 10, 10}, {5, 5}},      // the middle item is all transition
        {{1, 1}, {1}},               // one frame each, one frame of transition
        {{100, 75, 75, 40, 60, 100}, {25, 0, 13, 20, 1}},
        {{100000, 100000, 100000}, {50000, 50000}},
    };
    for (const auto& c : cases) {
        Timeline t = makeTimeline(c.lengths, c.cuts);
        std::string error;
        ASSERT_TRUE(timelineCompute(&t, &error)) << error;
        long sumLengths = 0, sumCuts = 0;
        for (long l : c.lengths) sumLengths += l;
        for (long d : c.cuts) sumCuts += d;
        EXPECT_EQ(t.total, sumLengths - sumCuts);
        long start = 0;
        for (size_t k = 0; k < c.lengths.size(); k++) {
            EXPECT_EQ(t.start[k], start) << "item " << k + 1;
            // There is one cut fewer than there are items, so the last item must not look one up.
            if (k + 1 < c.lengths.size()) start += c.lengths[k] - c.cuts[k];
        }
    }
}

TEST(Timeline, RefusesItemsShorterThanTheirTransitions) {
    const struct {
        std::vector<long> lengths, cuts;
        long in, available;  // of item 2
        const char* error;
    } cases[] = {
        {{100, 40, 100}, {25, 25}, 0, -1,
         "item 2 (i2): 40 frames is shorter than the transitions that touch it (25 in + 25 out "
         "= 50 frames)"},
        {{20, 100}, {25}, 0, -1,
         "item 1 (i1): 20 frames is shorter than the transitions that touch it (0 in + 25 out = "
         "25 frames)"},
        {{100, 20}, {25}, 0, -1,
         "item 2 (i2): 20 frames is shorter than the transitions that touch it (25 in + 0 out = "
         "25 frames)"},
        {{100, 0}, {0}, 0, -1, "item 2 (i2): it lasts 0 frames; it needs at least one"},
        {{100, 50}, {10}, 20, 60,
         "item 2 (i2): in 20 frames + 50 frames runs past its end (60 frames)"},
        {{100, 50}, {10, 10}, 0, -1, "the sequence has 2 items but 2 cuts"},
    };
    for (const auto& c : cases) {
        Timeline t = makeTimeline(c.lengths, c.cuts);
        // Only the second item is given an in point and a source length, so every case needs at
        // least two items. With in 20 and 50 frames of length it would need 70 frames of a source
        // that has 60.
        t.items[1].in = c.in;
        t.items[1].available = c.available;
        std::string error;
        EXPECT_FALSE(timelineCompute(&t, &error));
        EXPECT_EQ(error, c.error);
    }
    // Exactly as long as its transitions, and exactly to its end: fine.
    Timeline t = makeTimeline({50, 50, 50}, {25, 25});
    // Both limits sit at equality: 25 in + 25 out = 50 frames of length, and in 10 + 50 = 60
    // frames available. A comparison that is off by one would refuse this.
    t.items[1].in = 10;
    t.items[1].available = 60;
    std::string error;
    EXPECT_TRUE(timelineCompute(&t, &error)) << error;
}

// The graph's pieces add up to the programme's samples exactly: each
// item's trimmed count less each cross-fade's overlap.
TEST(Timeline, AudioGraphCountsAddUpToTheProgramme) {
    // Rounding each length by itself would not add up. At 30000/1001 a frame is 1601.6 samples, so
    // the 7-frame case would give 4 x 11211 - (4805 + 1602 + 4805) = 33632, while its 21 frames
    // are 33634. The graph has to take its counts from rounded positions on the programme instead.
    const FrameRate rates[] = {{25, 1}, {30000, 1001}, {24000, 1001}, {60, 1}};
    const struct {
        std::vector<long> lengths, cuts;
    } cases[] = {
        {{100, 75, 75, 40, 60, 101}, {25, 0, 13, 20, 1}},
        {{7, 7, 7, 7}, {3, 1, 3}},
        {{1001, 1001}, {1001 - 500}},
    };
    // The trim pattern includes the asetpts that follows an item's trim. A bed's trim is followed
    // by afade, so it would not be counted as an item.
    std::regex trim("atrim=end_sample=([0-9]+),asetpts"), fade("acrossfade=ns=([0-9]+)");
    for (const FrameRate& r : rates) {
        for (const auto& c : cases) {
            Timeline t = makeTimeline(c.lengths, c.cuts);
            t.rate = r;
            std::string error;
            ASSERT_TRUE(timelineCompute(&t, &error)) << error;
            AudioPlan plan;
            // An input of -1 marks an item without sound. The first item of every case is one,
            // which is why silence can be expected in each graph below.
            for (size_t k = 0; k < c.lengths.size(); k++) plan.input.push_back(k % 3 ? (int)k : -1);
            std::string g = timelineAudioGraph(t, plan);
            int64_t sum = 0;
            for (std::sregex_iterator m(g.begin(), g.end(), trim), e; m != e; ++m)
                sum += std::stoll((*m)[1]);
            for (std::sregex_iterator m(g.begin(), g.end(), fade), e; m != e; ++m)
                sum -= std::stoll((*m)[1]);
            EXPECT_EQ(sum, timelineSample(t.total, r, 48000)) << r.num << "/" << r.den << " " << g;
            // A silent item is silence of its length; a plain cut concatenates.
            EXPECT_NE(g.find("anullsrc=r=48000"), std::string::npos);
            bool plainCut = false;
            for (long d : c.cuts) plainCut = plainCut || d == 0;
            // Checked in both directions: concat must appear when a cut has 0 frames and must be
            // absent when all of them overlap. Of the three cases, the first has such a cut.
            EXPECT_EQ(g.find("concat=n=2:v=0:a=1") != std::string::npos, plainCut);
            EXPECT_NE(g.find(":c1=qsin:c2=qsin"), std::string::npos);
            EXPECT_EQ(g.substr(g.size() - 6), "[aout]");
        }
    }
    // A bed: trimmed to the programme, faded over the last second, mixed.
    Timeline t = makeTimeline({100, 100}, {25});
    std::string error;
    ASSERT_TRUE(timelineCompute(&t, &error));
    AudioPlan plan;
    // The items read inputs 1 and 2 and the bed input 3. The programme is 100 + 100 - 25 = 175
    // frames, or 7 s at the default rate of 25, which makes 336000 samples; the fade of 48000 then
    // starts at 288000.
    plan.input = {1, 2};
    plan.bedInput = 3;
    plan.mix = true;
    std::string g = timelineAudioGraph(t, plan);
    EXPECT_NE(g.find("[3:a:0]"), std::string::npos) << g;
    EXPECT_NE(g.find("apad,atrim=end_sample=336000,afade=t=out:ss=288000:ns=48000[bed]"),
              std::string::npos)
        << g;
    EXPECT_NE(g.find("[bed]amix=inputs=2:duration=first:normalize=0[aout]"), std::string::npos);
    plan.mix = false;
    g = timelineAudioGraph(t, plan);
    EXPECT_EQ(g.find("[1:a:0]"), std::string::npos) << "the bed replaces the items' sound";
}

// A position is converted from its frame number in one step, not by adding up rounded frames: five
// frames are exactly 8008 samples, while five times 1602 would be 8010. The last case needs 64-bit
// arithmetic on the way, since 1000000 x 48000 does not fit in 32 bits.
TEST(Timeline, SampleBoundariesRoundOnce) {
    FrameRate ntsc{30000, 1001};
    EXPECT_EQ(timelineSample(0, ntsc, 48000), 0);
    EXPECT_EQ(timelineSample(1, ntsc, 48000), 1602);  // 1601.6
    EXPECT_EQ(timelineSample(5, ntsc, 48000), 8008);
    EXPECT_EQ(timelineSample(30000, ntsc, 48000), 48048000);
    FrameRate pal{25, 1};
    EXPECT_EQ(timelineSample(3, pal, 44100), 5292);
    EXPECT_EQ(timelineSample(1000000, pal, 48000), 1920000000);
}

// Items alternate between the two tracks, never overlap on one, and each
// transition spans its overlap from the outgoing item's track. A producer
// is cut to its item's in and out; its entry takes all of it.
TEST(MltXml, TracksAlternateAndTransitionsSpanTheOverlaps) {
    MltProgramme m;
    m.width = 320, m.height = 240;
    long starts[] = {0, 75, 120, 170};
    long lengths[] = {100, 70, 60, 50};
    for (int k = 0; k < 4; k++) {
        MltItem it;
        it.source = "/m/i" + std::to_string(k) + (k == 2 ? ".png" : ".y4m");
        it.still = k == 2;
        // Only the second item starts inside its source, which tells the two ranges apart: its
        // producer runs from 10 to 79, but its playlist entry counts from the producer's start and
        // runs from 0 to 69.
        it.in = k == 1 ? 10 : 0;
        it.length = lengths[k];
        it.start = starts[k];
        m.items.push_back(it);
    }
    MltCut c1{"fx.waves", 25, {{"amplitude", "3"}}}, c2{"", 0, {}}, c3{"fx.puzzle", 10, {}};
    m.cuts = {c1, c2, c3};
    std::string x = mltXml(m);
    // Out points are inclusive, so 100 frames end at 99. A blank fills the gap on its own track:
    // item 1 ends at 100 and item 3 starts at 120, which leaves 20.
    EXPECT_NE(x.find("<playlist id=\"track0\">\n    <entry producer=\"item1\" in=\"0\" out=\"99\"/>\n"
                     "    <blank length=\"20\"/>\n    <entry producer=\"item3\" in=\"0\" out=\"59\"/>"),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("<playlist id=\"track1\">\n    <blank length=\"75\"/>\n    <entry "
                     "producer=\"item2\" in=\"0\" out=\"69\"/>\n    <blank length=\"25\"/>\n"
                     "    <entry producer=\"item4\" in=\"0\" out=\"49\"/>"),
              std::string::npos)
        << x;
    // The transition starts with the incoming item, at 75, and lasts the cut's 25 frames, so it
    // ends at 99. The cut's own parameters follow as further properties after the two tracks.
    EXPECT_NE(x.find("<transition id=\"cut1\" in=\"75\" out=\"99\">\n      <property "
                     "name=\"mlt_service\">fx.waves</property>\n      <property "
                     "name=\"a_track\">0</property>\n      <property name=\"b_track\">1</property>\n"
                     "      <property name=\"amplitude\">3</property>"),
              std::string::npos)
        << x;
    EXPECT_EQ(x.find("id=\"cut2\""), std::string::npos) << "a plain cut has no transition";
    // Cuts are numbered by position, so the third keeps its number although the second wrote
    // nothing.
    EXPECT_NE(x.find("<transition id=\"cut3\" in=\"170\" out=\"179\">\n      <property "
                     "name=\"mlt_service\">fx.puzzle</property>\n      <property "
                     "name=\"a_track\">0</property>\n      <property name=\"b_track\">1</property>"),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("<producer id=\"item2\" in=\"10\" out=\"79\">"), std::string::npos) << x;
    // The last item starts at 170 and has 50 frames, so the final frame of the programme is 219.
    EXPECT_NE(x.find("<tractor id=\"programme\" in=\"0\" out=\"219\">"), std::string::npos);
    EXPECT_NE(x.find("display_aspect_num=\"4\" display_aspect_den=\"3\""), std::string::npos);
    // The ampersand has to be replaced before the other characters, or in a single pass, or those
    // of the new entities would be escaped again.
    EXPECT_EQ(markupEscape("a&b<\"c\">'"), "a&amp;b&lt;&quot;c&quot;&gt;&#39;");
}

}  // namespace
