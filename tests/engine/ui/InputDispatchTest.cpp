// What a tap reaches: the topmost raycast target in drawing order, blocked by full-screen
// images, passing inactive objects and non-blocking groups by; buttons, their listeners and
// their states; drags that do not click; wheel and pinch to the nearest handler.
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputDispatch.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;

// One component takes all three kinds of event, so a single object can be the nearest handler for
// each. Steps and drag deltas add up from zero, while pinch factors multiply up from one, so
// several events leave one total to check.
struct Wheel final : Cloneable<Wheel>, IScrollHandler, IPinchHandler, IDragHandler {
    float steps = 0;
    float scale = 1;
    Vec2 dragged{};
    void onScroll(PointerEvent& e) override { steps += e.wheel; }
    void onPinch(PointerEvent& e) override { scale *= e.pinch; }
    void onDrag(PointerEvent& e) override { dragged = dragged + e.delta; }
};

// Each test gets a fresh loop, dispatcher and scene with one root, "Phone", that spans the canvas.
// Boxes are added below it and pointer events are given straight to the dispatcher, mostly with no
// frame run in between.
class Screen : public ::testing::Test {
protected:
    Screen() {
        // The canvas size is static and outlives a test, so it is set here before any rectangle is
        // worked out. Without it the stretched root would depend on which test ran before.
        RectTransform::setCanvasSize({1440, 2560});
        root = &loop.activeScene().createRoot("Phone");
        full(*root);
    }
    // A child filling its parent, or a box at the given place.
    GameObject& box(GameObject& parent, const char* name, Rect r) {
        GameObject& o = parent.createChild(name);
        auto& t = o.addComponent<RectTransform>();
        // With anchors and pivot all at the parent's bottom left, the anchored position is the
        // box's lower left corner and sizeDelta its full size. The place is relative to the
        // parent: a box at (10, 10) in one at (100, 100) starts at (110, 110) on the canvas.
        t.anchorMin = t.anchorMax = {0, 0};
        t.pivot = {0, 0};
        t.anchoredPosition = {r.x, r.y};
        t.sizeDelta = {r.width, r.height};
        return o;
    }
    // Anchors at opposite corners with a zero sizeDelta make the rectangle equal to its parent's,
    // which for a root is the canvas, 1440 by 2560.
    static void full(GameObject& o) {
        auto& t = o.addComponent<RectTransform>();
        t.anchorMin = {0, 0};
        t.anchorMax = {1, 1};
        t.sizeDelta = {0, 0};
    }
    // Press and release fall on the same point with no move between them, which is what the button
    // tests count as a click.
    void tap(Vec2 p) {
        input.pointerDown(p);
        input.pointerUp(p);
    }

    // The loop has to stay declared before the dispatcher: members are built in this order, and
    // the dispatcher is given the loop.
    FrameLoop loop{ClockMode::Virtual};
    InputDispatch input{loop};
    GameObject* root = nullptr;
};

TEST_F(Screen, TheTopmostTargetInDrawingOrderTakesTheTap) {
    GameObject& back = box(*root, "Back", {0, 0, 500, 500});
    back.addComponent<Image>();
    GameObject& front = box(*root, "Front", {100, 100, 100, 100});
    front.addComponent<Image>();
    GameObject& label = box(front, "Label", {0, 0, 50, 50});
    // The label is drawn after Front, being its child, so the switched-off raycastTarget is what
    // keeps it from being the answer.
    label.addComponent<Text>().raycastTarget = false;
    EXPECT_EQ(input.raycast({150, 150}), &front);
    // Front covers 100 to 200 both ways, so (300, 300) lies in Back alone. (900, 900) lies in the
    // root only, which has no graphic and so is no target.
    EXPECT_EQ(input.raycast({300, 300}), &back);
    EXPECT_EQ(input.raycast({900, 900}), nullptr);

    front.setActive(false);
    EXPECT_EQ(input.raycast({150, 150}), &back) << "inactive objects take nothing";
    // Front is switched on again because the last check of this test expects it to be hit.
    front.setActive(true);

    GameObject& overlay = box(*root, "Overlay", {0, 0, 1440, 2560});
    // The overlay is created last and so is drawn on top. All four colour values are zero, alpha
    // included, yet the image still counts as a target.
    overlay.addComponent<Image>().color = {0, 0, 0, 0};
    EXPECT_EQ(input.raycast({150, 150}), &overlay) << "a transparent full-screen image blocks";
    overlay.addComponent<CanvasGroup>().blocksRaycasts = false;
    EXPECT_EQ(input.raycast({150, 150}), &front) << "a group that does not block lets taps through";
}

TEST_F(Screen, ButtonsClickOnlyWhenPressAndReleaseMeet) {
    GameObject& object = box(*root, "Send", {0, 0, 200, 100});
    Image& image = object.addComponent<Image>();
    Button& button = object.addComponent<Button>();
    // The icon covers 10 to 30 both ways and has an image of its own, so a tap at (15, 15) hits
    // the icon. The click must then climb to the button on its parent.
    GameObject& icon = box(object, "Icon", {10, 10, 20, 20});
    icon.addComponent<Image>();
    int clicks = 0;
    button.addListener([&] { ++clicks; });
    tap({15, 15});
    EXPECT_EQ(clicks, 1) << "a tap on a child reaches the button above it";

    input.pointerDown({50, 50});
    input.pointerUp({900, 900});
    EXPECT_EQ(clicks, 1) << "released elsewhere: no click";

    // Both points lie inside the button, 200 by 100, so the 40 units of movement alone keep this
    // from being a click.
    input.pointerDown({50, 50});
    input.pointerMove({90, 50});
    input.pointerUp({90, 50});
    EXPECT_EQ(clicks, 1) << "a press that moved is a drag, not a click";

    button.interactable = false;
    tap({50, 50});
    // The button's own switch goes back on first, so that the second tap is refused because of the
    // root's group and nothing else.
    button.interactable = true;
    root->addComponent<CanvasGroup>().interactable = false;
    tap({50, 50});
    EXPECT_EQ(clicks, 1) << "not interactable, itself or through its group";
    // The tint is read after a frame has run. The group is still off here, so the button shows its
    // disabled colour although its own switch is on.
    loop.runFrame();
    EXPECT_EQ(image.tint, button.disabledColor);
    root->getComponent<CanvasGroup>()->interactable = true;

    // Listeners add up rather than replace each other: the count goes from 1 to 12, one from the
    // first and ten from the second.
    button.addListener([&] { clicks += 10; });
    tap({50, 50});
    EXPECT_EQ(clicks, 12);
    button.removeAllListeners();
    tap({50, 50});
    EXPECT_EQ(clicks, 12);
    // Another frame brings the tint back to normal now that the group is on again. Removing the
    // listeners has no part in the button's state.
    loop.runFrame();
    EXPECT_EQ(image.tint, button.normalColor);
    EXPECT_EQ(image.color, (Color32{255, 255, 255, 255})) << "the state tints, the colour stays";
}

TEST_F(Screen, WheelPinchAndDragReachTheNearestHandler) {
    GameObject& view = box(*root, "View", {0, 0, 400, 400});
    view.addComponent<Image>();
    Wheel& wheel = view.addComponent<Wheel>();
    // The item's image lies over the view at (50, 50) and has no handler for these events, so they
    // have to climb to its parent.
    GameObject& item = box(view, "Item", {0, 0, 100, 100});
    item.addComponent<Image>();
    input.wheel({50, 50}, 2);
    input.pinch({50, 50}, 1.5f);
    input.pointerDown({50, 50});
    // The two moves bring 30 and 40 units, and the handler must receive all 70: the movement that
    // starts the drag is not swallowed.
    input.pointerMove({50, 80});
    input.pointerMove({50, 120});
    input.pointerUp({50, 120});
    EXPECT_FLOAT_EQ(wheel.steps, 2);
    EXPECT_FLOAT_EQ(wheel.scale, 1.5f);
    EXPECT_EQ(wheel.dragged, (Vec2{0, 70}));
    EXPECT_FLOAT_EQ(effectiveAlpha(item), 1);
    // The alphas of the groups above an object multiply: 0.5 on the view times 0.5 on the root
    // gives 0.25 for the item, which has no group itself.
    view.addComponent<CanvasGroup>().alpha = 0.5f;
    root->addComponent<CanvasGroup>().alpha = 0.5f;
    EXPECT_FLOAT_EQ(effectiveAlpha(item), 0.25f);
}

// The groups above a button are looked up once and kept; moving the button, giving an
// object a group and destroying a group's object must all be seen at the next check.
TEST_F(Screen, AButtonsGroupsFollowItWhereverItGoes) {
    GameObject& locked = box(*root, "Locked", {0, 0, 500, 500});
    locked.addComponent<CanvasGroup>().interactable = false;
    GameObject& open = box(*root, "Open", {0, 0, 500, 500});
    GameObject& object = box(locked, "Send", {0, 0, 100, 100});
    object.addComponent<Image>();
    Button& button = object.addComponent<Button>();
    // Checks between the changes matter in this test: each one makes the button look up its
    // groups, so the next change meets a kept result that is out of date.
    EXPECT_FALSE(button.isInteractable()) << "under a group that takes no input";
    object.setParent(open);
    EXPECT_TRUE(button.isInteractable()) << "moved out from under it";
    open.addComponent<CanvasGroup>().interactable = false;
    EXPECT_FALSE(button.isInteractable()) << "its new parent gained a group";
    // This writes a plain field and changes nothing in the hierarchy, so a kept answer would be
    // wrong where a kept list of groups is still right.
    open.getComponent<CanvasGroup>()->interactable = true;
    EXPECT_TRUE(button.isInteractable()) << "the group's own switch is read at each check";
    GameObject& inner = box(open, "Inner", {0, 0, 100, 100});
    inner.addComponent<CanvasGroup>().interactable = false;
    object.setParent(inner);
    EXPECT_FALSE(button.isInteractable());
    // The button leaves Inner first because the test goes on using it. No check runs before Inner
    // is destroyed, so the last lookup was still the one made under Inner's group.
    object.setParent(open);
    GameObject::destroyImmediate(inner);
    EXPECT_TRUE(button.isInteractable()) << "the group's object is gone";
    EXPECT_FLOAT_EQ(effectiveAlpha(object), 1);
}

}  // namespace

namespace {

TEST_F(Screen, SlidersAndTogglesReportOnlyRealChanges) {
    GameObject& object = box(*root, "Volume", {0, 0, 200, 20});
    object.addComponent<Image>();
    Slider& slider = object.addComponent<Slider>();
    std::vector<float> seen;
    slider.onValueChanged.addListener([&](float v) { seen.push_back(v); });
    slider.setValue(0.5f);
    slider.setValue(0.5f);
    // The range is 0 to 1 until it is set further down, so 3 is clamped and reported as 1. The
    // listener gets the value that was stored, not the one asked for.
    slider.setValue(3);
    slider.setValueWithoutNotify(0.2f);
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f})) << "a repeat and a quiet set send nothing";
    // A press alone moves the slider to the pointer: 50 of 200 units is 0.25. The move to 150 then
    // gives 0.75.
    input.pointerDown({50, 10});
    EXPECT_FLOAT_EQ(slider.value(), 0.25f);
    input.pointerMove({150, 10});
    input.pointerUp({150, 10});
    EXPECT_FLOAT_EQ(slider.value(), 0.75f);
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    // Whole numbers round 4.4 to 4. The five reports are 0.5, 1, 0.25, 0.75 and 4, so changing the
    // range and the rounding reported nothing by itself.
    slider.setValue(4.4f);
    EXPECT_FLOAT_EQ(slider.value(), 4);
    EXPECT_EQ(seen.size(), 5u);

    GameObject& switchObject = box(*root, "Switch", {300, 0, 40, 40});
    switchObject.addComponent<Image>();
    Toggle& toggle = switchObject.addComponent<Toggle>();
    std::vector<bool> flips;
    toggle.onValueChanged.addListener([&](bool on) { flips.push_back(on); });
    // The toggle starts off, so this sets what is already there and reports nothing, as does
    // setIsOn(true) after the first tap. The two taps are what remains.
    toggle.setIsOn(false);
    tap({310, 10});
    toggle.setIsOn(true);
    tap({310, 10});
    EXPECT_EQ(flips, (std::vector<bool>{true, false}));
}

}  // namespace

namespace {

TEST_F(Screen, ScrollPositionWithContentLargerAndSmallerThanTheView) {
    GameObject& view = box(*root, "Messages", {0, 0, 400, 1000});
    view.addComponent<Image>();
    ScrollRect& scroll = view.addComponent<ScrollRect>();
    GameObject& contentObject = view.createChild("Content");
    RectTransform& content = contentObject.addComponent<RectTransform>();
    // Hung from the view's top edge by its own top edge, the content has y = 0 at its start, and a
    // growing y moves it up to show what lies lower.
    content.anchorMin = {0, 1};
    content.anchorMax = {1, 1};
    content.pivot = {0.5f, 1};
    content.sizeDelta = {0, 3000};
    scroll.content = &content;
    std::vector<float> seen;
    scroll.onValueChanged.addListener([&](float t) { seen.push_back(t); });

    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1) << "the content starts at its top";
    // The content is 3000 high in a view of 1000, so it can travel 2000. Position 1 is y = 0 and
    // position 0 is y = 2000.
    scroll.setVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(content.anchoredPosition.y, 2000);
    EXPECT_FLOAT_EQ(content.worldRect().y, 0) << "the newest messages at the bottom of the view";
    scroll.setVerticalNormalizedPosition(-1);
    EXPECT_EQ(seen, std::vector<float>{0}) << "clamped, and no event without a move";
    // Five steps take y from 2000 to 1800, 40 units a step, and 200 of 2000 is 0.1.
    input.wheel({200, 500}, 5);  // up, towards older messages
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.1f);
    input.pointerDown({200, 500});
    input.pointerMove({200, 450});
    input.pointerMove({200, 400});
    input.pointerUp({200, 400});
    EXPECT_FLOAT_EQ(content.anchoredPosition.y, 1700) << "dragging down moves the content down";

    // The content is now shorter than the view while y is still 1700 from the drag. The range is
    // zero, so setting any position must put y back to 0 and not divide by the range.
    content.sizeDelta = {0, 600};
    EXPECT_FLOAT_EQ(scroll.scrollableHeight(), 0);
    scroll.setVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(content.anchoredPosition.y, 0) << "content smaller than the view does not move";
}

}  // namespace

namespace {

TEST_F(Screen, AZoomViewZoomsAboutThePointerAndKeepsTheViewCovered) {
    GameObject& view = box(*root, "Viewer", {0, 0, 1000, 1000});
    view.addComponent<Image>();
    ZoomView& zoom = view.addComponent<ZoomView>();
    GameObject& pictureObject = view.createChild("Picture");
    RectTransform& picture = pictureObject.addComponent<RectTransform>();
    picture.sizeDelta = {1000, 1000};  // centred, as large as the view
    zoom.content = &picture;
    std::vector<float> zooms;
    zoom.onZoomChanged.addListener([&](float z) { zooms.push_back(z); });

    // A pinch about a point right of the centre keeps that point of the picture under it.
    input.pinch({750, 500}, 2);
    EXPECT_FLOAT_EQ(zoom.zoom(), 2);
    EXPECT_FLOAT_EQ(picture.localScale.x, 2);
    // The pointer is 250 right of the view's centre. At zoom 2 that point of the picture would
    // move to 500 right of it, so the picture shifts 250 to the left.
    EXPECT_FLOAT_EQ(picture.anchoredPosition.x, -250);
    input.wheel({500, 500}, 100);
    EXPECT_FLOAT_EQ(zoom.zoom(), 4) << "no further than the largest zoom";
    // At zoom 1 the picture is exactly as large as the view, so any offset would uncover an edge.
    // That is why the position returns to 0 along with the zoom.
    zoom.setZoom(0.2f);
    EXPECT_FLOAT_EQ(zoom.zoom(), 1) << "no smaller than the view";
    EXPECT_FLOAT_EQ(picture.anchoredPosition.x, 0);
    EXPECT_EQ(zooms, (std::vector<float>{2, 4, 1}));

    zoom.setZoom(2);
    input.pointerDown({500, 500});
    // At zoom 2 the picture is 2000 wide over a view of 1000, which leaves 500 to either side. The
    // drag covers 900 and stops at 500, and it goes on although the pointer has left the view.
    input.pointerMove({900, 500});
    input.pointerMove({1400, 500});
    input.pointerUp({1400, 500});
    EXPECT_FLOAT_EQ(picture.anchoredPosition.x, 500)
        << "a drag pans only while the view is covered";
}

// Notes each action before answering whether it was used, so a test can see both who was asked and
// where the action stopped.
struct ActionTaker final : Cloneable<ActionTaker>, IActionHandler {
    // Points at a list owned by the test and is followed without a check, so it must be set before
    // an action is delivered.
    std::vector<Action>* seen = nullptr;
    bool use = false;
    void onAction(ActionEvent& e) override {
        seen->push_back(e.action);
        e.used = use;
    }
};

TEST_F(Screen, ActionsGoToTheTopmostHandlersUntilOneUsesThem) {
    InputSystem& system = InputSystem::install(loop);
    std::vector<Action> back;
    std::vector<Action> front;
    std::vector<Action> hidden;
    root->createChild("Back").addComponent<ActionTaker>().seen = &back;
    GameObject& frontObject = root->createChild("Front");
    ActionTaker& frontTaker = frontObject.addComponent<ActionTaker>();
    frontTaker.seen = &front;
    GameObject& hiddenObject = root->createChild("Hidden");
    // Hidden is created last and would be the topmost of the three if it were active, so an empty
    // list shows that it was passed over.
    hiddenObject.addComponent<ActionTaker>().seen = &hidden;
    hiddenObject.setActive(false);

    system.deliver(InputEvent::keyDown(Key::Enter));
    EXPECT_EQ(front, std::vector<Action>{Action::Submit});
    EXPECT_EQ(back, std::vector<Action>{Action::Submit}) << "an unused action goes on down";
    EXPECT_TRUE(hidden.empty()) << "inactive objects hear nothing";

    // Front now uses what it gets, so Cancel ends there and Back still holds just the earlier
    // Submit.
    frontTaker.use = true;
    system.deliver(InputEvent::keyDown(Key::Escape));
    EXPECT_EQ(front.back(), Action::Cancel);
    EXPECT_EQ(back.size(), 1u) << "a used action stops at the front";
}

}  // namespace

namespace {

TEST_F(Screen, CopiesOfATemplatePointAtTheirOwnParts) {
    GameObject& bubble = box(*root, "Bubble", {0, 0, 400, 400});
    bubble.addComponent<Image>();
    ScrollRect& scroll = bubble.addComponent<ScrollRect>();
    GameObject& content = bubble.createChild("Content");
    scroll.content = &content.addComponent<RectTransform>();
    GameObject& sliderObject = bubble.createChild("Slider");
    Slider& slider = sliderObject.addComponent<Slider>();
    slider.fillRect = &sliderObject.createChild("Fill").addComponent<RectTransform>();
    Toggle& toggle = bubble.createChild("Toggle").addComponent<Toggle>();
    toggle.graphic = &toggle.gameObject().createChild("Check").addComponent<Image>();
    Button& button = bubble.createChild("Button").addComponent<Button>();
    // The button refers to an image under its sibling, the toggle. Copying must therefore match
    // references across the whole template, not just below the object that holds them.
    button.targetGraphic = toggle.graphic;
    RectTransform outside;
    ZoomView& zoom = bubble.createChild("Zoom").addComponent<ZoomView>();
    zoom.content = &outside;  // not part of the template: kept as it is

    GameObject& copy = GameObject::instantiate(bubble, *root);
    EXPECT_EQ(copy.getComponent<ScrollRect>()->content.get(),
              copy.find("Content")->getComponent<RectTransform>());
    EXPECT_EQ(copy.find("Slider")->getComponent<Slider>()->fillRect.get(),
              copy.find("Slider/Fill")->getComponent<RectTransform>());
    // In the copy, toggle and button must share one and the same check image, as they do in the
    // template.
    Image* check = copy.find("Toggle/Check")->getComponent<Image>();
    EXPECT_EQ(copy.find("Toggle")->getComponent<Toggle>()->graphic.get(), check);
    EXPECT_EQ(copy.find("Button")->getComponent<Button>()->targetGraphic.get(), check);
    EXPECT_EQ(copy.find("Zoom")->getComponent<ZoomView>()->content.get(), &outside);
}

}  // namespace
