// Keys and controller buttons as actions: the binding table, the focus and where it may go,
// what the focused controls do with actions, held and host-only actions; and controls whose
// parts are destroyed under them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "host/null/NullHost.h"
#include "support/InputDriver.h"

namespace {

using namespace engine;
using testing_support::centreOf;
using testing_support::press;
using testing_support::tap;

// Sends keys, controller buttons, taps and clicks into a loop on a null host, and checks what they
// do to the focus and the controls. The binding table is tested by itself; the other tests share
// the Focus fixture, which stretches a root named Phone over a 1440 by 2560 canvas. They place
// controls with box() and button(), send input, and read focusedName(), click counters or the
// actions a Seen component wrote down. Objects made later lie over earlier ones, which the blocker
// and dialog tests depend on.
TEST(Bindings, NoKeyOrButtonIsBoundTwiceAndModifiersChooseTheMeaning) {
    std::set<std::pair<Key, std::uint8_t>> keys;
    for (const KeyBinding& b : keyBindings()) {
        // A key counts together with its modifiers, so Tab and Shift with Tab are two entries.
        // insert() gives false in second when the pair is already there.
        EXPECT_TRUE(keys.insert({b.key, b.modifiers}).second) << keyName(b.key) << " twice";
    }
    std::set<PadButton> pads;
    for (const PadBinding& b : padBindings()) {
        EXPECT_TRUE(pads.insert(b.button).second) << padButtonName(b.button) << " twice";
    }
    // Ctrl is reported as its own modifier when it is the key pressed, hence the Ctrl row with
    // CtrlHeld. Ctrl does not stop Enter from being Submit, but Alt changes the outcome: with
    // Enter it means Fullscreen, with Tab nothing at all.
    const struct {
        Key key;
        std::uint8_t modifiers;
        std::optional<Action> action;
    } cases[] = {
        {Key::Tab, NoModifier, Action::Next},
        {Key::Tab, ShiftHeld, Action::Previous},
        {Key::PageDown, NoModifier, Action::PageDown},
        {Key::PageDown, CtrlHeld, Action::TabRight},
        {Key::Ctrl, CtrlHeld, Action::Skip},
        {Key::Enter, CtrlHeld, Action::Submit},  // pressed while skip is held
        {Key::Enter, AltHeld, Action::Fullscreen},
        {Key::Digit3, NoModifier, Action::Option3},
        {Key::Grave, NoModifier, Action::DebugConsole},
        {Key::Q, NoModifier, Action::QuickSettings},
        {Key::Backspace, NoModifier, Action::BackToChoice},
        {Key::Tab, AltHeld, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actionForKey(c.key, c.modifiers), c.action)
            << keyName(c.key) << " with " << int(c.modifiers);
    }
    EXPECT_EQ(actionForPad(PadButton::RightTrigger), Action::Skip);
    EXPECT_EQ(actionForPad(PadButton::LeftStickDown), Action::Down);
    EXPECT_EQ(actionForPad(PadButton::LeftTrigger), Action::BackToChoice);
    EXPECT_EQ(optionNumber(Action::Option9), 9);
    EXPECT_EQ(optionNumber(Action::Submit), 0);

    // The README shows players the table the engine binds with, exactly.
    std::ifstream readme(std::string(KELVANE_RESOURCES_DIR) + "/../README.md");
    // A README that cannot be opened reads as an empty string, so a missing file fails the search
    // for the table's text.
    const std::string text{std::istreambuf_iterator<char>(readme), {}};
    EXPECT_NE(text.find(controlsTable()), std::string::npos)
        << "README.md: paste the output of `kelvane --controls` under Controls";
}

// seen points at a vector owned by the test and has to be set before the first action arrives, as
// onAction() writes straight through it. The bool is true for a press and false for a release.
struct Seen final : Cloneable<Seen>, IActionHandler {
    std::vector<std::pair<Action, bool>>* seen = nullptr;
    void onAction(ActionEvent& e) override { seen->emplace_back(e.action, e.down); }
};

class Focus : public ::testing::Test {
protected:
    Focus() : input(InputSystem::install(loop)) {
        RectTransform::setCanvasSize({1440, 2560});
        root = &loop.activeScene().createRoot("Phone");
        auto& t = root->addComponent<RectTransform>();
        t.anchorMin = {0, 0};
        t.anchorMax = {1, 1};
        t.sizeDelta = {0, 0};
        loop.runFrame();
    }
    GameObject& box(GameObject& parent, const char* name, Rect r) {
        GameObject& o = parent.createChild(name);
        auto& t = o.addComponent<RectTransform>();
        // With anchors and pivot at 0 0 the rectangle is measured from the parent's lower left
        // corner and y grows upward: {800, 1500, 400, 150} covers 800 to 1200 across and 1500 to
        // 1650 up. The Image gives the box a surface that can stop a tap, which is all a blocker
        // needs.
        t.anchorMin = t.anchorMax = t.pivot = {0, 0};
        t.anchoredPosition = {r.x, r.y};
        t.sizeDelta = {r.width, r.height};
        o.addComponent<Image>();
        return o;
    }
    Button& button(GameObject& parent, const char* name, Rect r, int* clicks) {
        Button& b = box(parent, name, r).addComponent<Button>();
        b.addListener([clicks] { ++*clicks; });
        return b;
    }
    std::string focusedName() const {
        GameObject* f = input.focused();
        // An object can hold the focus while the focus is hidden, so both are asked; a hidden
        // focus reads as "(none)".
        return input.focusVisible() && f != nullptr ? f->name() : "(none)";
    }

    // The order of these members matters: the loop takes the host's address, and input is bound by
    // installing the input system into the finished loop. C++ initialises members in the order
    // they are declared, whatever the constructor lists.
    host::NullHost host;
    FrameLoop loop{ClockMode::Virtual, &host};
    InputSystem& input;
    GameObject* root = nullptr;
};

TEST_F(Focus, TabGoesInReadingOrderSkipsWhatCannotBeUsedAndSubmitClicks) {
    int top = 0, left = 0, right = 0, off = 0, greyed = 0;
    // The buttons are made out of reading order, so the Tab order has to come from their places:
    // Top at y 2000, then Left and Right, both at 1500, by their x.
    button(*root, "Right", {800, 1500, 400, 150}, &right);
    button(*root, "Top", {100, 2000, 400, 150}, &top);
    button(*root, "Left", {100, 1500, 400, 150}, &left);
    button(*root, "Off", {100, 1000, 400, 150}, &off).interactable = false;
    // Greyed is itself left interactable; the CanvasGroup on its parent is what bars it.
    GameObject& group = root->createChild("Group");
    group.addComponent<RectTransform>();
    group.addComponent<CanvasGroup>().interactable = false;
    button(group, "Greyed", {100, 500, 400, 150}, &greyed);

    EXPECT_EQ(focusedName(), "(none)") << "no focus shows before a key is used";
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Top") << "the first key shows the focus on the first control";
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Left");
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Right");
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Top") << "Tab wraps past the controls that cannot be used";
    press(loop, Key::Tab, ShiftHeld);
    EXPECT_EQ(focusedName(), "Right");
    press(loop, Key::Left);
    EXPECT_EQ(focusedName(), "Left");
    press(loop, Key::Up);
    EXPECT_EQ(focusedName(), "Top");
    press(loop, Key::Space);
    press(loop, PadButton::A);
    EXPECT_EQ(top, 2) << "Space and the controller's A press the focused button";
    EXPECT_EQ(left + right + off + greyed, 0);

    tap(loop, centreOf(loop, "Phone/Right"));
    EXPECT_EQ(right, 1);
    EXPECT_EQ(focusedName(), "(none)") << "a tap hides the focus";
    press(loop, Key::Enter);
    EXPECT_EQ(right, 1) << "Submit with the focus hidden presses nothing";
    EXPECT_EQ(focusedName(), "Right") << "and shows the focus on the control last tapped";
}

TEST_F(Focus, AnExplicitOrderComesBeforeReadingOrder) {
    int clicks = 0;
    button(*root, "Top", {100, 2000, 400, 150}, &clicks);
    // By place Top would come first; an order of -1 puts Bottom ahead of a control that has no
    // FocusOrder.
    button(*root, "Bottom", {100, 500, 400, 150}, &clicks)
        .gameObject()
        .addComponent<FocusOrder>()
        .order = -1;
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Bottom");
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Top");
}

TEST_F(Focus, StaysInsideTheTopmostModalLayerAndNeverGoesUnderABlocker) {
    int below = 0, covered = 0, inDialog = 0;
    button(*root, "Below", {100, 2000, 400, 150}, &below);
    button(*root, "Covered", {100, 300, 400, 150}, &covered);
    box(*root, "Blocker", {0, 0, 1440, 600});  // an image over the lower part of the screen
    std::vector<std::pair<Action, bool>> screenSaw;
    root->addComponent<Seen>().seen = &screenSaw;

    // Covered, from 300 to 450 up, lies wholly within the Blocker's 0 to 600, so the second Tab
    // finds nowhere else to go and stays on Below.
    press(loop, Key::Tab);
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Below") << "what a finger cannot reach, the focus cannot either";

    GameObject& dialog = box(*root, "Dialog", {200, 1000, 1000, 600});
    dialog.addComponent<ModalLayer>();
    std::vector<std::pair<Action, bool>> dialogSaw;
    dialog.addComponent<Seen>().seen = &dialogSaw;
    button(dialog, "Ok", {300, 1100, 300, 150}, &inDialog);
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Ok");
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Ok") << "the focus stays in the dialog";
    press(loop, Key::Escape);
    EXPECT_EQ(dialogSaw.back(), std::make_pair(Action::Cancel, true));
    // Cancel alone is looked for, so entries that the earlier Tabs may have left in screenSaw do
    // not matter.
    EXPECT_TRUE(std::find(screenSaw.begin(), screenSaw.end(),
                          std::make_pair(Action::Cancel, true)) == screenSaw.end())
        << "the screen below the dialog hears nothing";

    dialog.setActive(false);
    press(loop, Key::Tab);
    EXPECT_EQ(focusedName(), "Below");
    EXPECT_EQ(below + covered + inDialog, 0);
}

TEST_F(Focus, AFullScreenBlockerStopsActionsAsItStopsTaps) {
    int clicks = 0;
    button(*root, "Button", {100, 2000, 400, 150}, &clicks);
    std::vector<std::pair<Action, bool>> under;
    // Screen is made before the Blocker and Over after it, so one handler lies under it and the
    // other above.
    root->createChild("Screen").addComponent<Seen>().seen = &under;
    press(loop, Key::Tab);
    ASSERT_EQ(focusedName(), "Button");

    GameObject& blocker = box(*root, "Blocker", {0, 0, 1440, 2560});
    std::vector<std::pair<Action, bool>> over;
    root->createChild("Over").addComponent<Seen>().seen = &over;
    // Button had the focus when the Blocker came, so this Enter checks that a control already
    // focused gets no more input once it is covered.
    press(loop, Key::Enter);
    press(loop, Key::Tab);
    tap(loop, centreOf(loop, "Phone/Button"));
    EXPECT_EQ(clicks, 0) << "neither a key nor a tap reaches the button under the blocker";
    EXPECT_TRUE(under.empty());
    // Enter gives two entries, its press and its release; Tab gives one, its press; the tap gives
    // none.
    EXPECT_EQ(over, (std::vector<std::pair<Action, bool>>{
                        {Action::Submit, true}, {Action::Submit, false}, {Action::Next, true}}))
        << "what is drawn over the blocker still hears the keys (Submit let go too: a held "
           "Enter is a held finger)";

    blocker.setActive(false);
    press(loop, Key::Tab);
    press(loop, Key::Enter);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Focus, SlidersScrollViewsAndTogglesAnswerTheirActions) {
    Slider& slider = box(*root, "Slider", {100, 2200, 1000, 80}).addComponent<Slider>();
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    slider.setValue(4);
    Toggle& toggle = box(*root, "Toggle", {100, 2000, 150, 150}).addComponent<Toggle>();
    GameObject& view = box(*root, "List", {100, 200, 1000, 1000});
    ScrollRect& scroll = view.addComponent<ScrollRect>();
    GameObject& content = view.createChild("Content");
    auto& c = content.addComponent<RectTransform>();
    // The content hangs from the view's top edge, so anchoredPosition.y is 0 at the top and grows
    // as the list scrolls down. A height of 5000 in a view of 1000 leaves 4000 to scroll, so the
    // steps below stay clear of the end.
    c.anchorMin = {0, 1};
    c.anchorMax = {1, 1};
    c.pivot = {0.5f, 1};
    c.sizeDelta = {0, 5000};
    scroll.content = &c;
    loop.runFrame();

    press(loop, Key::Tab);
    ASSERT_EQ(focusedName(), "Slider");
    // The value goes from 4 to 5 and 6 with the two Rights, then back to 5 with the controller.
    press(loop, Key::Right);
    press(loop, Key::Right);
    press(loop, PadButton::DpadLeft);
    EXPECT_EQ(slider.value(), 5) << "Left and Right move a focused slider, not the focus";
    press(loop, Key::Tab);
    ASSERT_EQ(focusedName(), "Toggle");
    press(loop, Key::Enter);
    EXPECT_TRUE(toggle.isOn());
    press(loop, Key::Tab);
    ASSERT_EQ(focusedName(), "List");
    // A page is 0.9 times 1000, so 900; Down adds 40 for 940, Up takes it back to 900 and PageUp
    // returns it to 0.
    press(loop, Key::PageDown);
    EXPECT_FLOAT_EQ(c.anchoredPosition.y, 900) << "a page is nine tenths of the view";
    press(loop, Key::Down);
    EXPECT_FLOAT_EQ(c.anchoredPosition.y, 940);
    press(loop, Key::Up);
    press(loop, Key::PageUp);
    EXPECT_FLOAT_EQ(c.anchoredPosition.y, 0);
    // Slider and List are both centred at x 600, while Toggle, though nearer in height, is centred
    // at 175.
    press(loop, Key::Up);
    EXPECT_EQ(focusedName(), "Slider") << "at the top of the list Up moves the focus on";
}

TEST_F(Focus, SkipIsHeldTheFullscreenKeysStayWithTheHostRightClickGoesBack) {
    std::vector<std::pair<Action, bool>> seen;
    root->addComponent<Seen>().seen = &seen;
    loop.input().push(InputEvent::keyDown(Key::Ctrl, CtrlHeld));
    // This is the repeat that a held key sends; it must not add a second press.
    loop.input().push(InputEvent::keyDown(Key::Ctrl, CtrlHeld, true));
    loop.runFrame();
    EXPECT_TRUE(input.isHeld(Action::Skip));
    loop.input().push(InputEvent::keyUp(Key::Ctrl));
    loop.runFrame();
    EXPECT_FALSE(input.isHeld(Action::Skip));
    EXPECT_EQ(seen,
              (std::vector<std::pair<Action, bool>>{{Action::Skip, true}, {Action::Skip, false}}))
        << "a held action is pressed once and let go once";

    seen.clear();
    // F11 switches fullscreen on and Alt with Enter switches it off again, so each has to act
    // once. Alt with Enter must not arrive as Submit as well.
    press(loop, Key::F11);
    EXPECT_TRUE(host.isFullscreen());
    press(loop, Key::Enter, AltHeld);
    EXPECT_FALSE(host.isFullscreen());
    EXPECT_TRUE(seen.empty()) << "the screens never see the fullscreen keys";

    loop.input().push(InputEvent::pointer(InputEvent::Type::SecondaryClick, {700, 700}));
    loop.runFrame();
    EXPECT_EQ(seen, (std::vector<std::pair<Action, bool>>{{Action::Cancel, true}}));
}

TEST_F(Focus, ControlsWhosePartsAreDestroyedSkipThem) {
    Button& b = box(*root, "Button", {100, 100, 300, 150}).addComponent<Button>();
    GameObject& tint = box(*root, "Tint", {500, 100, 100, 100});
    b.targetGraphic = tint.getComponent<Image>();
    Slider& slider = box(*root, "Slider", {100, 400, 800, 80}).addComponent<Slider>();
    slider.fillRect = &slider.gameObject().createChild("Fill").addComponent<RectTransform>();
    slider.handleRect = &slider.gameObject().createChild("Handle").addComponent<RectTransform>();
    Toggle& toggle = box(*root, "Toggle", {100, 600, 150, 150}).addComponent<Toggle>();
    toggle.graphic = &toggle.gameObject().createChild("Check").addComponent<Image>();
    GameObject& view = box(*root, "List", {100, 800, 800, 400});
    ScrollRect& scroll = view.addComponent<ScrollRect>();
    scroll.content = &view.createChild("Content").addComponent<RectTransform>();
    GameObject& pictureView = box(*root, "Zoom", {100, 1400, 800, 400});
    ZoomView& zoom = pictureView.addComponent<ZoomView>();
    zoom.content = &pictureView.createChild("Picture").addComponent<RectTransform>();
    loop.runFrame();

    // Tint stands beside its button, while the other parts are children of the control that refers
    // to them. The controls themselves stay alive.
    for (GameObject* part :
         {&tint, slider.gameObject().find("Fill"), slider.gameObject().find("Handle"),
          toggle.gameObject().find("Check"), view.find("Content"), pictureView.find("Picture")}) {
        GameObject::destroy(*part);
    }
    loop.runFrame();
    // The reference turns false once its target is destroyed, which lets a control tell that the
    // part is gone.
    EXPECT_FALSE(b.targetGraphic);
    // Each control is used as a player would; none may touch its destroyed parts.
    tap(loop, centreOf(loop, "Phone/Button"));
    slider.setValue(0.5f);
    tap(loop, centreOf(loop, "Phone/Toggle"));
    EXPECT_TRUE(toggle.isOn());
    scroll.setVerticalNormalizedPosition(0);
    // Without content there is nothing to scroll, so the height has to be 0 and not one remembered
    // from the destroyed content.
    EXPECT_EQ(scroll.scrollableHeight(), 0);
    zoom.setZoom(2);
    loop.runFrame();
}

}  // namespace
