// The sample scene of the resources: it loads whole (every reference found, the badge
// picture decoded), reacts to taps, drags and the wheel headless, and in a real SDL window
// on the dummy video driver it takes mouse, wheel, touch, key and controller events and draws the
// same picture as the headless capture.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/Compositor.h"
#include "engine/render/DrawList.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/ShapingFont.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputDispatch.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "host/null/NullHost.h"
#include "host/sdl/SdlDrawListRenderer.h"
#include "host/sdl/SdlHost.h"
#include "host/sdl/SdlPictureDecoder.h"
#include "support/InputDriver.h"
#include "support/LogCapture.h"
#include "support/PictureCompare.h"
#include "support/Succeeded.h"
#include "support/TempFolder.h"

namespace {

using namespace engine;

// Each test loads the same sample scene into a new FrameLoop in virtual time through load(), which
// also lays it out, then finds controls by path with at() and aims at them with pointIn(). Input
// takes a different route in each: straight into an InputDispatch, as SDL events pushed at a
// window, as keys and pad buttons through a null host, and from a journal that a first run
// recorded. Results are read from the components, the draw list or captured pictures. The
// fixture's constructor sets the shared canvas size, resources folder and picture decoder before
// anything loads.
const std::string resources = KELVANE_RESOURCES_DIR;

// Appends the action of each press to a vector owned by the test, so that the order of arrival can
// be compared. The vector has to be set before the first action arrives, since onAction() uses the
// pointer without a check.
struct ActionRecorder final : Cloneable<ActionRecorder>, IActionHandler {
    std::vector<Action>* seen = nullptr;
    void onAction(ActionEvent& event) override {
        // Releases are passed over, so a press and its release count once.
        if (event.down) {
            seen->push_back(event.action);
        }
    }
};

class SampleScene : public ::testing::Test {
protected:
    // Runs again before every test of the fixture. The picture cache's folder is set through a
    // static call, so a test elsewhere in the same program that pointed it at a temporary folder
    // does not affect these.
    SampleScene() {
        registerUiComponents();
        host::installPictureDecoder();
        PictureCache::setResourcesFolder(resources);
        RectTransform::setCanvasSize({1440, 2560});
    }
    // Texts measured with the real font, as the game measures them.
    static bool load(FrameLoop& loop, const TextMeasure& measure) {
        // A failed load returns before the layout, and the callers assert on the result before
        // they look for any control.
        if (!loadSceneFile(resources + "/Scenes/Sample.xml", loop.activeScene())) {
            return false;
        }
        // The rectangles get their sizes here, before any frame has run, so pointIn() can be used
        // straight after a load.
        runLayout(loop, measure);
        return true;
    }
    // Paths are resolved from the scene's first root and leave out its name, as in
    // "Toggle/Checkmark".
    static GameObject& at(FrameLoop& loop, const char* path) {
        GameObject* object = loop.activeScene().root(0).find(path);
        EXPECT_NE(object, nullptr) << path;
        return *object;
    }
    // The canvas point at a fraction across and up an object's rectangle.
    static Vec2 pointIn(GameObject& object, float fx = 0.5f, float fy = 0.5f) {
        // The rectangle is read at the time of the call, so a point kept across a layout or a zoom
        // can be out of date. With x 100 and width 200, a fraction of 0.9 gives 280.
        const Rect r = object.getComponent<RectTransform>()->worldRect();
        return {r.x + r.width * fx, r.y + r.height * fy};
    }
};

TEST_F(SampleScene, LoadsWholeAndReactsToInput) {
    FrameLoop loop(ClockMode::Virtual);
    testing_support::LogCapture log;
    const auto opened = engine::ShapingFont::open(KELVANE_RESOURCES_DIR "/Fonts");
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<engine::ShapingFont>& font = *opened;
    ASSERT_TRUE(load(loop, {font.get(), 1}));
    EXPECT_EQ(runLayout(loop, {font.get(), 1}), 0) << "nothing changed since the load";
    EXPECT_GT(runLayout(loop, {font.get(), 0.375f}, LayoutScope::Everything), 0)
        << "at a new scale every text is measured again";
    runLayout(loop, {font.get(), 1}, LayoutScope::Everything);
    EXPECT_EQ(log.count(LogKind::Error), 0u);
    EXPECT_EQ(log.count(LogKind::Warning), 0u);

    const auto& badge = *at(loop, "Pictures/Badge/Picture").getComponent<Image>();
    ASSERT_TRUE(badge.picture);
    EXPECT_EQ(badge.picture->width, 256);

    InputDispatch input(loop);
    const auto tap = [&](Vec2 p) {
        input.pointerDown(p);
        input.pointerUp(p);
    };

    GameObject& toggleObject = at(loop, "Toggle");
    auto& toggle = *toggleObject.getComponent<Toggle>();
    auto& check = *at(loop, "Toggle/Checkmark").getComponent<Image>();
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(check.enabled());
    tap(pointIn(toggleObject));
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(check.enabled()) << "the check mark follows the toggle";

    GameObject& sliderObject = at(loop, "Slider");
    auto& slider = *sliderObject.getComponent<Slider>();
    EXPECT_EQ(slider.value(), 4);
    input.pointerDown(pointIn(sliderObject, 0.9f));
    input.pointerUp(pointIn(sliderObject, 0.9f));
    EXPECT_EQ(slider.value(), 9);
    EXPECT_FLOAT_EQ(at(loop, "Slider/Fill").getComponent<RectTransform>()->anchorMax.x, 0.9f);
    EXPECT_FLOAT_EQ(at(loop, "Slider/Handle").getComponent<RectTransform>()->anchorMin.x, 0.9f);

    GameObject& buttonObject = at(loop, "Button");
    int clicks = 0;
    buttonObject.getComponent<Button>()->addListener([&clicks] { ++clicks; });
    tap(pointIn(at(loop, "Button/Label")));  // the label lets the tap through
    EXPECT_EQ(clicks, 1);

    // Bubbles sized by their words: a long message wraps and stands taller than "ok".
    const auto heightOf = [&](const char* path) {
        return at(loop, path).getComponent<RectTransform>()->rect().height;
    };
    EXPECT_GT(heightOf("ScrollView/Content/Item01"), 1.5f * heightOf("ScrollView/Content/Item02"));
    EXPECT_LE(
        at(loop, "ScrollView/Content/Item01/Label").getComponent<RectTransform>()->rect().width,
        at(loop, "ScrollView/Content/Item01").getComponent<RectTransform>()->rect().width)
        << "the text wraps inside its bubble";

    GameObject& view = at(loop, "ScrollView");
    auto& scroll = *view.getComponent<ScrollRect>();
    ASSERT_GT(scroll.scrollableHeight(), 0) << "twenty items are taller than the view";
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1);
    input.wheel(pointIn(view), -3);
    EXPECT_LT(scroll.verticalNormalizedPosition(), 1);
}

// Scrolling the sample's list with the wheel and with drags, each frame drawn over the last
// is the frame drawn whole; the list's content moved by whole pixels (a drag's) moves as a
// layer, by a wheel step between pixels (60 units at three eighths of a pixel) as before.
TEST_F(SampleScene, ScrollingTheListDrawsEachFrameAsTheWholeFrame) {
    FrameLoop loop(ClockMode::Virtual);
    const auto opened = engine::ShapingFont::open(KELVANE_RESOURCES_DIR "/Fonts");
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<engine::ShapingFont>& font = *opened;
    constexpr int width = 540;
    constexpr int height = 960;
    const float scale = host::DrawListRenderer::phoneFit(width, height).scale;
    const TextMeasure measure{font.get(), scale};
    ASSERT_TRUE(load(loop, measure));
    GlyphAtlas atlas;
    DrawList list;
    ScreenCompositor kept;
    const auto frame = [&](const char* step) {
        SCOPED_TRACE(step);
        runLayout(loop, measure);
        buildDrawList(loop, list, font.get(), &atlas, scale);
        const ScreenCompositor::Shown shown = kept.compose(list, width, height, scale);
        ScreenCompositor fresh;
        const ScreenCompositor::Shown whole = fresh.compose(list, width, height, scale);
        EXPECT_TRUE(shown.image->pixels == whole.image->pixels);
    };
    frame("first");
    InputDispatch input(loop);
    GameObject& view = at(loop, "ScrollView");
    const Vec2 middle = pointIn(view);
    for (int i = 0; i < 3; ++i) {
        input.wheel(middle, -1);  // the sample's step of 60 units: 22.5 pixels here
        frame("a wheel step down");
    }
    // A drag moves the list by the pointer's way, in whole pixels of this window.
    const float pixel = 1 / scale;
    input.pointerDown(middle);
    for (int i = 1; i <= 4; ++i) {
        input.pointerMove({middle.x, middle.y + 7 * pixel * static_cast<float>(i)});
        frame("dragged up seven pixels");
    }
    input.pointerUp({middle.x, middle.y + 28 * pixel});
    input.pointerDown(middle);
    input.pointerMove({middle.x, middle.y - 0.5f * pixel});
    frame("dragged down half a pixel");
    input.pointerUp({middle.x, middle.y - 0.5f * pixel});
    for (int i = 0; i < 6; ++i) {
        input.wheel(middle, 1);
        frame("a wheel step up, to the top");
    }
    EXPECT_EQ(kept.layerMoves(), 4)
        << "the drags moved the list as a layer, the wheel between pixels";
}

TEST_F(SampleScene, AWindowOnTheDummyDriverTakesClicksAndDrawsAsHeadless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::WindowOptions options;
    options.fontsFolder = KELVANE_RESOURCES_DIR "/Fonts";
    options.width = 270;
    options.height = 480;
    std::unique_ptr<host::SdlHost> window = host::SdlHost::open(options);
    ASSERT_TRUE(window) << SDL_GetError();
    FrameLoop loop(ClockMode::Virtual, window.get());
    InputSystem::install(loop);
    const TextMeasure measure{window->font(), window->pixelsPerUnit()};
    loop.setPreRenderPhase([&loop, measure] { runLayout(loop, measure); });
    ASSERT_TRUE(load(loop, measure));
    loop.runFrame();
    // A frame that would show what the window shows is neither drawn nor presented.
    const std::uint64_t presented = window->presentedFrames();
    EXPECT_GE(presented, 1u);
    loop.runFrame();
    loop.runFrame();
    EXPECT_EQ(window->presentedFrames(), presented);

    // A click on the toggle, as the window's mouse gives it, in window coordinates.
    const int width = static_cast<int>(window->outputSize().x);
    const int height = static_cast<int>(window->outputSize().y);
    const CanvasFit fit = host::DrawListRenderer::phoneFit(width, height);
    const Vec2 canvas = pointIn(at(loop, "Toggle"));
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = static_cast<int>(fit.offset.x + canvas.x * fit.scale);
    event.button.y = height - static_cast<int>(fit.offset.y + canvas.y * fit.scale);
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&event);
    loop.runFrame();
    EXPECT_FALSE(at(loop, "Toggle").getComponent<Toggle>()->isOn());
    EXPECT_GT(window->presentedFrames(), presented) << "the toggle's change is drawn";

    // The mouse clicks SDL makes up from touches are not taken twice.
    event.button.which = SDL_TOUCH_MOUSEID;
    event.type = SDL_MOUSEBUTTONDOWN;
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&event);
    loop.runFrame();
    EXPECT_FALSE(at(loop, "Toggle").getComponent<Toggle>()->isOn());

    // Two fingers on the badge move apart: a pinch that zooms it.
    GameObject& badge = at(loop, "Pictures/Badge");
    const auto finger = [&](Uint32 type, SDL_FingerID id, float fx) {
        const Vec2 p = pointIn(badge, fx);
        SDL_Event touch{};
        touch.type = type;
        touch.tfinger.fingerId = id;
        touch.tfinger.x = (fit.offset.x + p.x * fit.scale) / static_cast<float>(width);
        touch.tfinger.y = (static_cast<float>(height) - (fit.offset.y + p.y * fit.scale)) /
                          static_cast<float>(height);
        SDL_PushEvent(&touch);
    };
    finger(SDL_FINGERDOWN, 1, 0.4f);
    finger(SDL_FINGERDOWN, 2, 0.6f);
    finger(SDL_FINGERMOTION, 2, 0.8f);
    finger(SDL_FINGERUP, 2, 0.8f);
    finger(SDL_FINGERUP, 1, 0.4f);
    loop.runFrame();
    EXPECT_GT(badge.getComponent<ZoomView>()->zoom(), 1.5f) << "the fingers' distance doubled";

    // The wheel over the scroll view, which the mouse has not moved to before.
    GameObject& view = at(loop, "ScrollView");
    const Vec2 over = pointIn(view);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    wheel.wheel.preciseY = -2;
    wheel.wheel.mouseX = static_cast<int>(fit.offset.x + over.x * fit.scale);
    wheel.wheel.mouseY = height - static_cast<int>(fit.offset.y + over.y * fit.scale);
    SDL_PushEvent(&wheel);
    loop.runFrame();
    EXPECT_LT(view.getComponent<ScrollRect>()->verticalNormalizedPosition(), 1);

    // Keys and controller buttons arrive as the screens' actions; the fullscreen keys do not.
    std::vector<Action> keys;
    loop.activeScene().createRoot("Keys").addComponent<ActionRecorder>().seen = &keys;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&key);
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    button.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    SDL_PushEvent(&button);
    loop.runFrame();
    EXPECT_EQ(keys, (std::vector<Action>{Action::Submit, Action::Cancel, Action::Menu}));

    testing_support::TempFolder folder;
    ASSERT_TRUE(testing_support::succeeded(window->capture(folder / "window.png")));
    DrawList list;
    const auto opened = engine::ShapingFont::open(KELVANE_RESOURCES_DIR "/Fonts");
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<engine::ShapingFont>& font = *opened;
    GlyphAtlas atlas;
    buildDrawList(loop, list, font.get(), &atlas, fit.scale);
    ASSERT_TRUE(testing_support::succeeded(
        host::captureFrame(list, width, height, folder / "headless.png")));
    EXPECT_LT(testing_support::differingShare(folder / "window.png", folder / "headless.png", 3),
              0.01);

    // F11 is the host's own: it toggles fullscreen and never reaches the screens.
    keys.clear();
    key.key.keysym.sym = SDLK_F11;
    SDL_PushEvent(&key);
    loop.runFrame();
    EXPECT_TRUE(window->isFullscreen());
    EXPECT_TRUE(keys.empty());
}

// Keyboard alone, then a controller alone, through the null host as a player would use them.
TEST_F(SampleScene, EveryControlCanBeUsedWithTheKeyboardAloneAndWithAController) {
    host::NullHost host;
    FrameLoop loop(ClockMode::Virtual, &host);
    InputSystem& input = InputSystem::install(loop);
    const auto opened = engine::ShapingFont::open(KELVANE_RESOURCES_DIR "/Fonts");
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<engine::ShapingFont>& font = *opened;
    ASSERT_TRUE(load(loop, {font.get(), 1}));
    loop.runFrame();
    int clicks = 0;
    at(loop, "Button").getComponent<Button>()->addListener([&clicks] { ++clicks; });
    const auto focused = [&input] {
        return input.focusVisible() ? input.focused()->name() : std::string("(none)");
    };
    using testing_support::press;

    press(loop, Key::Tab);
    EXPECT_EQ(focused(), "Badge");
    press(loop, Key::PageUp);
    EXPECT_GT(at(loop, "Pictures/Badge").getComponent<ZoomView>()->zoom(), 1);
    press(loop, Key::Tab);
    EXPECT_EQ(focused(), "Button");
    press(loop, Key::Enter);
    EXPECT_EQ(clicks, 1);
    press(loop, Key::Tab);
    EXPECT_EQ(focused(), "Toggle");
    press(loop, Key::Space);
    EXPECT_FALSE(at(loop, "Toggle").getComponent<Toggle>()->isOn());
    press(loop, Key::Tab);
    EXPECT_EQ(focused(), "Slider");
    press(loop, Key::Right);
    EXPECT_EQ(at(loop, "Slider").getComponent<Slider>()->value(), 5);
    press(loop, Key::Tab);
    EXPECT_EQ(focused(), "ScrollView");
    press(loop, Key::PageDown);
    EXPECT_LT(at(loop, "ScrollView").getComponent<ScrollRect>()->verticalNormalizedPosition(), 1);

    // The right stick pages the list back to its top, where Up leaves it.
    press(loop, PadButton::RightStickUp);
    EXPECT_EQ(at(loop, "ScrollView").getComponent<ScrollRect>()->verticalNormalizedPosition(), 1);
    press(loop, PadButton::DpadUp);
    EXPECT_EQ(focused(), "Slider");
    press(loop, PadButton::DpadLeft);
    EXPECT_EQ(at(loop, "Slider").getComponent<Slider>()->value(), 4);
    press(loop, PadButton::LeftStickUp);
    EXPECT_EQ(focused(), "Toggle");
    press(loop, PadButton::A);
    EXPECT_TRUE(at(loop, "Toggle").getComponent<Toggle>()->isOn());
    press(loop, PadButton::DpadLeft);
    EXPECT_EQ(focused(), "Button");
    press(loop, PadButton::A);
    EXPECT_EQ(clicks, 2);

    // The focus shows as an accent outline around the control.
    DrawList list;
    buildDrawList(loop, list);
    const Rect button = at(loop, "Button").getComponent<RectTransform>()->worldRect();
    ASSERT_GE(list.quads.size(), 4u);
    const DrawQuad& top = list.quads[list.quads.size() - 3];
    EXPECT_EQ(top.color, (Color32{0x4E, 0xA1, 0xFF, 0xFF}));
    EXPECT_FLOAT_EQ(top.corners[1].y, button.y + button.height + 10);
}

// A recorded headless run in virtual time replays to the same frames.
TEST_F(SampleScene, ARecordedRunReplaysToIdenticalCaptures) {
    testing_support::TempFolder folder;
    const std::string journal = folder / "run.journal";
    const auto opened = engine::ShapingFont::open(KELVANE_RESOURCES_DIR "/Fonts");
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<engine::ShapingFont>& font = *opened;
    const auto play = [&](bool record, const std::string& capture, bool& toggleOn, float& slider) {
        host::NullHost host(270, 480);
        host.setFont(font.get());
        host.recordFrames(&host::captureFrame);
        FrameLoop loop(ClockMode::Virtual, &host);
        InputSystem::install(loop);
        const TextMeasure measure{font.get(), host.pixelsPerUnit()};
        loop.setPreRenderPhase([&loop, measure] { runLayout(loop, measure); });
        ASSERT_TRUE(testing_support::succeeded(record ? loop.recordInput(journal)
                                                      : loop.replayInput(journal)));
        ASSERT_TRUE(load(loop, measure));
        for (int frame = 1; frame <= 12 && !loop.quitRequested(); ++frame) {
            if (record && frame == 3) {
                testing_support::tap(loop, pointIn(at(loop, "Toggle")));
                continue;
            }
            if (record && frame == 6) {
                // The tap left the focus on the toggle: Tab shows it there, a repeat of
                // the held key moves it on to the slider.
                host.push(InputEvent::keyDown(Key::Tab));
                host.push(InputEvent::keyDown(Key::Tab, NoModifier, true));
                InputEvent typed;
                typed.type = InputEvent::Type::Text;
                typed.text = "héllo 100% -";
                host.push(typed);
            }
            if (record && frame == 8) {
                host.push(InputEvent::keyDown(Key::Right));
            }
            loop.runFrame();
        }
        ASSERT_TRUE(testing_support::succeeded(host.capture(capture)));
        toggleOn = at(loop, "Toggle").getComponent<Toggle>()->isOn();
        slider = at(loop, "Slider").getComponent<Slider>()->value();
    };
    bool recordedOn = true, replayedOn = true;
    float recordedValue = 0, replayedValue = 0;
    play(true, folder / "recorded.png", recordedOn, recordedValue);
    play(false, folder / "replayed.png", replayedOn, replayedValue);
    EXPECT_FALSE(recordedOn);
    EXPECT_EQ(recordedValue, 5);
    EXPECT_EQ(replayedOn, recordedOn);
    EXPECT_EQ(replayedValue, recordedValue);
    EXPECT_EQ(testing_support::differingShare(folder / "recorded.png", folder / "replayed.png", 0),
              0.0)
        << "the replay's last frame is the recorded one, pixel for pixel";
}

}  // namespace
