// The MLT module: the ten operators as video transitions fx.crosszoom ...
// fx.dreamland. Each frame of a mix is one render request: position and
// length come from the transition, the pictures are MLT's packed 4:2:2
// (mlt_image_yuv422) of the A and B frames, and the parameters are the
// transition's properties by their host names, animatable.
//
// An operator keeps state between renders and MLT renders on several
// threads, so each operator's renders run one at a time (one lock per
// operator, in mlt/ops.cpp); different operators run side by side.
#include <framework/mlt.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "mlt/ops.h"
#include "mlt/yuyv.h"
#include "yuv8/yuv8.h"

namespace {

// Largest side the module renders, as the host tool takes.
const int kMaxSide = 8192;

// What process() took from the transition for one frame.
struct FrameJob {
    FxOperator* op;
    mlt_transition transition;
    std::vector<int> values;
    std::string problem;  // a parameter that could not be read; the render fails
    int position;
    int length;
};

void deleteJob(void* p) { delete (FrameJob*)p; }

// The value of one parameter at a position: a choice by its text or index,
// a range by its number; either may be keyframed. -1 with *ok false when
// the value is not valid.
int readParam(mlt_properties props, const FxParam& p, int position, int length, bool* ok) {
    *ok = true;
    const char* raw = mlt_properties_get(props, p.name.c_str());
    if (!raw || !*raw) return p.initial;
    const char* at = mlt_properties_anim_get(props, p.name.c_str(), position, length);
    std::string text = at ? at : "";
    int v = fxParamParse(p, text);
    if (v < 0) {
        // Interpolated keyframes give numbers with fractions; take the nearest.
        char* end;
        double d = strtod(text.c_str(), &end);
        if (!text.empty() && *end == 0 && d >= p.minimum - 0.5 && d <= p.maximum + 0.5) {
            v = (int)(d < 0 ? d - 0.5 : d + 0.5);
            if (v < p.minimum) v = p.minimum;
            if (v > p.maximum) v = p.maximum;
        }
    }
    if (v < 0 || v < p.minimum || v > p.maximum) *ok = false;
    return v;
}

std::string validValues(const FxParam& p) {
    if (p.choices.empty())
        return "integers " + std::to_string(p.minimum) + " to " + std::to_string(p.maximum);
    std::string s;
    for (size_t k = 0; k < p.choices.size(); k++)
        s += (k ? ", " : "") + std::to_string(k) + " (" + p.choices[k] + ")";
    return s;
}

int renderFrame(const FrameJob& job, uint8_t* a, const uint8_t* b, int width, int height,
                std::string* why) {
    if (!job.problem.empty()) {
        *why = job.problem;
        return -1;
    }
    if (width < 2 || height < 1 || width > kMaxSide || height > kMaxSide || (width & 1)) {
        *why = "cannot render a " + std::to_string(width) + "x" + std::to_string(height) +
               " picture (even widths 2 to 8192, heights 1 to 8192)";
        return -1;
    }
    const int stride = (width + 15) & ~15;
    const size_t size = (size_t)yuv8FrameSize(stride, height);
    uint8_t* a8 = (uint8_t*)malloc(size);
    uint8_t* b8 = b ? (uint8_t*)malloc(size) : nullptr;
    if (!a8 || (b && !b8)) {
        free(a8);
        free(b8);
        *why = "out of memory";
        return -1;
    }
    const FxLevel level = fxLevelBest();
    fxYuyvToYuv8(level, a, width, height, a8, stride);
    if (b) fxYuyvToYuv8(level, b, width, height, b8, stride);
    HostImage ia = {a8, (int16_t)stride, (int16_t)height, 0, 0, (int16_t)width, (int16_t)height};
    HostImage ib = ia;
    ib.data = b8;
    int result = fxRender(job.op, job.values, &ia, b ? &ib : nullptr, job.position, job.length);
    if (result == 0)
        fxYuv8ToYuyv(level, a8, stride, width, height, a);
    else
        *why = "the render failed";
    free(a8);
    free(b8);
    return result;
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
    if (usable && job->op->inputs == 2) {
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
    if (!usable || renderFrame(*job, *image, b_image, *width, *height, &why) != 0) {
        // The A frame keeps its picture; one line says why.
        mlt_log_error(MLT_TRANSITION_SERVICE(job->transition), "%s: position %d of %d: %s\n",
                      job->op->id.c_str(), job->position, job->length, why.c_str());
    }
    return 0;
}

mlt_frame process(mlt_transition transition, mlt_frame a_frame, mlt_frame b_frame) {
    FxOperator* op = (FxOperator*)transition->child;
    mlt_properties props = MLT_TRANSITION_PROPERTIES(transition);
    FrameJob* job = new FrameJob{op, transition, {}, "", 0, 0};
    job->position = (int)mlt_transition_get_position(transition, a_frame);
    job->length = (int)mlt_transition_get_length(transition);
    // process() runs with the transition's service lock held, so reading the
    // animated properties (which cache their keyframes) is safe here.
    for (const FxParam& p : op->params) {
        bool ok;
        int v = readParam(props, p, job->position, job->length, &ok);
        if (!ok && job->problem.empty()) {
            const char* raw = mlt_properties_get(props, p.name.c_str());
            job->problem = "bad value '" + std::string(raw ? raw : "") + "' for " + p.name +
                           "; valid: " + validValues(p);
        }
        job->values.push_back(ok ? v : p.initial);
    }
    // The job lives as long as the frame.
    char key[64];
    snprintf(key, sizeof key, "fx.job.%p", (void*)job);
    mlt_properties_set_data(MLT_FRAME_PROPERTIES(a_frame), key, job, 0, deleteJob, nullptr);
    mlt_frame_push_service(a_frame, job);
    mlt_frame_push_frame(a_frame, b_frame);
    mlt_frame_push_get_image(a_frame, getImage);
    return a_frame;
}

// Operators in use by open transitions; the last one to close ends the
// operator's run.
std::mutex usersLock;
int users[16];

int operatorIndex(FxOperator* op) {
    std::vector<FxOperator*>& all = fxOperators();
    for (size_t k = 0; k < all.size(); k++)
        if (all[k] == op) return (int)k;
    return 0;
}

void closeTransition(mlt_transition transition) {
    FxOperator* op = (FxOperator*)transition->child;
    bool last;
    {
        std::lock_guard<std::mutex> hold(usersLock);
        last = --users[operatorIndex(op)] == 0;
    }
    if (last) fxFinish(op);
    transition->close = nullptr;
    mlt_transition_close(transition);
}

void* init(mlt_profile profile, mlt_service_type type, const char* id, char* arg) {
    FxOperator* op = fxOperatorFind(id ? id : "");
    if (!op) return nullptr;
    mlt_transition transition = mlt_transition_new();
    if (!transition) return nullptr;
    transition->child = op;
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

// Hangs a child list under a key; the parent closes it. MLT's YAML writer
// shows such children as nested maps and sequences.
void setChild(mlt_properties parent, const std::string& key, mlt_properties child) {
    mlt_properties_set_data(parent, key.c_str(), child, 0, (mlt_destructor)mlt_properties_close,
                            nullptr);
}

void setParam(mlt_properties list, int index, const FxParam& p) {
    mlt_properties q = mlt_properties_new();
    mlt_properties_set(q, "identifier", p.name.c_str());
    mlt_properties_set(q, "title", p.text.c_str());
    mlt_properties_set(q, "mutable", "yes");
    mlt_properties_set(q, "animation", "yes");
    if (p.choices.empty()) {
        mlt_properties_set(q, "type", "integer");
        mlt_properties_set_int(q, "minimum", p.minimum);
        mlt_properties_set_int(q, "maximum", p.maximum);
        mlt_properties_set_int(q, "default", p.initial);
        mlt_properties_set(q, "widget", "spinner");
        mlt_properties_set(q, "description",
                           (p.text + (p.rangeText.empty() ? "" : " (" + p.rangeText + ")") +
                            ", " + validValues(p) + "; keyframes round to the nearest integer.")
                               .c_str());
    } else {
        mlt_properties_set(q, "type", "string");
        mlt_properties values = mlt_properties_new();
        for (size_t k = 0; k < p.choices.size(); k++)
            mlt_properties_set(values, std::to_string(k).c_str(), p.choices[k].c_str());
        setChild(q, "values", values);
        mlt_properties_set(q, "default", p.choices[(size_t)p.initial].c_str());
        mlt_properties_set_int(q, "minimum", 0);
        mlt_properties_set_int(q, "maximum", p.maximum);
        mlt_properties_set(q, "widget", "combo");
        mlt_properties_set(q, "description",
                           (p.text + ": a choice by its text or index, " + validValues(p) +
                            "; keyframes hold (|=) or round to the nearest index.").c_str());
    }
    setChild(list, std::to_string(index), q);
}

mlt_properties metadata(mlt_service_type type, const char* id, void* data) {
    FxOperator* op = (FxOperator*)data;
    mlt_properties m = mlt_properties_new();
    mlt_properties_set_double(m, "schema_version", 7.0);
    mlt_properties_set(m, "type", "transition");
    mlt_properties_set(m, "identifier", op->id.c_str());
    mlt_properties_set(m, "title", op->title.c_str());
    mlt_properties_set(m, "version", "1");
    mlt_properties_set(m, "language", "en");
    mlt_properties_set(m, "creator", "fxteam");
    mlt_properties_set(m, "description",
                       (op->title + " video transition from A to B, rendered in packed 4:2:2 "
                                    "(yuv422); position and length are the transition's.")
                           .c_str());
    mlt_properties_set(m, "notes",
                       "The operator keeps state between renders, so the renders of one "
                       "operator are serialised: one lock per operator, across every "
                       "instance and thread. Other transitions render in parallel. "
                       "Widths that are not a multiple of 16 are padded with black for the "
                       "operator; a failed render leaves the A frame as it is and logs one "
                       "line.");
    mlt_properties tags = mlt_properties_new();
    mlt_properties_set(tags, "0", "Video");
    setChild(m, "tags", tags);
    mlt_properties list = mlt_properties_new();
    for (size_t k = 0; k < op->params.size(); k++) setParam(list, (int)k, op->params[k]);
    setChild(m, "parameters", list);
    return m;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
    for (FxOperator* op : fxOperators()) {
        MLT_REGISTER(mlt_service_transition_type, op->id.c_str(), init);
        MLT_REGISTER_METADATA(mlt_service_transition_type, op->id.c_str(), metadata, op);
    }
}
