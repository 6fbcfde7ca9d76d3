// The transition service: each frame of a transition is one render request
// (two, one per field, for interlaced frames). The pictures are MLT's packed
// 4:2:2 (mlt_image_yuv422) of the A and B frames, and the parameters are
// the transition's properties by their host names, animatable, in the
// shared value syntax (catalog/params.h).
//
// Position and length:
//  - a transition with an out point renders position p of N, p the frame's
//    place from its in point, N = out - in + 1;
//  - with no out point (out 0: a one-frame transition such as `-mix 1` or an
//    editor's same-track transition with out="0", or an always-active one
//    with no in and out) MLT reports length 0, and the length comes from
//    the A frame's producer as MLT's own transitions take it: N = its out -
//    its in + 1, p = the frame's original position less that in, held
//    within 0 to N - 1. Without a producer (or one of no length) the frame
//    renders position 0 of 1.
//  - interlaced frames (neither the profile nor the frame progressive) are
//    rendered by fields, as fxhost does: the fields of frame k are
//    pictures 2k and 2k + 1 of 2N, in the order they are shown
//    (top_field_first), each a half-height picture, woven back; fields=0
//    renders whole frames.
//  - ease (a curve of ease/ease.h) maps picture j of n to its position of
//    m = 16 (n - 1) + 1; progress (0 to 1, animatable) replaces j / (n - 1)
//    and goes through the curve as well (linear leaves it as it is).
//
// A bad value never stops the render: a whole number outside the range
// takes the nearest end of it, anything else the default, and the problem
// is logged once per transition, property and text.
//
// An operator keeps state between renders and MLT renders on several
// threads, so each render takes an instance of the operator that no other
// render holds (mlt/ops.h): renders of one transition run side by side.
#include "mlt/transition_fx.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ease/ease.h"
#include "mlt/inproc_host.h"
#include "mlt/ops.h"
#include "mlt/yuyv.h"
#include "yuv8/yuv8.h"

namespace {

// Largest side the module renders, as the host tool takes.
const int kMaxSide = 8192;

// What a transition keeps between frames; guarded by its service lock
// (process() runs with it held).
struct TransitionState {
    FxOperator* op;
    // Per property, the text the user wrote and the one MLT rewrote it to
    // when it first parsed the keyframes (time codes become frame numbers),
    // so that messages quote what the user wrote.
    std::map<std::string, std::pair<std::string, std::string>> texts;
    std::set<std::string> logged;  // property and text already logged
};

// What process() took from the transition for one frame.
struct FrameJob {
    FxOperator* op;
    mlt_transition transition;
    std::vector<int> values;
    int position;  // the frame's place in the transition, 0 to length - 1
    int length;
    bool reverse;
    bool fields;  // interlaced frames by fields (the fields property)
    EaseCurve curve;
    bool progressSet;
    double progress[2];  // at this frame and the next (for the second field)
};

void deleteJob(void* p) { delete (FrameJob*)p; }

TransitionState* stateOf(mlt_transition t) { return (TransitionState*)t->child; }

// A message once per transition, property and text.
void logOnce(mlt_transition transition, const std::string& key, const std::string& message) {
    TransitionState* s = stateOf(transition);
    if (!s->logged.insert(key).second) return;
    mlt_log_error(MLT_TRANSITION_SERVICE(transition), "%s: %s\n", s->op->id.c_str(),
                  message.c_str());
}

// The text of a property as the user wrote it. raw is its text now: when
// that is what MLT made of the user's keyframes, the user's own text.
std::string userText(TransitionState* s, const std::string& name, const char* raw) {
    auto it = s->texts.find(name);
    if (it != s->texts.end() && it->second.second == raw) return it->second.first;
    return raw;
}
// After MLT parsed keyframes: remembers the user's text beside MLT's.
void noteRewrite(TransitionState* s, const std::string& name, const std::string& user,
                 mlt_properties props) {
    const char* now = mlt_properties_get(props, name.c_str());
    s->texts[name] = {user, now ? now : ""};
}

// A plain decimal integer with an optional sign, as the value syntax takes
// it; into *v (saturating, as only the side of the range matters).
bool wholeNumber(const std::string& text, long long* v) {
    size_t i = text.size() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    long long n = 0;
    for (size_t k = i; k < text.size(); k++) {
        if (text[k] < '0' || text[k] > '9') return false;
        if (n < 1000000000000LL) n = n * 10 + (text[k] - '0');
    }
    *v = text[0] == '-' ? -n : n;
    return true;
}

// The documented choice for a bad value: a whole number outside the range
// takes the nearest end, anything else the default.
int fallback(const FxParam& p, const std::string& text, std::string* used) {
    long long v;
    int value = p.initial;
    std::string how = "the default";
    if (wholeNumber(text, &v)) {
        value = v < p.minimum ? p.minimum : v > p.maximum ? p.maximum : (int)v;
        how = "the nearest valid value";
    }
    const bool named = value >= 0 && (size_t)value < p.choices.size();
    *used = how + ", " + std::to_string(value) +
            (named ? " (" + p.choices[(size_t)value] + ")" : "");
    return value;
}

// The first keyframe whose own value is not valid, into *why; true when all
// are. Keyframes follow the syntax wherever the position is.
bool keyframesValid(mlt_properties props, const FxParam& p, std::string* bad, std::string* why) {
    mlt_animation anim = mlt_properties_get_animation(props, p.name.c_str());
    if (!anim) return true;
    struct mlt_animation_item_s item = {};
    item.property = mlt_property_init();
    bool ok = true;
    const int keys = mlt_animation_key_count(anim);
    for (int k = 0; ok && k < keys; k++) {
        if (mlt_animation_key_get(anim, &item, k) != 0) continue;
        const char* s = mlt_property_get_string(item.property);
        int v;
        ok = fxParamParse(p, s ? s : "", &v, why);
        if (!ok) *bad = s ? s : "";
    }
    mlt_property_close(item.property);
    return ok;
}

// The value of one parameter at a position. No value (or an empty one)
// leaves the operator's initial value. A keyframed value follows its
// keyframes; between two of them MLT interpolates, and that number rounds
// to the nearest integer. A bad value is logged and replaced.
int readParam(mlt_transition transition, const FxParam& p, int position, int length) {
    mlt_properties props = MLT_TRANSITION_PROPERTIES(transition);
    TransitionState* s = stateOf(transition);
    const char* raw = mlt_properties_get(props, p.name.c_str());
    if (!raw || !*raw) return p.initial;
    const std::string user = userText(s, p.name, raw);
    const char* at = mlt_properties_anim_get(props, p.name.c_str(), position, length);
    const std::string text = at ? at : "";
    const bool animated = mlt_properties_is_anim(props, p.name.c_str());
    if (animated) noteRewrite(s, p.name, user, props);
    int value = p.initial;
    std::string why, bad, used;
    const std::string key = p.name + "=" + user;
    if (animated && !keyframesValid(props, p, &bad, &why)) {
        // The frame still takes MLT's value at its position: a number rounded
        // (halves away from zero) and held within the range, anything else
        // the default.
        std::string ignored;
        char* end = nullptr;
        const double x = strtod(text.c_str(), &end);
        if (fxParamParseInterpolated(p, text, &value, &ignored)) {
        } else if (!text.empty() && !*end && x == x) {
            const double r = x < 0 ? -floor(-x + 0.5) : floor(x + 0.5);
            value = r < p.minimum ? p.minimum : r > p.maximum ? p.maximum : (int)r;
        } else {
            value = p.initial;
        }
        logOnce(transition, key,
                p.name + "=" + user + ": " + why +
                    "; each frame renders with the value at its position, rounded and held "
                    "within the range, or the default, " +
                    std::to_string(p.initial) + ", where that is no number");
        return value;
    }
    const bool ok = animated ? fxParamParseInterpolated(p, text, &value, &why)
                             : fxParamParse(p, text, &value, &why);
    if (ok) return value;
    value = fallback(p, text, &used);
    logOnce(transition, key, p.name + "=" + user + ": " + why + "; rendering with " + used);
    return value;
}

// The per-frame YUV8 pictures, from MLT's memory pool.
struct PoolBuffer {
    uint8_t* data = nullptr;
    explicit PoolBuffer(size_t size)
        : data(size ? (uint8_t*)mlt_pool_alloc((int)size) : nullptr) {}
    ~PoolBuffer() {
        if (data) mlt_pool_release(data);
    }
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;
};

// The position of picture j of n (j and n count fields for fields; f is
// the field, 0 or 1, for the progress between frames).
EasePosition positionOf(const FrameJob& job, int j, int n, int f) {
    EasePosition at = {j, n};
    if (job.progressSet) {
        double t = job.progress[0] + f * (job.progress[1] - job.progress[0]) / 2;
        if (!easeIsLinear(job.curve)) t = easeValue(job.curve, t);
        if (!easeProgress(t, n, &at)) at = {0, n};
    } else if (!easeIsLinear(job.curve) && !easePicture(job.curve, n, j, &at)) {
        at = {j, n};
    }
    return at;
}

// Every other row of both planes of a YUV8 picture stride wide: frame row
// parity + 2 r and field row r.
void copyFieldRows(uint8_t* frame, int stride, int height, uint8_t* field, int parity,
                   bool toField) {
    const int rows = (height - parity + 1) / 2;
    const size_t framePlane = (size_t)stride * height, fieldPlane = (size_t)stride * rows;
    for (int plane = 0; plane < 2; plane++)
        for (int r = 0; r < rows; r++) {
            uint8_t* a = frame + plane * framePlane + (size_t)(parity + 2 * r) * stride;
            uint8_t* b = field + plane * fieldPlane + (size_t)r * stride;
            if (toField) memcpy(b, a, (size_t)stride);
            else memcpy(a, b, (size_t)stride);
        }
}

// One render of two YUV8 pictures, into in0; *why on failure.
bool renderOne(const FrameJob& job, uint8_t* in0, uint8_t* in1, int stride, int width,
               int height, EasePosition at, std::string* why) {
    HostImage ia = {in0, (int16_t)stride, (int16_t)height, 0, 0, (int16_t)width,
                    (int16_t)height};
    HostImage ib = ia;
    ib.data = in1;
    if (fxRender(job.op, job.values, &ia, in1 ? &ib : nullptr, at.position, at.length) == 0)
        return true;
    *why = "position " + std::to_string(at.position) + " of " + std::to_string(at.length) +
           ": the render failed";
    return false;
}

// Renders the frame into out (packed 4:2:2); first and second are the
// inputs 0 and 1 (B and A when reversed). order: 0 whole frame, 1 top
// field first, 2 bottom field first.
bool renderFrame(const FrameJob& job, uint8_t* out, const uint8_t* first, const uint8_t* second,
                 int width, int height, int order, std::string* why) {
    if (width < 2 || height < 1 || width > kMaxSide || height > kMaxSide || (width & 1)) {
        *why = "cannot render a " + std::to_string(width) + "x" + std::to_string(height) +
               " picture (even widths 2 to 8192, heights 1 to 8192)";
        return false;
    }
    const int stride = (width + 15) & ~15;
    const size_t size = (size_t)yuv8FrameSize(stride, height);
    PoolBuffer a8(size), b8(second ? size : 0);
    if (!a8.data || (second && !b8.data)) {
        *why = "out of memory";
        return false;
    }
    const Yuv8Level level = yuv8SimdLevel();
    fxYuyvToYuv8(level, first, width, height, a8.data, stride);
    if (second) fxYuyvToYuv8(level, second, width, height, b8.data, stride);
    if (order == 0) {
        if (!renderOne(job, a8.data, b8.data, stride, width, height,
                       positionOf(job, job.position, job.length, 0), why))
            return false;
    } else {
        const size_t half = (size_t)yuv8FrameSize(stride, (height + 1) / 2);
        PoolBuffer fa(half), fb(second ? half : 0);
        if (!fa.data || (second && !fb.data)) {
            *why = "out of memory";
            return false;
        }
        for (int f = 0; f < 2; f++) {
            const int parity = order == 1 ? f : 1 - f;
            const int rows = (height - parity + 1) / 2;
            copyFieldRows(a8.data, stride, height, fa.data, parity, true);
            if (second) copyFieldRows(b8.data, stride, height, fb.data, parity, true);
            if (!renderOne(job, fa.data, fb.data, stride, width, rows,
                           positionOf(job, 2 * job.position + f, 2 * job.length, f), why))
                return false;
            copyFieldRows(a8.data, stride, height, fa.data, parity, false);
        }
    }
    fxYuv8ToYuyv(level, a8.data, stride, width, height, out);
    return true;
}

// 0 for whole frames, else 1 (top field first) or 2 (bottom first): fields
// when the property allows them and neither the profile, the consumer nor
// the frame is progressive.
int fieldOrder(const FrameJob& job, mlt_frame a_frame, int height) {
    mlt_properties ap = MLT_FRAME_PROPERTIES(a_frame);
    mlt_profile profile = mlt_service_profile(MLT_TRANSITION_SERVICE(job.transition));
    if (!job.fields || height < 2 || (profile && profile->progressive) ||
        mlt_properties_get_int(ap, "progressive") ||
        mlt_properties_get_int(ap, "consumer_progressive"))
        return 0;
    return mlt_properties_get_int(ap, "top_field_first") ? 1 : 2;
}

int getImage(mlt_frame a_frame, uint8_t** image, mlt_image_format* format, int* width,
             int* height, int writable) {
    mlt_frame b_frame = mlt_frame_pop_frame(a_frame);
    FrameJob* job = (FrameJob*)mlt_frame_pop_service(a_frame);
    *format = mlt_image_yuv422;
    int error = mlt_frame_get_image(a_frame, image, format, width, height, 1);
    if (error) return error;
    std::string why;
    uint8_t* b_image = nullptr;
    bool usable = *format == mlt_image_yuv422;
    if (!usable) why = "the A frame is not in packed 4:2:2";
    // Reversed, B is the first input, so even a one-input operator needs it.
    if (usable && (job->op->inputs == 2 || job->reverse)) {
        mlt_image_format b_format = mlt_image_yuv422;
        int bw = *width, bh = *height;
        if (mlt_frame_get_image(b_frame, &b_image, &b_format, &bw, &bh, 0) != 0 || !b_image) {
            why = "no picture from the B frame";
            usable = false;
        } else if (b_format != mlt_image_yuv422 || bw != *width || bh != *height) {
            why = "the B frame is " + std::to_string(bw) + "x" + std::to_string(bh) +
                  (b_format != mlt_image_yuv422 ? " not in packed 4:2:2" : "") + ", A is " +
                  std::to_string(*width) + "x" + std::to_string(*height);
            usable = false;
        }
    }
    if (usable) {
        const uint8_t* first = job->reverse ? b_image : *image;
        const uint8_t* second = job->op->inputs == 2 ? (job->reverse ? *image : b_image) : nullptr;
        usable = renderFrame(*job, *image, first, second, *width, *height,
                             fieldOrder(*job, a_frame, *height), &why);
    }
    if (!usable) {
        // The A frame keeps its picture; one line says why.
        mlt_log_error(MLT_TRANSITION_SERVICE(job->transition), "%s: frame %d of %d: %s\n",
                      job->op->id.c_str(), job->position, job->length, why.c_str());
    }
    return 0;
}

// Position and length of a frame, by the rules at the top.
void placeFrame(mlt_transition transition, mlt_frame a_frame, mlt_frame b_frame, int* position,
                int* length) {
    *length = (int)mlt_transition_get_length(transition);
    if (*length > 0) {
        *position = (int)mlt_transition_get_position(transition, a_frame);
        if (*position < 0) *position = 0;
        if (*position >= *length) *position = *length - 1;
        return;
    }
    *position = 0;
    *length = 1;
    for (mlt_frame f : {a_frame, b_frame}) {
        mlt_producer producer = f ? mlt_frame_get_original_producer(f) : nullptr;
        if (!producer) continue;
        const int in = (int)mlt_producer_get_in(producer);
        const int n = (int)mlt_producer_get_out(producer) - in + 1;
        if (n < 1) continue;
        int p = (int)mlt_frame_original_position(f) - in;
        *length = n;
        *position = p < 0 ? 0 : p >= n ? n - 1 : p;
        return;
    }
}

// The ease property, linear when unset; a bad curve is logged and taken as
// linear.
EaseCurve readEase(mlt_transition transition) {
    EaseCurve curve;
    const char* text = mlt_properties_get(MLT_TRANSITION_PROPERTIES(transition), "ease");
    std::string why;
    if (text && *text && !easeParse(text, &curve, &why)) {
        curve = EaseCurve();
        logOnce(transition, std::string("ease=") + text,
                std::string("ease=") + text + ": " + why + "; rendering linear (valid: " +
                    [] {
                        std::string s;
                        for (int k = 0; k < easeCount(); k++)
                            s += (k ? ", " : "") + std::string(easeSyntax(k));
                        return s;
                    }() + ")");
    }
    return curve;
}

// A number in full ("0.25", "1"), into *v.
bool number(const char* text, double* v) {
    char* end = nullptr;
    *v = strtod(text, &end);
    return end != text && !*end && *v == *v;
}

// The progress at a position: false when unset. A value outside 0 to 1 is
// held at the nearer end (and logged); when it or a keyframe is not a
// number, that is logged and the property ignored.
bool readProgress(mlt_transition transition, int position, int length, double* value) {
    mlt_properties props = MLT_TRANSITION_PROPERTIES(transition);
    TransitionState* s = stateOf(transition);
    const char* raw = mlt_properties_get(props, "progress");
    if (!raw || !*raw) return false;
    const std::string user = userText(s, "progress", raw);
    const std::string key = "progress=" + user;
    double v = 0;
    if (mlt_properties_is_anim(props, "progress")) {
        v = mlt_properties_anim_get_double(props, "progress", position, length);
        noteRewrite(s, "progress", user, props);
        mlt_animation anim = mlt_properties_get_animation(props, "progress");
        struct mlt_animation_item_s item = {};
        item.property = mlt_property_init();
        std::string bad;
        for (int k = 0; anim && bad.empty() && k < mlt_animation_key_count(anim); k++) {
            double x;
            const char* t = mlt_animation_key_get(anim, &item, k) == 0
                                ? mlt_property_get_string(item.property)
                                : nullptr;
            if (t && !number(t, &x)) bad = t;
        }
        mlt_property_close(item.property);
        if (!bad.empty()) {
            logOnce(transition, key,
                    key + ": bad keyframe value '" + bad +
                        "'; valid: numbers 0 to 1; the frames render by their position");
            return false;
        }
    } else if (!number(raw, &v)) {
        logOnce(transition, key,
                key + ": bad value '" + raw +
                    "'; valid: numbers 0 to 1; the frames render by their position");
        return false;
    }
    if (v < 0 || v > 1) {
        logOnce(transition, key,
                key + ": " + std::to_string(v) +
                    " is out of range; valid: numbers 0 to 1; held at the nearer end");
        v = v < 0 ? 0 : 1;
    }
    *value = v;
    return true;
}

// A switch, 0 or 1; unset, the default; anything else is logged and taken as
// the default.
bool readSwitch(mlt_transition transition, const char* name, bool initial) {
    const char* text = mlt_properties_get(MLT_TRANSITION_PROPERTIES(transition), name);
    if (!text || !*text) return initial;
    if (!strcmp(text, "0") || !strcmp(text, "1")) return text[0] == '1';
    const std::string key = std::string(name) + "=" + text;
    logOnce(transition, key,
            key + ": bad value '" + text + "'; valid: 0, 1; rendering with the default, " +
                (initial ? "1" : "0"));
    return initial;
}

mlt_frame process(mlt_transition transition, mlt_frame a_frame, mlt_frame b_frame) {
    TransitionState* s = stateOf(transition);
    FxOperator* op = s->op;
    FrameJob* job = new FrameJob{op, transition, {}, 0, 0, false, true, EaseCurve(), false,
                                 {0, 0}};
    placeFrame(transition, a_frame, b_frame, &job->position, &job->length);
    // process() runs with the transition's service lock held, so reading the
    // animated properties (which cache their keyframes) is safe here.
    for (const FxParam& p : op->params)
        job->values.push_back(readParam(transition, p, job->position, job->length));
    job->reverse = readSwitch(transition, "reverse", false);
    job->fields = readSwitch(transition, "fields", true);
    job->curve = readEase(transition);
    job->progressSet = readProgress(transition, job->position, job->length, &job->progress[0]);
    if (job->progressSet &&
        !readProgress(transition, job->position + 1, job->length, &job->progress[1]))
        job->progress[1] = job->progress[0];
    // The job lives as long as the frame.
    char key[64];
    snprintf(key, sizeof key, "fx.job.%p", (void*)job);
    mlt_properties_set_data(MLT_FRAME_PROPERTIES(a_frame), key, job, 0, deleteJob, nullptr);
    mlt_frame_push_service(a_frame, job);
    mlt_frame_push_frame(a_frame, b_frame);
    mlt_frame_push_get_image(a_frame, getImage);
    return a_frame;
}

// Transitions open on each operator; the last one to close ends the
// operator's run.
std::mutex usersLock;
int users[FX_CATALOG_SIZE];

int operatorIndex(const FxOperator* op) { return (int)(op->entry - fxCatalog); }

void closeTransition(mlt_transition transition) {
    TransitionState* s = stateOf(transition);
    FxOperator* op = s->op;
    bool last;
    {
        std::lock_guard<std::mutex> hold(usersLock);
        last = --users[operatorIndex(op)] == 0;
    }
    if (last) {
        // The trace of parallel renders, shown by `melt -verbose`; the count
        // starts again for the operator's next run.
        mlt_log_verbose(MLT_TRANSITION_SERVICE(transition),
                        "%s: at most %d renders at once, on %d instances\n", op->id.c_str(),
                        op->mostAtOnce.exchange(0), (int)fxInstances(op).size());
        fxFinish(op);
    }
    delete s;
    transition->child = nullptr;
    transition->close = nullptr;
    mlt_transition_close(transition);
}

}  // namespace

mlt_transition transition_fx_init(mlt_profile profile, mlt_service_type type, const char* id,
                                  const void* arg) {
    FxOperator* op = fxOperatorFind(id ? id : "");
    if (!op) return nullptr;
    mlt_transition transition = mlt_transition_new();
    if (!transition) return nullptr;
    transition->child = new TransitionState{op, {}, {}};
    transition->process = process;
    transition->close = closeTransition;
    mlt_properties props = MLT_TRANSITION_PROPERTIES(transition);
    // A video transition: without this the tractor never calls it.
    mlt_properties_set_int(props, "_transition_type", 1);
    {
        std::lock_guard<std::mutex> hold(usersLock);
        users[operatorIndex(op)]++;
    }
    return transition;
}
