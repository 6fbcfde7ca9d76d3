// The host tool's Y4M reader on arbitrary streams: a header line of at most
// 96 bytes, sizes of 1 to 8192, and frames read, converted and packed into
// the plug-ins' picture layout without any access outside the buffers.
// The header then goes on to the timeline code, as clip A of a join: the
// input's last line, "B-HEADER|OFFSET|DURATION|LEN-A|LEN-B", gives clip B
// (A again when it is not a header), the times and the lengths, and the
// conversion of B, its predicted length and the transition's place are
// worked out as join does.
#include <stdlib.h>

#include "host/kit/convert.h"
#include "host/kit/picture.h"
#include "host/kit/timeline.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"
#include "tests/fuzz/fuzz_file.h"

static void check(bool ok) {
    if (!ok) abort();
}

static bool oneLine(const std::string& s) {
    return !s.empty() && s.find('\n') == std::string::npos;
}

static long number(const std::string& s) {
    char* end;
    long v = strtol(s.c_str(), &end, 10);
    return s.empty() || *end ? -1 : v;
}

// A's header against the plan in the input's last line.
static void timeline(const Y4mInfo& a, const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    size_t nl = text.rfind('\n');
    std::string last = nl == std::string::npos ? text : text.substr(nl + 1);
    std::string field[5];
    size_t at = 0;
    for (int k = 0; k < 5; k++) {
        size_t bar = k < 4 ? last.find('|', at) : std::string::npos;
        field[k] = last.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    Y4mInfo b;
    std::string error;
    if (!y4mParseHeader(field[0], &b, &error)) {
        check(oneLine(error));
        b = a;
    }
    long lenA = number(field[3]), lenB = number(field[4]);
    ConformPlan plan;
    if (!conformPlan("a.y4m", a, "b.y4m", b, lenB, &plan, &error)) {
        check(oneLine(error));
        return;
    }
    check(plan.rateA.num > 0 && plan.rateA.den > 0);
    check(!plan.convert || (oneLine(plan.what) && !plan.filter.empty()));
    if (plan.predicted >= 0) check(plan.predicted <= FX_MAX_FRAMES && plan.limit > plan.predicted);
    long duration = 0, offset = -1;
    if (!timeParseFrames("--duration", field[2].empty() ? "1" : field[2], plan.rateA, &duration,
                   &error)) {
        check(oneLine(error));
        return;
    }
    check(duration >= 0 && duration <= FX_MAX_FRAMES);
    if (!field[1].empty() && !timeParseFrames("--offset", field[1], plan.rateA, &offset, &error)) {
        check(oneLine(error));
        return;
    }
    check(!timeSecondsText(offset + duration, plan.rateA).empty());
    if (duration < 1) return;
    long given = offset;
    if (!joinPlace("a.y4m", lenA, "b.y4m", lenB, duration, &offset, &error)) {
        check(oneLine(error));
        return;
    }
    if (lenA >= 0) check(offset >= 0 && offset + duration <= lenA);
    if (given >= 0) check(offset == given);
    if (lenB >= 0) check(duration <= lenB);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzzFile(data, size);
    Y4mReader r;
    std::string error;
    if (!y4mOpen(path, &r, &error)) {
        check(!error.empty() && error.find('\n') == std::string::npos);
        check(r.file == nullptr);
        return 0;
    }
    timeline(r.info, data, size);
    int w = r.info.width, h = r.info.height;
    check(w >= 1 && h >= 1 && w <= FX_MAX_SIDE && h <= FX_MAX_SIDE);
    // Headers of large pictures are checked above; reading their frames
    // would only spend the run on allocating buffers.
    std::vector<HostPicture> pictures;
    std::vector<int> results;
    if ((uint64_t)w * h <= (1u << 20)) {
        for (int k = 0; k < 3; ++k) {
            Y4mFrame f;
            int got = y4mReadFrame(&r, &f, &error);
            check(got >= -1 && got <= 1);
            results.push_back(got);
            if (got <= 0) {
                if (got < 0) check(!error.empty());
                break;
            }
            Planar p;
            y4mFrameToPlanar(f, &p);
            size_t n = (size_t)w * h;
            check(p.width == w && p.height == h && p.y.size() == n && p.cb.size() == n &&
                  p.cr.size() == n);
            HostPicture pic, direct;
            planarToPicture(p, &pic);
            check(pic.image.w == w && pic.image.h == h && (pic.image.width & 15) == 0);
            // The direct conversion gives the same bytes.
            frameToPicture(f, &direct);
            check(direct.pixels == pic.pixels);
            pictures.push_back(pic);
        }
    }
    y4mClose(&r);
    // Read again straight into pictures, the chroma in bands from the file:
    // the same frames, the same ends and failures.
    if (!results.empty() && y4mOpen(path, &r, &error)) {
        r.bandBytes = 1 + (int)(size % 97);
        HostPicture pic;
        Y4mFrame scratch;
        for (size_t k = 0; k < results.size(); ++k) {
            int got = y4mReadPicture(&r, &pic, &scratch, &error);
            check(got == results[k]);
            if (got == 1) check(pic.pixels == pictures[k].pixels);
        }
        y4mClose(&r);
    }
    return 0;
}
