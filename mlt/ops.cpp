// The native operators, their host texts, the in-process host picture
// functions and one render through an action entry.
#include "mlt/ops.h"

#include "host/labels.h"

#include <stdlib.h>
#include <string.h>

// glibc's TYPE_3 generator: a 31-word additive lagged Fibonacci sequence,
// seeded through the Park-Miller generator and run 310 steps before the
// first output. Kept in a ring of 34 so that words i - 3 and i - 31 are
// both at hand.
void fxRandSeed(FxRand* g, unsigned seed) {
    int32_t* r = g->r;
    r[0] = (int32_t)(seed ? seed : 1);
    // Each word is 16807 times the one before, modulo 2147483647. Splitting it by 127773 keeps
    // both products within 32 bits, and a negative difference is brought back by adding the
    // modulus. Seed 1 gives hi 0 and lo 1, so r[1] = 16807.
    for (int i = 1; i < 31; i++) {
        const int32_t hi = r[i - 1] / 127773, lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    // The first step, i = 34, adds slots 3 and 31, so slots 31 to 33 must hold words 0 to 2 before
    // it runs.
    for (int i = 31; i < 34; i++) r[i] = r[i - 31];
    g->i = 34;
    for (int k = 0; k < 310; k++) fxRandNext(g);
}

int fxRandNext(FxRand* g) {
    const int i = g->i;
    // The sum must wrap modulo 2^32; in signed ints the overflow would be undefined.
    const uint32_t v = (uint32_t)g->r[(i - 31) % 34] + (uint32_t)g->r[(i - 3) % 34];
    g->r[i % 34] = (int32_t)v;
    // 34000 and 34 both fall on slot 0, so the reset leaves the sequence unbroken and i - 31 never
    // drops below 3.
    g->i = i + 1 == 34 * 1000 ? 34 : i + 1;  // the ring index stays small
    return (int)(v >> 1);
}

// The operators, each with its entry and its random sequence.
#define X(name)                                                   \
    extern "C" const DescriptorEntry* fxop_##name##_info(void);  \
    static FxRand name##Rand;                                     \
    extern "C" int fxop_##name##_rand(void) { return fxRandNext(&name##Rand); }
#include "fxops_list.inc"
#undef X

namespace {
struct Title {
    const char* name;
    const char* title;
};
const Title titles[] = {
    {"crosszoomfx", "Cross zoom"}, {"megazoomfx", "Mega zoom"}, {"flyonfx", "Fly on"},
    {"puzzlefx", "Puzzle"},        {"wavesfx", "Waves"},        {"xtcfx", "XTC"},
    {"strangefx", "Strange"},      {"netfx", "Net"},            {"zebrafx", "Zebra"},
    {"dreamlandfx", "Dreamland"},
};

// Applied to both sides of a comparison, so "Cross-Zoom" and "cross zoom" meet as "crosszoom".
// Only ASCII letters are lowered.
std::string squash(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == '_') continue;
        o.push_back((char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return o;
}

void readDescriptor(FxOperator* op) {
    std::string base = op->name;
    if (base.size() > 2 && base.compare(base.size() - 2, 2, "fx") == 0) base.resize(base.size() - 2);
    op->id = "fx." + base;
    op->title = base;
    for (const Title& t : titles)
        if (base + "fx" == t.name) op->title = t.title;
    op->descriptor = op->info();
    for (const DescriptorEntry* e = op->descriptor; e && e->tag; e++) {
        if (e->tag == OPE_ACTION) op->action = (int (*)(const ActionRequest*))e->value;
        // The value pointer carries a plain integer here, not an address; without such an entry
        // the operator keeps its two inputs.
        if (e->tag == OPE_INFO1 && (intptr_t)e->value == 1) op->inputs = 1;
        if (e->tag < OPE_PARAM1 || e->tag > OPE_PARAM5 || !e->value) continue;
        FxParam p;
        p.tag = e->tag;
        p.record = (ParamHeader*)e->value;
        const LabelInfo* l = findLabel(p.record->label);
        // Without a usable label name the parameter is numbered by its tag, so OPE_PARAM1 + 2
        // becomes "param3".
        p.name = l && *l->name ? l->name : "param" + std::to_string(e->tag - OPE_PARAM1 + 1);
        p.text = l ? l->text : p.name;
        if (p.record->type == PARAM_CHOICE) {
            const ChoiceParam* c = (const ChoiceParam*)p.record;
            // The id list ends at a zero and is read up to 64 entries. Ids only look up the text,
            // "Choice 7" for an id 7 without one; the parameter's value is the index in this list.
            for (int j = 0; c->choices && c->choices[j] && j < 64; j++) {
                std::string text = "Choice " + std::to_string(c->choices[j]);
                for (int k = 0; l && k < 5 && l->choices[k].text; k++)
                    if (l->choices[k].id == c->choices[j]) text = l->choices[k].text;
                p.choices.push_back(text);
            }
            p.minimum = 0;
            p.maximum = (int)p.choices.size() - 1;
        } else if (p.record->type == PARAM_RANGE) {
            const LabelInfo* second = findLabel(((const RangeParam*)p.record)->label2);
            if (second) p.rangeText = second->text;
            p.minimum = ((const RangeParam*)p.record)->minimum;
            p.maximum = ((const RangeParam*)p.record)->maximum;
        } else {
            p.minimum = INT32_MIN;
            p.maximum = INT32_MAX;
        }
        // Runs before any render has written to the record, so this is the operator's own starting
        // value.
        const int32_t* v = paramValueField(p.record);
        p.initial = v ? *v : 0;
        op->params.push_back(p);
    }
}
}  // namespace

std::vector<FxOperator*>& fxOperators() {
// Each list entry expands to +1, which sizes the table. The operators stay in this static array
// because their mutex can be neither copied nor moved; the vector holds pointers that remain
// valid.
#define X(op) +1
    static FxOperator table[0
#include "fxops_list.inc"
    ];
#undef X
    static std::vector<FxOperator*> all = [] {
        std::vector<FxOperator*> v;
        FxOperator* op = table;
#define X(id)                         \
    op->name = #id;                   \
    op->info = fxop_##id##_info;      \
    op->rand = &id##Rand;             \
    v.push_back(op++);
#include "fxops_list.inc"
#undef X
        for (FxOperator* o : v) {
            // An unseeded ring is all zeros and would yield nothing but zeros.
            fxRandSeed(o->rand, 1);
            readDescriptor(o);
        }
        return v;
    }();
    return all;
}

FxOperator* fxOperatorFind(const std::string& nameOrId) {
    for (FxOperator* op : fxOperators())
        if (nameOrId == op->name || nameOrId == op->id) return op;
    return nullptr;
}

int fxParamParse(const FxParam& p, const std::string& value) {
    // Texts are tried before numbers, so a choice whose text is itself a number wins over the
    // index of that value.
    for (size_t k = 0; k < p.choices.size(); k++)
        if (squash(value) == squash(p.choices[k])) return (int)k;
    // strtol would turn empty text into 0 with nothing left over, so it is refused first. Twelve
    // characters still hold any 32-bit integer, and "2.5" fails below on its leftover ".5".
    if (value.empty() || value.size() > 12) return -1;
    char* end;
    long v = strtol(value.c_str(), &end, 10);
    if (*end != 0 || v < p.minimum || v > p.maximum) return -1;
    return (int)v;
}

// The in-process host: the job of the render running on this thread.
static thread_local FxJob* currentJob;

static bool isJobPicture(const FxJob* job, const HostImage* picture) {
    return job && picture && (picture == job->pictures[0] || picture == job->pictures[1]);
}

// Serves only the job's own position. A refusal is also counted, so the render fails later even if
// the operator ignores the null.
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

// Releases nothing: the pictures belong to the caller of fxRender, and this only checks that the
// pointer is one of them.
extern "C" int opFreeImage(HostImage* picture) {
    FxJob* job = currentJob;
    if (!isJobPicture(job, picture)) {
        if (job) job->refused++;
        return -1;
    }
    return 0;
}

int fxAction(FxOperator* op, uint16_t code, int position, int length, FxJob* job) {
    ActionRequest r;
    memset(&r, 0, sizeof r);
    r.code = code;
    r.length = length;
    r.position = position;
    // The job is per thread, so operators on different threads don't see each other's pictures.
    // Putting the previous one back lets calls nest and leaves no pointer to a job that has gone
    // out of scope.
    FxJob* before = currentJob;
    currentJob = job;
    int result = op->action(&r);
    currentJob = before;
    return result;
}

int fxRender(FxOperator* op, const std::vector<int>& values, HostImage* a, HostImage* b,
             int position, int length) {
    std::lock_guard<std::mutex> hold(op->lock);
    for (size_t k = 0; k < op->params.size() && k < values.size(); k++)
        if (int32_t* v = paramValueField(op->params[k].record)) *v = values[k];
    FxJob job;
    job.pictures[0] = a;
    // A null slot makes opGetField refuse input 1, which fails the render.
    job.pictures[1] = op->inputs == 2 ? b : nullptr;
    job.position = position;
    if (!op->begun) {
        // The parameter values are already in the records at this point. BEGIN shares the render's
        // job, so a call refused during it fails this render too.
        fxAction(op, OP_ACTION_BEGIN, 0, length, &job);
        op->begun = true;
    }
    // Seeding comes after BEGIN, so numbers drawn there can't make the first render of a run
    // differ from later ones.
    fxRandSeed(op->rand, 1);
    int result = fxAction(op, OP_ACTION_RENDER, position, length, &job);
    if (result != 0) return result;
    // A result of 0 from the operator is not enough: input 0 must have been put back exactly once,
    // with no refused call.
    return job.delivered == 1 && job.refused == 0 ? 0 : -1;
}

void fxFinish(FxOperator* op) {
    std::lock_guard<std::mutex> hold(op->lock);
    // Without an open run no END is sent. After one, the next fxRender sends BEGIN again.
    if (!op->begun) return;
    FxJob job;
    fxAction(op, OP_ACTION_END, 0, 0, &job);
    op->begun = false;
}
