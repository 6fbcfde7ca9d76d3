// The in-process host (mlt/inproc_host.h).
#include "mlt/inproc_host.h"

#include <string.h>

// The job of the render running on this thread.
static thread_local FxJob* currentJob;

// The null test on picture matters for single-input jobs: their pictures[1] is null, so a null
// picture would otherwise match it.
static bool isJobPicture(const FxJob* job, const HostImage* picture) {
    return job && picture && (picture == job->pictures[0] || picture == job->pictures[1]);
}

extern "C" HostImage* opGetField(int input, int position) {
    FxJob* job = currentJob;
    if (!job || input < 0 || input > 1 || position != job->position || !job->pictures[input]) {
        if (job) job->refused++;
        return nullptr;
    }
    return job->pictures[input];
}

extern "C" int opPutField(HostImage* picture) {
    FxJob* job = currentJob;
    if (!job || picture != job->pictures[0]) {
        if (job) job->refused++;
        return -1;
    }
    job->delivered++;
    return 0;
}

extern "C" int opFreeImage(HostImage* picture) {
    FxJob* job = currentJob;
    if (!isJobPicture(job, picture)) {
        if (job) job->refused++;
        return -1;
    }
    // Nothing is released here, because the pictures belong to the caller of fxRender.
    return 0;
}

int fxAction(FxInstance* in, uint16_t code, int position, int length, FxJob* job) {
    ActionRequest r;
    memset(&r, 0, sizeof r);
    r.code = code;
    r.length = length;
    r.position = position;
    // Restoring the earlier job, not null, lets an action started inside another on the same
    // thread hand back the outer one.
    FxJob* before = currentJob;
    currentJob = job;
    int result = in->action(&r);
    currentJob = before;
    return result;
}

int fxRender(FxOperator* op, const std::vector<int>& values, HostImage* a, HostImage* b,
             int position, int length) {
    FxInstance* in = fxInstanceTake(op);
    // The instance arrives already locked, so adopt_lock only takes over the unlocking, on every
    // return path.
    std::lock_guard<std::mutex> hold(in->lock, std::adopt_lock);
    struct Count {
        FxOperator* op;
        explicit Count(FxOperator* o) : op(o) {
            const int now = ++op->rendering;
            int most = op->mostAtOnce.load();
            // A failed exchange reloads most: with now 3 and most 2, if another thread stores 4
            // first, the loop sees 4 and stops.
            while (now > most && !op->mostAtOnce.compare_exchange_weak(most, now)) {
            }
        }
        ~Count() { --op->rendering; }
    } count(op);
    for (size_t k = 0; k < in->params.size() && k < values.size(); k++)
        if (int32_t* v = paramValueField(in->params[k].record)) *v = values[k];
    FxJob job;
    job.pictures[0] = a;
    job.pictures[1] = op->inputs == 2 ? b : nullptr;
    job.position = position;
    if (!in->begun) {
        randSeed(in->rand, 1);
        fxAction(in, OP_ACTION_BEGIN, 0, length, &job);
        in->begun = true;
    }
    // Seeded again because BEGIN may have drawn numbers; a first render then starts from the same
    // state as later ones.
    randSeed(in->rand, 1);
    int result = fxAction(in, OP_ACTION_RENDER, position, length, &job);
    if (result != 0) return result;
    // A zero result is not enough: two deliveries, or one delivery and one refused call, give -1.
    return job.delivered == 1 && job.refused == 0 ? 0 : -1;
}

void fxFinish(FxOperator* op) {
    for (FxInstance* in : fxInstances(op)) {
        std::lock_guard<std::mutex> hold(in->lock);
        if (!in->begun) continue;
        FxJob job;
        fxAction(in, OP_ACTION_END, 0, 0, &job);
        // Cleared under the lock, so the next fxRender on this instance sends BEGIN again.
        in->begun = false;
    }
}
