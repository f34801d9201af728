// Routines against the frame order, nesting, owners and delayed calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScopeGuard.h"
#include "support/LogCapture.h"

using namespace engine;

namespace {

using Trace = std::vector<std::string>;

// Runs coroutines in a virtual-clock loop and checks in which frame, and in which order, they go
// on. Everything observed is written to a shared trace through this function, which puts the frame
// number in front, as in "3:guard". Zero stands for the time before the first frame. A started
// routine runs at once up to its first wait, and later steps happen inside runFrame, so tests
// start routines, advance a number of frames and compare the trace.
std::string stamp(const char* what) {
    return std::to_string(Time::frameCount()) + ":" + what;
}

class Recorder : public Cloneable<Recorder> {
public:
    explicit Recorder(Trace* trace) : trace_(trace) {}
    Trace* trace_;

protected:
    void awake() override {
        // Delayed calls find their target by this name, so it must be registered before invoke is
        // used. An unregistered name is only logged as an error.
        registerInvocable("endIntro", [this] { trace_->push_back(stamp("endIntro")); });
    }
    void update() override { trace_->push_back(stamp("update")); }
    void lateUpdate() override { trace_->push_back(stamp("late")); }
};

Routine waitNextFrame(Trace* trace) {
    co_await nextFrame();
    trace->push_back(stamp("nextFrame"));
}

Routine waitEndOfFrame(Trace* trace) {
    co_await endOfFrame();
    trace->push_back(stamp("endOfFrame"));
}

// Waits once per requested frame: started in frame 0 with 2, it ends in frame 2. With 0 it would
// finish without waiting at all.
Routine child(Trace* trace, int frames) {
    trace->push_back(stamp("child begins"));
    for (int i = 0; i < frames; ++i) {
        co_await nextFrame();
    }
    trace->push_back(stamp("child ends"));
}

Routine parent(Trace* trace) {
    trace->push_back(stamp("parent begins"));
    // The child begins within this same step, and the parent goes on in the frame in which the
    // child ends.
    co_await child(trace, 2);
    trace->push_back(stamp("parent resumes"));
}

Routine failingChild() {
    // Waiting first makes the exception arise on a later resume, not while the parent is still
    // starting the child.
    co_await nextFrame();
    throw std::runtime_error("broken fade");
}

Routine catchingParent(Trace* trace) {
    try {
        co_await failingChild();
    } catch (const std::runtime_error& e) {
        trace->push_back(stamp(e.what()));
    }
}

Routine guarded(Trace* trace) {
    // The guard is a local of the coroutine, so stopping the routine destroys it and runs its
    // action although the end is never reached.
    ScopeGuard guard([trace] { trace->push_back(stamp("guard")); });
    co_await child(trace, 100);
    trace->push_back(stamp("never"));
}

// Takes a pointer because the id is known only once start has returned, which is after the first
// wait has been reached. The caller's variable must outlive that wait.
Routine selfStopping(Trace* trace, const RoutineId* id) {
    ScopeGuard guard([trace] { trace->push_back(stamp("guard")); });
    co_await nextFrame();
    // A coroutine cannot be destroyed while it is running, so the stop takes effect at the next
    // wait and the line after this one still runs.
    FrameLoop::current()->routines().stop(*id);
    trace->push_back(stamp("after stop"));
    co_await nextFrame();
    trace->push_back(stamp("never"));
}

Routine waitSeconds(Trace* trace, double s) {
    co_await seconds(s);
    trace->push_back(stamp("seconds"));
}

Routine waitRealSeconds(Trace* trace, double s) {
    co_await realSeconds(s);
    trace->push_back(stamp("realSeconds"));
}

// Passes two gates in turn: the flag must first become true and then false again.
Routine waitUntil(Trace* trace, const bool* flag) {
    co_await until([flag] { return *flag; });
    trace->push_back(stamp("until"));
    co_await whileTrue([flag] { return *flag; });
    trace->push_back(stamp("whileTrue"));
}

// Serves one request after another: each waits for the flag (from the next frame on) and is
// recorded; between two it parks.
Routine serveRequests(Trace* trace, const bool* flag) {
    ScopeGuard guard([trace] { trace->push_back(stamp("server stopped")); });
    while (true) {
        trace->push_back(stamp("request"));
        co_await until([flag] { return *flag; });
        trace->push_back(stamp("served"));
        co_await parked();
    }
}

// Sets the flag in the routine phase of the next frame, as a fade ending does.
Routine setFlagNextFrame(bool* flag) {
    co_await nextFrame();
    *flag = true;
}

struct Routines : ::testing::Test {
    Trace trace;  // outlives the loop, whose teardown still records
    FrameLoop loop{ClockMode::Virtual};
    // Members are initialized in declaration order, so the loop must stand before the object, and
    // the object before its recorder.
    GameObject& object = loop.activeScene().createRoot("Owner");
    Recorder& recorder = object.addComponent<Recorder>(&trace);

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            loop.runFrame();
        }
    }
};

}  // namespace

TEST_F(Routines, PhasesRunInFrameOrder) {
    recorder.startRoutine(waitNextFrame(&trace), "next");
    loop.queue().enqueue([this] { trace.push_back(stamp("queue")); });
    // The queue holds a function that makes the routine, called when the queue is drained in frame
    // 1. That is early enough for the end of the same frame.
    loop.queue().enqueueRoutine([this] { return waitEndOfFrame(&trace); });
    frames(1);
    EXPECT_EQ(trace, (Trace{"1:update", "1:nextFrame", "1:queue", "1:late", "1:endOfFrame"}));
}

TEST_F(Routines, NextFrameWaitsForALaterFrameEndOfFrameForThisOne) {
    frames(1);
    trace.clear();
    // Started from a queue action in frame 2: end of frame comes in frame 2, the next frame
    // is frame 3.
    loop.queue().enqueueRoutine([this] { return waitNextFrame(&trace); });
    loop.queue().enqueueRoutine([this] { return waitEndOfFrame(&trace); });
    frames(2);
    EXPECT_EQ(trace,
              (Trace{"2:update", "2:late", "2:endOfFrame", "3:update", "3:nextFrame", "3:late"}));
}

TEST_F(Routines, NestedRoutineRunsToItsEndBeforeTheParentGoesOn) {
    object.setActive(false);  // keep updates out of the trace
    loop.routines().start(parent(&trace), "parent");
    frames(3);
    EXPECT_EQ(trace,
              (Trace{"0:parent begins", "0:child begins", "2:child ends", "2:parent resumes"}));
    EXPECT_EQ(loop.routines().count(), 0u);
}

TEST_F(Routines, ExceptionOfANestedRoutineReachesTheParent) {
    object.setActive(false);
    // The child throws in frame 1 and the parent catches it there. The second frame would show
    // anything that still ran afterwards.
    loop.routines().start(catchingParent(&trace), "parent");
    frames(2);
    EXPECT_EQ(trace, (Trace{"1:broken fade"}));
}

TEST_F(Routines, FailingRoutineIsLoggedAndOthersGoOn) {
    testing_support::LogCapture log;
    object.setActive(false);
    // Started ahead of the healthy routine, to show that a failure does not keep later ones from
    // being resumed.
    loop.routines().start(failingChild(), "failing");
    loop.routines().start(waitNextFrame(&trace), "healthy");
    frames(1);
    EXPECT_TRUE(log.contains(LogKind::Exception, "Routine 'failing' failed: broken fade"));
    EXPECT_EQ(trace, (Trace{"1:nextFrame"}));
}

TEST_F(Routines, OwnerDestroyedMidWaitStopsTheRoutineAndRunsItsGuard) {
    recorder.startRoutine(guarded(&trace), "guarded");
    frames(2);
    GameObject::destroy(object);
    EXPECT_EQ(loop.routines().count(), 1u) << "destroy waits for the end of the frame";
    frames(1);
    EXPECT_EQ(loop.routines().count(), 0u);
    EXPECT_EQ(trace.back(), "3:guard");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "3:never"), 0);
}

TEST_F(Routines, DeactivationStopsOwnedRoutinesButDisablingTheComponentDoesNot) {
    recorder.startRoutine(guarded(&trace), "kept");
    // A disabled component gets no update, but its routines depend on whether the owning object is
    // active.
    recorder.setEnabled(false);
    frames(1);
    EXPECT_EQ(loop.routines().count(), 1u);
    object.setActive(false);
    // No frame has run since the deactivation, so the routine was stopped within setActive, and
    // its guard carries frame 1.
    EXPECT_EQ(loop.routines().count(), 0u);
    EXPECT_EQ(trace.back(), "1:guard");

    testing_support::LogCapture log;
    // An inactive owner cannot start routines, and the id 0 tells the caller so.
    EXPECT_EQ(recorder.startRoutine(guarded(&trace), "refused"), 0u);
    EXPECT_TRUE(log.contains(LogKind::Error, "could not be started"));
}

TEST_F(Routines, StopFromInsideTheRoutineEndsItAtItsNextWait) {
    object.setActive(false);
    RoutineId id = 0;
    id = loop.routines().start(selfStopping(&trace, &id), "self");
    frames(2);
    EXPECT_FALSE(loop.routines().isRunning(id));
    EXPECT_EQ(trace, (Trace{"1:after stop", "1:guard"}));
}

TEST_F(Routines, FrameTimeIsCappedButRealTimeIsNot) {
    // The step is larger than the cap. The first frame has no elapsed time, so three frames give
    // two steps: 2 x 0.1 = 0.2 s of game time but 2 x 0.25 = 0.5 s of real time.
    loop.clock().setVirtualStep(0.25);
    frames(3);
    EXPECT_DOUBLE_EQ(loop.clock().deltaTime(), Clock::maxDeltaTime);
    EXPECT_DOUBLE_EQ(loop.clock().time(), 0.2);
    EXPECT_DOUBLE_EQ(loop.clock().unscaledTime(), 0.5);
}

TEST_F(Routines, TimedAndConditionalWaits) {
    object.setActive(false);
    // Steps and waits are sums of powers of two and add up exactly. The real wait needs 4 steps of
    // 0.0625 and ends in frame 5, and the game wait needs 8 steps of 0.03125 and ends in frame 9.
    loop.clock().setVirtualStep(0.0625);
    loop.clock().setTimeScale(0.5);  // game time runs at half the speed of real time
    bool flag = false;
    loop.routines().start(waitSeconds(&trace, 0.25), "s");
    loop.routines().start(waitRealSeconds(&trace, 0.25), "r");
    loop.routines().start(waitUntil(&trace, &flag), "u");
    for (int frame = 1; frame <= 10; ++frame) {
        loop.runFrame();
        // Set after frame 2 and cleared after frame 3, so the routine sees true in frame 3 and
        // false in frame 4.
        flag = frame == 2;
    }
    // The first frame has no elapsed time; real time then grows by 0.0625 a frame, game
    // time by half as much.
    EXPECT_EQ(trace, (Trace{"3:until", "4:whileTrue", "5:realSeconds", "9:seconds"}));
}

// How long the routines can do without a frame, which a still screen sleeps: none without
// routines, the earliest deadline in real seconds (game seconds at the time scale), no time
// at all while one waits for a frame or polls a condition.
TEST_F(Routines, TheNextWakeIsTheEarliestDeadline) {
    object.setActive(false);
    loop.runFrame();
    EXPECT_FALSE(loop.routines().secondsUntilNextWake().has_value());
    loop.clock().setTimeScale(0.5);
    const RoutineId game = loop.routines().start(waitSeconds(&trace, 2), "s");
    EXPECT_NEAR(*loop.routines().secondsUntilNextWake(), 4.0, 1e-9) << "2 game s at half speed";
    const RoutineId real = loop.routines().start(waitRealSeconds(&trace, 0.75), "r");
    EXPECT_NEAR(*loop.routines().secondsUntilNextWake(), 0.75, 1e-9);
    // At scale 0 no amount of real time ends a wait in game time. With the real-time wait stopped
    // as well, no deadline is left.
    loop.clock().setTimeScale(0);
    loop.routines().stop(real);
    EXPECT_FALSE(loop.routines().secondsUntilNextWake().has_value()) << "game time stands still";
    loop.routines().stop(game);
    bool flag = false;
    loop.routines().start(waitUntil(&trace, &flag), "u");
    EXPECT_EQ(loop.routines().secondsUntilNextWake(), 0.0);
}

TEST_F(Routines, DelayedCallByName) {
    object.setActive(true);
    loop.clock().setVirtualStep(0.0625);
    testing_support::LogCapture log;
    // 19 s are 304 steps of 0.0625, plus the first frame without elapsed time. The active object
    // also records its updates, so entries are counted here and not compared as a whole.
    invoke(recorder, "endIntro", 19);
    invoke(recorder, "noSuchMethod", 1);
    EXPECT_TRUE(isInvoking(recorder, "endIntro"));
    EXPECT_TRUE(log.contains(LogKind::Error, "noSuchMethod"));
    // 19 s after frame 0 is frame 305: the first frame has no elapsed time.
    frames(305);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "305:endIntro"), 1);
    // Counts the call in whatever frame it came, to show that it ran once and does not repeat.
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& s) { return s.ends_with("endIntro"); }),
              1);
    invoke(recorder, "endIntro", 1);
    cancelInvoke(recorder, "endIntro");
    frames(5);
    EXPECT_FALSE(isInvoking(recorder, "endIntro"));
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& s) { return s.ends_with("endIntro"); }),
              1);
}

TEST_F(Routines, LiveRoutinesCarryTheirNames) {
    recorder.startRoutine(guarded(&trace), "fadeIsTypingAMessage");
    auto live = loop.routines().liveRoutines();
    // The nested child has no entry of its own. The outer routine is listed with the wait its
    // child is held by, here the next frame.
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].name, "fadeIsTypingAMessage");
    EXPECT_EQ(live[0].owner, "Owner");
    EXPECT_EQ(live[0].waitingOn, WaitKind::NextFrame);
}

// A routine that lives across requests, resumed from its park, stands where a routine started
// for the request would: behind every routine started before, so it sees in the same frame
// what they do (a fade ending clears the flag it waits for). Parked, it asks for no frame.
TEST_F(Routines, AParkedRoutineResumesBehindTheRoutinesStartedBeforeIt) {
    object.setActive(false);
    RoutineScheduler& routines = loop.routines();
    bool flag = true;
    const RoutineId server = routines.start(serveRequests(&trace, &flag), "server");
    frames(1);
    EXPECT_TRUE(routines.isParked(server));
    EXPECT_FALSE(routines.secondsUntilNextWake().has_value()) << "parked: no frame wanted";
    frames(3);
    flag = false;
    routines.start(setFlagNextFrame(&flag), "fade");
    EXPECT_TRUE(routines.resumeParked(server));
    EXPECT_FALSE(routines.isParked(server));
    EXPECT_FALSE(routines.resumeParked(server)) << "it waits for a frame now";
    frames(1);
    EXPECT_EQ(trace, (Trace{"0:request", "1:served", "4:request", "5:served"}))
        << "served in the frame the older routine set the flag, not one later";
    EXPECT_FALSE(routines.resumeParked(RoutineId{999}));
    routines.stop(server);
    EXPECT_EQ(trace.back(), "5:server stopped");
    EXPECT_FALSE(routines.isParked(server));
    EXPECT_EQ(routines.count(), 0u);
}

// The queue's actions have the routines at hand: a request handed over from another thread
// resumes the parked routine in the queue phase, and its next wait counts from there.
TEST_F(Routines, AQueuedActionResumesAParkedRoutine) {
    object.setActive(false);
    RoutineScheduler& routines = loop.routines();
    bool flag = true;
    const RoutineId server = routines.start(serveRequests(&trace, &flag), "server");
    frames(1);
    loop.queue().enqueueOnRoutines(
        [server](RoutineScheduler& r) { EXPECT_TRUE(r.resumeParked(server)); },
        "resume the server");
    frames(1);
    EXPECT_EQ(trace, (Trace{"0:request", "1:served", "2:request"}));
    frames(1);
    EXPECT_EQ(trace.back(), "3:served");
}
