// Scene files: the tree, components with their properties, errors that name file, line
// and object, and the whole tree existing before the first component wakes.
#include <gtest/gtest.h>

#include "engine/audio/AudioMixer.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Builds scenes from XML, read from a temporary folder or held in a string, and compares the
// objects and the logged errors with what the text says. Probe has fields for several kinds of
// property, and notes in awake() whether a later object could already be found. registerProbe()
// makes the type known to the component registry, so it has to run before a file that names Probe
// is loaded. A test then loads the XML into a FrameLoop and looks the objects up by path or name.
struct Probe final : engine::Cloneable<Probe> {
    std::string label = "default";
    float speed = 1;
    int count = 0;
    bool flag = false;
    engine::Color32 tint{};
    engine::AnimationCurve fade;
    std::string sawAtAwake;

protected:
    // "Last" is the final root in the first test's file. If components woke while the tree was
    // still being built, an object standing earlier in the file would not find it.
    void awake() override {
        // Every object of the file exists by now, wherever it stands.
        engine::GameObject* last = engine::FrameLoop::current()->findObject("Last");
        // "nothing" tells an awake() that ran too early from one that never ran, which leaves the
        // string empty.
        sawAtAwake = last != nullptr ? "Last" : "nothing";
    }
};

void registerProbe() {
    engine::registerUiComponents();
    // The registry is reached through instance() and shared by the tests of one process, so adding
    // "Probe" again has to be harmless. read() gets each field with its default in it, and a value
    // that cannot be parsed leaves that default: "many" keeps count at 0.
    engine::ComponentRegistry::instance().add("Probe", [](const engine::PropertyReader& p) {
        auto probe = std::make_unique<Probe>();
        p.read("label", probe->label);
        p.read("speed", probe->speed);
        p.read("count", probe->count);
        p.read("flag", probe->flag);
        p.read("tint", probe->tint);
        p.read("fade", probe->fade);
        return probe;
    });
}

TEST(SceneFile, BuildsTheTreeWithComponentsAndProperties) {
    registerProbe();
    testing_support::TempFolder folder;
    folder.write("Scenes/Test.xml", R"(<?xml version="1.0"?>
<scene name="Test">
  <object name="Root">
    <object name="Child" active="false">
      <component type="Probe">
        <property name="label">hello</property>
        <property name="speed">2.5</property>
        <property name="count">7</property>
        <property name="flag">true</property>
        <property name="tint">#FF800040</property>
        <property name="fade"><key time="0" value="0"/><key time="2" value="1" in="0.5" out="0.5"/></property>
      </component>
    </object>
    <object name="Awake"><component type="Probe"/><component type="Probe" enabled="false"/></object>
    <object name="Box">
      <component type="RectTransform">
        <property name="anchorMin">0 0</property>
        <property name="anchorMax">0 0</property>
        <property name="pivot">0 0</property>
        <property name="anchoredPosition">10 20</property>
        <property name="sizeDelta">300 40.5</property>
        <property name="rotation">0</property>
      </component>
    </object>
  </object>
  <object name="Last"/>
</scene>
)");
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::registerSceneFiles(loop, folder / "Scenes");
    ASSERT_TRUE(loop.hasScene("Test"));
    loop.loadSceneImmediate("Test");
    engine::GameObject* child = loop.findObject("Root/Child");
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->activeSelf());
    const Probe* probe = child->getComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->label, "hello");
    EXPECT_FLOAT_EQ(probe->speed, 2.5f);
    EXPECT_EQ(probe->count, 7);
    EXPECT_TRUE(probe->flag);
    // #FF800040 is read as pairs of hex digits, red, green, blue, then alpha: FF is 255, 80 is
    // 128, 00 is 0 and 40 is 64.
    EXPECT_EQ(probe->tint, (engine::Color32{255, 128, 0, 64}));
    ASSERT_EQ(probe->fade.keys().size(), 2u);
    EXPECT_FLOAT_EQ(probe->fade.evaluate(2), 1);
    EXPECT_FLOAT_EQ(probe->fade.keys()[1].inTangent, 0.5f);
    engine::GameObject* awake = loop.findObject("Root/Awake");
    // Root/Awake stands before Last in the file, so finding Last proves that the whole tree was
    // there first.
    EXPECT_EQ(awake->getComponent<Probe>()->sawAtAwake, "Last");
    ASSERT_EQ(awake->componentCount(), 2u);
    EXPECT_FALSE(awake->component(1).enabled()) << "a component the scene switches off";
    const auto* box = loop.findObject("Root/Box")->getComponent<engine::RectTransform>();
    ASSERT_NE(box, nullptr);
    // With both anchors and the pivot at 0 0 nothing is stretched or shifted: the corner is
    // anchoredPosition, 10 and 20, and the size is sizeDelta, 300 by 40.5.
    EXPECT_EQ(box->worldRect(), (engine::Rect{10, 20, 300, 40.5f}));
}

TEST(SceneFile, ErrorsNameFileLineAndObject) {
    registerProbe();
    testing_support::LogCapture log;
    testing_support::TempFolder folder;
    const std::string path = folder.write("Bad.xml", R"(<scene name="Bad">
  <object name="Root">
    <component type="Nope"/>
    <component type="Probe">
      <property name="count">many</property>
    </component>
    <component type="RectTransform"><property name="pivot">0.5</property></component>
  </object>
</scene>
)");
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::Scene& scene = loop.activeScene();
    // Unknown types and unreadable values do not fail the load: the three faults are logged, the
    // rest is built and the result is true. Text that is not well-formed, as in Broken.xml below,
    // gives false.
    EXPECT_TRUE(engine::loadSceneFile(path, scene));
    EXPECT_TRUE(
        log.contains(engine::LogKind::Error, path + ":3: Root: no component type \"Nope\""));
    EXPECT_TRUE(log.contains(engine::LogKind::Error,
                             path + ":5: Root: property count holds \"many\", not a whole number"));
    EXPECT_EQ(scene.find("Root", engine::FindMode::IncludeInactive)->getComponent<Probe>()->count,
              0);
    EXPECT_TRUE(log.contains(engine::LogKind::Error,
                             path + ":7: Root: property pivot holds \"0.5\", not two numbers"));

    const std::string broken =
        folder.write("Scenes/Broken.xml", "<scene>\n<object name=\"x\">\n</scene>\n");
    EXPECT_FALSE(engine::loadSceneFile(broken, scene));
    EXPECT_TRUE(log.contains(engine::LogKind::Error, broken + ":3: "));

    // Loaded as a scene of the game, the errors are shown on the screen, not hidden.
    engine::registerSceneFiles(loop, folder / "Scenes");
    // The scene tag in this file has no name attribute, so the name Broken comes from the file's
    // name.
    loop.loadSceneImmediate("Broken");
    const engine::GameObject* shown = loop.findObject("SceneFileErrors/Problems");
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->getComponent<engine::Text>()->text.find(broken + ":3: "), std::string::npos);
}

TEST(SceneFile, RootsMarkedToSurviveOutliveLoadsAndAreBuiltOnce) {
    registerProbe();
    testing_support::TempFolder folder;
    folder.write("Scenes/Keep.xml", R"(<scene name="Keep">
  <object name="Music" dontDestroyOnLoad="true"><component type="Probe"/></object>
  <object name="Screen"/>
</scene>
)");
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::registerSceneFiles(loop, folder / "Scenes");
    loop.loadSceneImmediate("Keep");
    ASSERT_EQ(loop.persistentScene().rootCount(), 1u);
    // The address is kept for the second load: a count of 1 alone could also mean that Music was
    // destroyed and built anew.
    engine::GameObject* music = &loop.persistentScene().root(0);
    EXPECT_EQ(music->name(), "Music");
    loop.loadSceneImmediate("Keep");
    ASSERT_EQ(loop.persistentScene().rootCount(), 1u) << "not built a second time";
    EXPECT_EQ(&loop.persistentScene().root(0), music) << "the same object lives on";
    ASSERT_EQ(loop.activeScene().rootCount(), 1u);
    EXPECT_EQ(loop.activeScene().root(0).name(), "Screen");
}

// A scene nested 50 000 deep, or a mixer 100 000 deep, is refused with a clear error instead
// of exhausting the stack.
TEST(SceneFile, NestingIsCappedAtTwoHundredFiftySix) {
    std::string scene = "<scene name=\"Deep\">";
    for (int i = 0; i < 50000; ++i) {
        scene += "<object name=\"o\">";
    }
    for (int i = 0; i < 50000; ++i) {
        scene += "</object>";
    }
    scene += "</scene>";
    testing_support::LogCapture log;
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::loadSceneText(scene, "deep.xml", loop.activeScene());
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "nested deeper than 256"));

    std::string mixer = "<mixer>";
    for (int i = 0; i < 100000; ++i) {
        mixer += "<group name=\"g\">";
    }
    for (int i = 0; i < 100000; ++i) {
        mixer += "</group>";
    }
    mixer += "</mixer>";
    // The mixer's refusal comes back in the result, so the message is read from there, and only
    // after the assertion that it holds no value.
    const auto refused = engine::AudioMixer::parseXml(mixer);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("nested deeper than 256"), std::string::npos)
        << refused.error();
}

// A run that needs a scene's actors builds only them: the rest of the file is not built (a
// component type it does not know is not even looked at), and the ancestors stay bare.
TEST(SceneFile, OnlyTheSubtreesAskedForAreBuilt) {
    registerProbe();
    testing_support::TempFolder folder;
    // The unknown type NoSuchScreen stands twice outside the wanted subtrees, once beside Actors
    // and once in a root of its own. Building either would log an error, so a log without the name
    // shows that neither was tried.
    folder.write("Scenes/Part.xml", R"(<?xml version="1.0"?>
<scene name="Part">
  <object name="Phone">
    <component type="Probe"><property name="label">phone</property></component>
    <object name="Screens"><component type="NoSuchScreen"/></object>
    <object name="Actors" active="false">
      <object name="Velko"><component type="Probe"><property name="label">velko</property></component></object>
    </object>
    <object name="ActorsToo"><component type="Probe"/></object>
  </object>
  <object name="Game"><component type="Probe"><property name="label">game</property></component></object>
  <object name="Loading"><component type="NoSuchScreen"/></object>
</scene>
)");
    testing_support::LogCapture log;
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    // A path names objects from the root down and may name a root itself, as Game does. Phone is
    // created because Actors needs its parent, but Phone's own Probe is left out.
    ASSERT_TRUE(engine::loadSceneSubtrees(folder / "Scenes/Part.xml", loop.activeScene(),
                                          {"Phone/Actors", "Game"}));
    EXPECT_FALSE(log.contains(engine::LogKind::Error, "NoSuchScreen"));
    engine::GameObject* phone = loop.findObject("Phone");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->getComponent<Probe>(), nullptr);
    EXPECT_EQ(loop.findObject("Screens"), nullptr);
    // ActorsToo begins with the letters of the wanted Actors, so matching paths as plain text
    // instead of by whole names would let it in.
    EXPECT_EQ(loop.findObject("ActorsToo"), nullptr);
    EXPECT_EQ(loop.findObject("Loading"), nullptr);
    engine::GameObject* velko = loop.findObject("Phone/Actors/Velko");
    ASSERT_NE(velko, nullptr);
    ASSERT_NE(velko->getComponent<Probe>(), nullptr);
    EXPECT_EQ(velko->getComponent<Probe>()->label, "velko");
    // The wanted object keeps its own active="false". Its bare name is enough to find it below a
    // root, so the nulls above mean absence, not a path that was too short.
    EXPECT_FALSE(loop.findObject("Actors")->activeSelf());
    ASSERT_NE(loop.findObject("Game"), nullptr);
    EXPECT_EQ(loop.findObject("Game")->getComponent<Probe>()->label, "game");
}

}  // namespace
