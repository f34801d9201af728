// Objects: finding, sibling order, lifecycle, cloning with references, destroy and handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/CloneMap.h"
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"

using namespace engine;

namespace {

// Writes "name:call" into a list it does not own for each lifecycle call it overrides, so one
// trace shows the order across several objects. None of these is a per-frame call, which is why
// frameCalls() gives 0 for this class below.
class Lifecycle : public Cloneable<Lifecycle> {
public:
    explicit Lifecycle(std::vector<std::string>* trace) : trace_(trace) {}
    std::vector<std::string>* trace_;
    Handle<GameObject> target;  // a scene-set reference, remapped on clone

    // A target inside the cloned tree is exchanged for its copy; one outside the tree is not in
    // the map and stays as it was. The clone test has one of each.
    void remapReferences(const CloneMap& map) override { map.remap(target); }

protected:
    // The name is read at the moment of the call, so the object must still be reachable from its
    // component during onDisable and onDestroy.
    void record(const char* what) { trace_->push_back(gameObject().name() + ":" + what); }
    void awake() override { record("awake"); }
    void onEnable() override { record("onEnable"); }
    void start() override { record("start"); }
    void onDisable() override { record("onDisable"); }
    void onDestroy() override { record("onDestroy"); }
};

// Per-frame calls declared in different places: publicly, where Cloneable cannot see them,
// inherited from a base with its own.
class Ticker : public Cloneable<Ticker> {
public:
    explicit Ticker(std::vector<std::string>* trace) : trace_(trace) {}
    std::vector<std::string>* trace_;
    void update() override { trace_->push_back(gameObject().name() + ":update"); }
};

// Overrides the late update privately, so the override cannot be named from outside the class and
// has to be detected all the same.
class HiddenLate : public Cloneable<HiddenLate> {
public:
    explicit HiddenLate(std::vector<std::string>* trace) : trace_(trace) {}
    std::vector<std::string>* trace_;

private:
    void lateUpdate() override { trace_->push_back(gameObject().name() + ":late"); }
};

// Ticker stands as the base here in place of Component, so update() comes by inheritance and the
// trace pointer passes through the inherited constructors.
class TickerKind : public Cloneable<TickerKind, Ticker> {
public:
    using Cloneable::Cloneable;
};

// Classes that derive from Component itself and say their calls as Cloneable does: one with
// none of its own, one with a late update it keeps private.
class PlainQuiet final : public Component {
public:
    // The class holds no state, so a newly made object is already a full copy.
    std::unique_ptr<Component> clone() const override { return std::make_unique<PlainQuiet>(); }
    unsigned frameCalls() const override { return frameCallsOf<PlainQuiet>(); }
};

// The counterpart of PlainQuiet: its only per-frame call is private, and frameCalls() must still
// report it.
class PlainLate final : public Component {
public:
    std::unique_ptr<Component> clone() const override { return std::make_unique<PlainLate>(); }
    unsigned frameCalls() const override { return frameCallsOf<PlainLate>(); }

private:
    void lateUpdate() override {}
};

struct Objects : ::testing::Test {
    // Members are destroyed in reverse order of declaration, so the loop goes first while its
    // objects can still push into the trace. Swapping the two lines would have onDisable and
    // onDestroy write to a dead vector.
    std::vector<std::string> trace;  // outlives the loop, whose teardown still records
    FrameLoop loop{ClockMode::Virtual};
};

}  // namespace

TEST_F(Objects, FindByNamePathAndInScene) {
    GameObject& root = loop.activeScene().createRoot("Canvas");
    GameObject& bar = root.createChild("BotBar_TypeMenuAndKeyboard");
    GameObject& send = bar.createChild("SendButton");
    // Switched off so that the two find modes below give different answers for it.
    bar.createChild("Keyboard").setActive(false);

    EXPECT_EQ(root.findChild("BotBar_TypeMenuAndKeyboard"), &bar);
    EXPECT_EQ(root.findChild("SendButton"), nullptr) << "findChild looks at direct children";
    // A path given to an object starts below it, so "Canvas" is not part of it; a path given to
    // the loop starts at the root's own name.
    EXPECT_EQ(root.find("BotBar_TypeMenuAndKeyboard/SendButton"), &send);
    EXPECT_EQ(root.find("BotBar_TypeMenuAndKeyboard/Missing"), nullptr);
    EXPECT_EQ(loop.findObject("SendButton"), &send);
    EXPECT_EQ(loop.findObject("Canvas/BotBar_TypeMenuAndKeyboard/SendButton"), &send);
    EXPECT_NE(loop.findObject("Keyboard", FindMode::IncludeInactive), nullptr);
    EXPECT_EQ(loop.findObject("Keyboard", FindMode::ActiveOnly), nullptr);
    EXPECT_EQ(send.path(), "Canvas/BotBar_TypeMenuAndKeyboard/SendButton");
}

TEST_F(Objects, SiblingOrderMovesToFirstAndLast) {
    GameObject& root = loop.activeScene().createRoot("Panel");
    GameObject& a = root.createChild("a");
    GameObject& b = root.createChild("b");
    GameObject& c = root.createChild("c");
    // From a, b, c this gives c, a, b; moving a to the end then gives c, b, a, with b in the
    // middle at index 1. Index 0 for b puts it before c.
    c.setAsFirstSibling();
    a.setAsLastSibling();
    EXPECT_EQ(root.child(0).name() + root.child(1).name() + root.child(2).name(), "cba");
    EXPECT_EQ(b.siblingIndex(), 1);
    b.setSiblingIndex(0);
    EXPECT_EQ(root.child(0).name(), "b");
}

TEST_F(Objects, LifecycleFollowsActivityInHierarchy) {
    GameObject& root = loop.activeScene().createRoot("Root");
    root.setActive(false);
    // The child's own switch is on; only the inactive root holds it back, so what counts is the
    // whole chain of parents.
    GameObject& child = root.createChild("Child");
    child.addComponent<Lifecycle>(&trace);
    EXPECT_TRUE(trace.empty()) << "an inactive object is not awake yet";
    root.setActive(true);
    // awake and onEnable come with activation, but start waits for a frame. Without this line the
    // trace would have no "Child:start".
    loop.runFrame();
    child.setActive(false);
    EXPECT_EQ(trace, (std::vector<std::string>{"Child:awake", "Child:onEnable", "Child:start",
                                               "Child:onDisable"}));
}

TEST_F(Objects, EachPerFrameCallReachesTheComponentsWithCodeForItInEnableOrder) {
    GameObject& root = loop.activeScene().createRoot("Root");
    const Component& quiet = root.createChild("Quiet").addComponent<Lifecycle>(&trace);
    const Component& ticker = root.createChild("A").addComponent<Ticker>(&trace);
    const Component& late = root.createChild("B").addComponent<HiddenLate>(&trace);
    const Component& kind = root.createChild("C").addComponent<TickerKind>(&trace);
    EXPECT_EQ(quiet.frameCalls(), 0u);
    EXPECT_EQ(ticker.frameCalls(), Component::CallsUpdate);
    EXPECT_EQ(late.frameCalls(), Component::CallsLateUpdate) << "a call declared privately";
    EXPECT_EQ(kind.frameCalls(), Component::CallsUpdate) << "inherited from its base";
    EXPECT_EQ(PlainQuiet().frameCalls(), 0u) << "none of its own, on Component itself";
    EXPECT_EQ(PlainLate().frameCalls(), Component::CallsLateUpdate) << "a private one";
    // Adding components to active objects has already recorded awake and onEnable; they are
    // dropped so that only the frame's own calls are compared.
    trace.clear();
    loop.runFrame();
    // All updates run before the first late update: B was enabled before C, yet "B:late" comes
    // after "C:update".
    EXPECT_EQ(trace, (std::vector<std::string>{"Quiet:start", "A:update", "C:update", "B:late"}));

    // Started and with nothing to call, a component leaves the frame's list, and still
    // disables, enables and starts no second time.
    trace.clear();
    // No frame runs between the two switches, and they still do not cancel out: both onDisable and
    // onEnable are recorded.
    root.findChild("Quiet")->setActive(false);
    root.findChild("Quiet")->setActive(true);
    loop.runFrame();
    EXPECT_EQ(trace, (std::vector<std::string>{"Quiet:onDisable", "Quiet:onEnable", "A:update",
                                               "C:update", "B:late"}));
}

TEST_F(Objects, CloneCopiesTheTreeAndPointsInnerReferencesAtTheCopy) {
    GameObject& templ = loop.activeScene().createRoot("BubbleTemplate");
    GameObject& label = templ.createChild("Label");
    GameObject& outside = loop.activeScene().createRoot("Outside");
    auto& inner = templ.addComponent<Lifecycle>(&trace);
    // One reference into the tree and, on the label, one out of it: the clone has to treat them
    // differently.
    inner.target = &label;
    auto& outer = label.addComponent<Lifecycle>(&trace);
    outer.target = &outside;
    templ.setActive(false);
    // The components woke while the template was active and were disabled with it. Those entries
    // must go, or the check for an empty trace after cloning would fail.
    trace.clear();

    GameObject& pool = loop.activeScene().createRoot("Pool");
    // The pool is active, so only the switch copied from the template keeps the copy asleep.
    GameObject& copy = GameObject::instantiate(templ, pool);
    EXPECT_TRUE(trace.empty()) << "an inactive template gives an inactive copy";
    copy.setActive(true);
    ASSERT_NE(copy.findChild("Label"), nullptr);
    EXPECT_EQ(copy.getComponent<Lifecycle>()->target.get(), copy.findChild("Label"));
    EXPECT_EQ(copy.findChild("Label")->getComponent<Lifecycle>()->target.get(), &outside);
    EXPECT_EQ(inner.target.get(), &label) << "the template keeps its own references";
    EXPECT_EQ(copy.parent(), &pool);
}

TEST_F(Objects, DestroyIsDeferredAndHandlesReadEmptyAfterwards) {
    GameObject& root = loop.activeScene().createRoot("Root");
    GameObject& child = root.createChild("Child");
    child.addComponent<Lifecycle>(&trace);
    Handle<GameObject> objectHandle = &child;
    // Destroying the root must empty this handle too, though it refers to a component of the child
    // and not to the destroyed object itself.
    Handle<Lifecycle> componentHandle = child.getComponent<Lifecycle>();
    struct Interface {
        virtual ~Interface() = default;
    };
    struct Part final : Cloneable<Part>, Interface {};
    // Interface knows nothing of Component; the reference can be tracked because the object behind
    // it, a Part, is both.
    WeakRef<Interface> interfaceRef = &child.addComponent<Part>();
    Interface unowned;
    EXPECT_FALSE(WeakRef<Interface>(&unowned)) << "only objects' interfaces can be tracked";
    trace.clear();

    GameObject::destroy(root);
    EXPECT_TRUE(objectHandle) << "alive until the end of the frame";
    loop.runFrame();
    EXPECT_FALSE(objectHandle);
    EXPECT_FALSE(componentHandle);
    EXPECT_FALSE(interfaceRef) << "an interface of a destroyed object reads as none";
    // The child had not started when destroy was called. As destruction waits for the end of the
    // frame, it still gets its start, then onDisable and onDestroy.
    EXPECT_EQ(trace,
              (std::vector<std::string>{"Child:start", "Child:onDisable", "Child:onDestroy"}));
    EXPECT_EQ(loop.activeScene().rootCount(), 0u);
}

TEST_F(Objects, SurvivorsOutliveASceneLoad) {
    // The function builds the scene's contents on each load, so the reload below makes a second
    // "CommandScriptActors" under the same name.
    loop.registerScene("Scene_01_Smartphone",
                       [](Scene& scene) { scene.createRoot("CommandScriptActors"); });
    loop.loadSceneImmediate("Scene_01_Smartphone");
    GameObject& survivor = loop.activeScene().createRoot("Game");
    loop.dontDestroyOnLoad(survivor);
    // A handle, not a plain pointer: after the reload it reads as empty, while a pointer would
    // dangle and might even equal the new object's address.
    Handle<GameObject> actors = loop.findObject("CommandScriptActors");
    ASSERT_TRUE(actors);

    loop.reloadActiveScene();
    loop.runFrame();
    EXPECT_FALSE(actors) << "the old scene's objects are gone";
    EXPECT_NE(loop.findObject("CommandScriptActors"), nullptr) << "the new scene has its own";
    // The same address as before the reload: the survivor was carried over, not made again.
    EXPECT_EQ(loop.findObject("Game"), &survivor);
    EXPECT_TRUE(survivor.activeInHierarchy());
}
