// The host libraries lend pictures, take them back once, and refuse and
// report everything else without passing it on to the host program.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/runtime/hostapi.h"

namespace {

// Plays the host program. The callbacks receive it as ctx, lend its pictures and log what reaches
// them, so a test can tell a call that was passed on from one that was stopped in the library.
struct Host {
    HostImage pictures[2];
    bool missing[2];
    int sinkResult = 0;
    std::vector<HostImage*> sunk, released;
    std::vector<std::string> reports;
};

// The position is ignored, so asking twice for one input lends the same address twice. The range
// check comes first because input indexes both arrays.
HostImage* source(void* ctx, int input, int) {
    Host* h = (Host*)ctx;
    if (input < 0 || input > 1 || h->missing[input]) return nullptr;
    return &h->pictures[input];
}
int sink(void* ctx, HostImage* p) {
    Host* h = (Host*)ctx;
    h->sunk.push_back(p);
    return h->sinkResult;
}
void release(void* ctx, HostImage* p) { ((Host*)ctx)->released.push_back(p); }
void reportLine(void* ctx, const char* m) { ((Host*)ctx)->reports.push_back(m); }

class HostLib : public ::testing::Test {
protected:
    // The braces zero the missing flags, which have no initialiser of their own; both inputs are
    // therefore present unless a test says otherwise.
    Host h{};
    void SetUp() override {
        hostSetSource(source, &h);
        hostSetSink(sink, &h);
        hostSetRelease(release, &h);
        hostSetReport(reportLine, &h);
        // Library state outlives a test, so lendings and events left by an earlier one are dropped
        // here. Ending a render may itself report, which is why the reports are cleared last.
        hostEndRender();
        hostClearEvents();
        h.reports.clear();
    }
    void TearDown() override {
        // Runs while the callbacks still point at h. They are unhooked afterwards because h dies
        // with the fixture.
        hostEndRender();
        hostClearEvents();
        hostSetSource(nullptr, nullptr);
        hostSetSink(nullptr, nullptr);
        hostSetRelease(nullptr, nullptr);
        hostSetReport(nullptr, nullptr);
    }
};

TEST_F(HostLib, LendsAndTakesBackRecordingEveryCall) {
    // Neither 0 nor -1, so this value can only have come from the sink.
    h.sinkResult = 12345;
    HostImage* a = opGetField(0, 7);
    HostImage* b = opGetField(1, 7);
    ASSERT_EQ(a, &h.pictures[0]);
    ASSERT_EQ(b, &h.pictures[1]);
    EXPECT_EQ(hostLentCount(), 2);
    EXPECT_EQ(opFreeImage(b), 0);
    EXPECT_EQ(opPutField(a), 12345);  // the sink's result, unchanged
    EXPECT_EQ(hostLentCount(), 0);
    EXPECT_EQ(hostEndRender(), 0);
    EXPECT_TRUE(h.reports.empty());
    // Each way of returning reaches its own callback only: a was put and goes to the sink, b was
    // freed and goes to release.
    EXPECT_EQ(h.sunk, std::vector<HostImage*>{a});
    EXPECT_EQ(h.released, std::vector<HostImage*>{b});

    ASSERT_EQ(hostEventCount(), 4);
    // Events keep the order of the calls, so the free of b comes before the put of a.
    const int kinds[] = {HOST_GET, HOST_GET, HOST_FREE, HOST_PUT};
    HostImage* pics[] = {a, b, b, a};
    for (int k = 0; k < 4; k++) {
        HostEvent e = hostEventAt(k);
        EXPECT_EQ(e.kind, kinds[k]) << k;
        EXPECT_EQ(e.picture, pics[k]) << k;
        EXPECT_EQ(e.refused, 0) << k;
    }
    EXPECT_EQ(hostEventAt(0).input, 0);
    EXPECT_EQ(hostEventAt(1).input, 1);
    EXPECT_EQ(hostEventAt(1).position, 7);
    EXPECT_EQ(hostRefusedCount(), 0);
}

// A get that finds no picture is still recorded, with a null picture, but does not count as
// refused. The negative position must come through unchanged.
TEST_F(HostLib, MissingPictureIsAFailedGet) {
    h.missing[1] = true;
    EXPECT_EQ(opGetField(1, -3), nullptr);
    EXPECT_EQ(hostLentCount(), 0);
    ASSERT_EQ(hostEventCount(), 1);
    HostEvent e = hostEventAt(0);
    EXPECT_EQ(e.kind, HOST_GET);
    EXPECT_EQ(e.input, 1);
    EXPECT_EQ(e.position, -3);
    EXPECT_EQ(e.picture, nullptr);
    EXPECT_EQ(e.refused, 0);

    hostSetSource(nullptr, nullptr);  // no source at all: nothing to lend
    EXPECT_EQ(opGetField(0, 0), nullptr);
    EXPECT_EQ(hostLentCount(), 0);
}

// Each sequence ends with one call that must be refused: reported, recorded,
// and not passed on to the sink or the release callback.
TEST_F(HostLib, RefusesWhatIsNotLent) {
    // A valid address that was never lent, so a null check alone could not refuse it.
    HostImage stranger{};
    struct Case {
        const char* name;
        bool getFirst;        // lend input 0 first
        int firstReturn;      // 0 none, 1 opPutField, 2 opFreeImage
        bool finalPut;        // the refused call: opPutField, else opFreeImage
        bool useStranger;     // on a picture never lent
        bool useNull;
    };
    const Case cases[] = {
        {"put twice", true, 1, true, false, false},
        {"free twice", true, 2, false, false, false},
        {"free after put", true, 1, false, false, false},
        {"put after free", true, 2, true, false, false},
        {"put never lent", false, 0, true, true, false},
        {"free never lent", false, 0, false, true, false},
        {"put null", false, 0, true, false, true},
        {"free null", false, 0, false, false, true},
        {"free stranger while another is lent", true, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so each starts by dropping what the row before left lent,
        // recorded or logged.
        hostEndRender();
        hostClearEvents();
        h.reports.clear();
        h.sunk.clear();
        h.released.clear();
        h.sinkResult = 5;
        // Rows without a first get all aim at the stranger or null below, so their p is never
        // handed back.
        HostImage* p = c.getFirst ? opGetField(0, 0) : &h.pictures[0];
        if (c.firstReturn == 1) {
            EXPECT_EQ(opPutField(p), 5);
        }
        if (c.firstReturn == 2) {
            EXPECT_EQ(opFreeImage(p), 0);
        }
        // Taken after the permitted return, so the comparisons below see the final call alone. In
        // "put twice" the sink has 1 picture both before and after, and 0 are lent.
        size_t sunk = h.sunk.size(), released = h.released.size();
        int lentBefore = hostLentCount();
        HostImage* target = c.useNull ? nullptr : c.useStranger ? &stranger : p;
        int r = c.finalPut ? opPutField(target) : opFreeImage(target);
        EXPECT_EQ(r, -1);
        // Exactly 1 in each row also shows that clearing the events resets this count and that the
        // first return was accepted.
        EXPECT_EQ(hostRefusedCount(), 1);
        EXPECT_EQ(h.reports.size(), 1u);
        EXPECT_EQ(h.sunk.size(), sunk);
        EXPECT_EQ(h.released.size(), released);
        EXPECT_EQ(hostLentCount(), lentBefore);
        // The refused call is the newest event: "put twice" records get, put, put, and this reads
        // index 2.
        HostEvent e = hostEventAt(hostEventCount() - 1);
        EXPECT_EQ(e.kind, c.finalPut ? HOST_PUT : HOST_FREE);
        EXPECT_EQ(e.picture, target);
        EXPECT_EQ(e.refused, 1);
    }
}

TEST_F(HostLib, EndRenderReportsAndForgetsLentPictures) {
    HostImage* a = opGetField(0, 1);
    HostImage* b = opGetField(1, 1);
    opFreeImage(b);
    // Two were lent and one freed, so one is left over; the result is the number of pictures still
    // out.
    EXPECT_EQ(hostEndRender(), 1);
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_NE(h.reports[0].find("still lent"), std::string::npos);
    EXPECT_EQ(hostLentCount(), 0);
    // Forgotten: handing it back now is refused.
    EXPECT_EQ(opPutField(a), -1);
    EXPECT_EQ(hostRefusedCount(), 1);
    EXPECT_TRUE(h.sunk.empty());
    // The refused put did not make the picture lent again.
    EXPECT_EQ(hostEndRender(), 0);
}

// A host program may lend the same picture as both inputs; each lending is
// returned once.
TEST_F(HostLib, SamePictureLentTwiceReturnsTwice) {
    HostImage* a = opGetField(0, 0);
    HostImage* b = opGetField(0, 0);
    ASSERT_EQ(a, b);
    // Lendings are counted, not distinct addresses: 2 here, 1 after the free, 0 after the put, and
    // a third return is refused.
    EXPECT_EQ(hostLentCount(), 2);
    EXPECT_EQ(opFreeImage(b), 0);
    EXPECT_EQ(hostLentCount(), 1);
    EXPECT_EQ(opPutField(a), 0);
    EXPECT_EQ(opFreeImage(a), -1);
    EXPECT_EQ(hostLentCount(), 0);
}

TEST_F(HostLib, WithoutCallbacksNothingCrashes) {
    hostSetSink(nullptr, nullptr);
    hostSetRelease(nullptr, nullptr);
    hostSetReport(nullptr, nullptr);
    HostImage* a = opGetField(0, 0);
    // With no sink the put gives 0 but still ends the lending, so the repeat on the next line is
    // refused.
    EXPECT_EQ(opPutField(a), 0);
    EXPECT_EQ(opPutField(a), -1);
    HostImage* b = opGetField(1, 0);
    EXPECT_EQ(opFreeImage(b), 0);
    opGetField(0, 0);
    EXPECT_EQ(hostEndRender(), 1);
    // Only the repeated put counts. The picture left lent at the end of the render is not a
    // refusal.
    EXPECT_EQ(hostRefusedCount(), 1);
}

TEST_F(HostLib, EventOutOfRangeIsEmpty) {
    // Set-up cleared the events, so even index 0 is past the end; kind 0 marks the empty event.
    EXPECT_EQ(hostEventAt(0).kind, 0);
    EXPECT_EQ(hostEventAt(-1).kind, 0);
}

}  // namespace

// Threads with channels of their own are served from their own host and
// tracker: a picture lent on one cannot be handed back on another, and the
// process's channel (the fixture's) sees none of it.
TEST_F(HostLib, ThreadChannelsKeepEachThreadsPicturesApart) {
    HostImage* lentBefore = opGetField(0, 0);  // on the process's channel
    ASSERT_EQ(lentBefore, &h.pictures[0]);
    Host own[2] = {};
    HostImage* got[2] = {};
    int crossPut[2] = {}, ownPut[2] = {}, lentAfter[2] = {}, events[2] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; t++)
        threads.emplace_back([&, t] {
            ASSERT_EQ(hostThreadChannel(1), 0);
            EXPECT_EQ(hostLentCount(), 0);  // starts empty
            hostSetSource(source, &own[t]);
            hostSetSink(sink, &own[t]);
            hostSetReport(reportLine, &own[t]);
            got[t] = opGetField(1, 3);
            crossPut[t] = opPutField(lentBefore);  // lent on another channel
            ownPut[t] = opPutField(got[t]);
            lentAfter[t] = hostLentCount();
            events[t] = hostEventCount();
            hostThreadChannel(0);
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(got[t], &own[t].pictures[1]);
        EXPECT_EQ(crossPut[t], -1);
        EXPECT_EQ(ownPut[t], own[t].sinkResult);
        EXPECT_EQ(lentAfter[t], 0);
        EXPECT_EQ(events[t], 3);
        EXPECT_EQ(own[t].sunk, std::vector<HostImage*>{&own[t].pictures[1]});
        EXPECT_EQ(own[t].reports.size(), 1u);
    }
    // The process's channel still has its one picture lent and nothing else.
    EXPECT_TRUE(h.sunk.empty());
    EXPECT_TRUE(h.reports.empty());
    EXPECT_EQ(hostLentCount(), 1);
    EXPECT_EQ(hostEventCount(), 1);
    EXPECT_EQ(opPutField(lentBefore), 0);
}
