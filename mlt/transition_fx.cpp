// The transition service: each frame of a mix is one render request.
// Position and length come from the transition, the pictures are MLT's
// packed 4:2:2 (mlt_image_yuv422) of the A and B frames, and the parameters
// are the transition's properties by their host names, animatable, in the
// shared value syntax (catalog/params.h).
//
// An operator keeps state between renders and MLT renders on several
// threads, so each render takes an instance of the operator that no other
// render holds (mlt/ops.h): renders of one transition run side by side.
#include "mlt/transition_fx.h"

#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "mlt/inproc_host.h"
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

// A keyframed property: every keyframe's own value must follow the syntax,
// wherever the position is, so a bad keyframe fails the whole mix and not
// only the frames near it.
bool keyframesValid(mlt_properties props, const FxParam& p, std::string* why) {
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
    }
    mlt_property_close(item.property);
    return ok;
}

// The value of one parameter at a position; false with *why when the value
// is not valid. No value (or an empty one) leaves the operator's initial
// value. A keyframed value follows its keyframes; between two of them MLT
// interpolates, and that number rounds to the nearest integer.
bool readParam(mlt_properties props, const FxParam& p, int position, int length, int* value,
               std::string* why) {
    const char* raw = mlt_properties_get(props, p.name.c_str());
    if (!raw || !*raw) {
        *value = p.initial;
        return true;
    }
    const char* at = mlt_properties_anim_get(props, p.name.c_str(), position, length);
    const std::string text = at ? at : "";
    if (!mlt_properties_is_anim(props, p.name.c_str())) return fxParamParse(p, text, value, why);
    return keyframesValid(props, p, why) && fxParamParseInterpolated(p, text, value, why);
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
    PoolBuffer a8(size), b8(b ? size : 0);
    if (!a8.data || (b && !b8.data)) {
        *why = "out of memory";
        return -1;
    }
    const Yuv8Level level = yuv8SimdLevel();
    fxYuyvToYuv8(level, a, width, height, a8.data, stride);
    if (b) fxYuyvToYuv8(level, b, width, height, b8.data, stride);
    HostImage ia = {a8.data, (int16_t)stride, (int16_t)height, 0, 0, (int16_t)width,
                    (int16_t)height};
    HostImage ib = ia;
    ib.data = b8.data;
    int result = fxRender(job.op, job.values, &ia, b ? &ib : nullptr, job.position, job.length);
    if (result == 0)
        fxYuv8ToYuyv(level, a8.data, stride, width, height, a);
    else
        *why = "the render failed";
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
        int v = p.initial;
        std::string why;
        if (!readParam(props, p, job->position, job->length, &v, &why)) {
            if (job->problem.empty()) job->problem = why;
            v = p.initial;
        }
        job->values.push_back(v);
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

// Transitions open on each operator; the last one to close ends the
// operator's run.
std::mutex usersLock;
int users[FX_CATALOG_SIZE];

int operatorIndex(const FxOperator* op) { return (int)(op->entry - fxCatalog); }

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

}  // namespace

mlt_transition transition_fx_init(mlt_profile profile, mlt_service_type type, const char* id,
                                  const void* arg) {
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
