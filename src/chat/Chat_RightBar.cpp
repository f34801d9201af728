// The contact bar and its icons.
#include "chat/Chat_RightBar.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/ChatActors.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "ui/Slide.h"

namespace chat {

namespace {

constexpr engine::Color32 white{255, 255, 255, 255};
constexpr engine::Color32 black{0, 0, 0, 255};
// A channel of 0.3 is 0.3 × 255 = 76.5, rounded up to 77; alpha stays full, so a dimmed picture is
// darker but not see-through.
constexpr engine::Color32 dimmed{77, 77, 77, 255};  // red, green, blue 0.3

// A null actor gives false as well, since a dynamic_cast of null is null. setHeartRate and
// setAPCurrentValue of the bar lean on this as their null check.
bool isCharacter(const I_CommandActor* actor) {
    return dynamic_cast<const game::NPC*>(actor) != nullptr;
}

// An absent child and a child without the component both give an empty handle, so the code that
// uses these parts tests the handle first.
template <typename T>
engine::Handle<T> part(engine::GameObject& from, std::string_view path) {
    engine::GameObject* o = from.find(path);
    return engine::Handle<T>(o != nullptr ? o->getComponent<T>() : nullptr);
}

}  // namespace

// ---- icon ------------------------------------------------------------------------------

void ChatUserSelectionIcon::awake() {
    engine::GameObject& self = gameObject();
    newMsgBlinkAnimation_ = self.getComponent<ui::UIBlinkGroup_target>();
    background_ = part<engine::Image>(self, "UserPicBackground");
    userImg_ = part<engine::Image>(self, "UserPic");
    deathCrossImg_ = part<engine::Image>(self, "deathCross");
    heartPulse_ = part<ui::PulseObject>(self, "HeartPointsContainer/UserHeart");
    APPointsText_ = part<engine::Text>(self, "HeartPointsContainer/UserAPPoints");
    rt_ = self.getComponent<engine::RectTransform>();
    layoutElem_ = self.getComponent<engine::LayoutElement>();
    btn_ = part<engine::Button>(self, "UserPic");
    if (engine::GameObject* container = self.find("HeartPointsContainer")) {
        heartPointsContainer_ = container->handle();
    }
    if (engine::Image* cross = deathCrossImg_.get()) {
        cross->setEnabled(false);
    }
}

// The routine runs on the bar when one is set, because slideOffScreen deactivates the icon's own
// object before it has finished. If the host is not active in the hierarchy, the routine is
// dropped, not queued.
void ChatUserSelectionIcon::startOnRunner(engine::Routine routine, const char* name) {
    engine::Component* on = runner != nullptr ? runner : this;
    if (on->hasGameObject() && on->gameObject().activeInHierarchy()) {
        on->startRoutine(std::move(routine), name);
    }
}

void ChatUserSelectionIcon::setButtonTriggerEvent(std::function<void()> action) {
    if (engine::Button* b = btn_.get()) {
        b->addListener(std::move(action));
    }
}

void ChatUserSelectionIcon::internalOnClickAction() {
    if (ui::UIBlinkGroup_target* blink = newMsgBlinkAnimation_.get()) {
        blink->killBlinkAnimation(true);
    }
    // Raised before the routine starts, so that a showUserSelectionIcon call during the slide sees
    // it and can stop the icon from being hidden at the end.
    isPlayingSlideOffScreenAnimation_ = true;
    startOnRunner(slideOffScreen(engine::Handle<ChatUserSelectionIcon>(this)),
                  "ChatUserSelectionIcon.slideOffScreen");
}

// A new message shows the icon, starts its blink and its master's, and moves it to the head of the
// list. Clearing only ends the blink: the icon stays visible and keeps its place.
void ChatUserSelectionIcon::setHasNewMessage(bool hasNew) {
    ui::UIBlinkGroup_target* blink = newMsgBlinkAnimation_.get();
    if (hasNew) {
        showUserSelectionIcon();
        if (blink != nullptr) {
            blink->triggerBlinkAnimation();
            if (ui::UIBlinkGroup* m = blink->master()) {
                m->triggerBlinkAnimation();
            }
        }
        sendToTop();
    } else if (blink != nullptr) {
        blink->killBlinkAnimation(true);
    }
}

// Unread has no flag of its own: it is read from the blink, which counts as unread while it is not
// locked. Whatever kills or triggers the blink therefore changes the unread count too.
bool ChatUserSelectionIcon::hasUnreadMessages() const {
    const ui::UIBlinkGroup_target* blink = newMsgBlinkAnimation_.get();
    return blink != nullptr && !blink->isLocked();
}

void ChatUserSelectionIcon::showUserSelectionIcon() {
    gameObject().setActive(true);
    isHidden_ = false;
    // A slide under way is not cancelled. It shrinks to the end, finds the block set, skips the
    // hiding and puts the icon back at full size.
    if (isPlayingSlideOffScreenAnimation_) {
        blockSlideOffScreenAnimationFromHidingChatUser_ = true;
    }
}

void ChatUserSelectionIcon::hideUserSelectionIcon() {
    sendToBot();
    gameObject().setActive(false);
    isHidden_ = true;
}

// The place in the list is the sibling order, so moving the object is enough; the rect is then
// marked as changed.
void ChatUserSelectionIcon::sendToTop() {
    gameObject().setAsFirstSibling();
    if (rt_) {
        rt_->markChanged();
    }
}

void ChatUserSelectionIcon::sendToBot() {
    gameObject().setAsLastSibling();
    if (rt_) {
        rt_->markChanged();
    }
}

void ChatUserSelectionIcon::setHeartRate(float bpm) {
    if (ui::PulseObject* heart = heartPulse_.get()) {
        // Speed is in beats per second: 150 bpm gives 2.5. A negative rate becomes 0, and NaN or
        // infinity falls back to 1, which is 60 bpm.
        heart->speed = std::isfinite(bpm) ? std::max(0.0f, bpm) / 60.0f : 1.0f;
    }
}

// Gives back the rate after setHeartRate has corrected it, so -5 reads as 0 and NaN as 60.
float ChatUserSelectionIcon::heartRate() const {
    const ui::PulseObject* heart = heartPulse_.get();
    return heart != nullptr ? heart->speed * 60.0f : 0;
}

void ChatUserSelectionIcon::setAPCurrentValue(int points) {
    engine::Text* text = APPointsText_.get();
    if (text == nullptr) {
        return;
    }
    text->setEnabled(true);
    // The number changes at once, even while an earlier jump is still running; in that case the
    // new routine ends immediately and the running jump carries the new number.
    text->text = std::to_string(points);
    startOnRunner(animateAPpointsChange(engine::Handle<ChatUserSelectionIcon>(this)),
                  "ChatUserSelectionIcon.animateAPpointsChange");
}

std::string ChatUserSelectionIcon::shownPoints() const {
    const engine::Text* text = APPointsText_.get();
    return text != nullptr ? text->text : std::string();
}

// Shrinks the icon to nothing, hides it unless it was shown again meanwhile, then restores its
// size for the next showing. The handle is read again after each wait because the icon may be
// destroyed while the routine is suspended.
engine::Routine ChatUserSelectionIcon::slideOffScreen(engine::Handle<ChatUserSelectionIcon> self) {
    ChatUserSelectionIcon* icon = self.get();
    if (icon == nullptr || !icon->rt_ || !icon->layoutElem_) {
        co_return;
    }
    // The full size is kept here because the loop overwrites both preferred values and the end has
    // to restore them.
    const float width = icon->layoutElem_->preferredWidth;
    const float height = icon->layoutElem_->preferredHeight;
    for (float elapsed = 0; elapsed < 0.6f;) {
        icon = self.get();
        if (icon == nullptr || !icon->rt_ || !icon->layoutElem_) {
            co_return;
        }
        // Time counts double, so the 0.6 is used up in about 0.3 seconds.
        elapsed += 2 * static_cast<float>(engine::Time::deltaTime());
        const float k = std::min(1.0f, elapsed / 0.6f);
        // The factor applies to the scale already reduced, so the shrinking compounds. With frames
        // of 0.05 s, k is 1/6, 1/3, 1/2 and a scale of 1 goes to 0.83, 0.56, 0.28. The last step
        // has k = 1 and gives exactly 0.
        icon->rt_->localScale = icon->rt_->localScale * (1 - k);
        // The layout size follows the scale, so the room the icon asks for closes up gradually and
        // not in one jump when it is hidden.
        icon->layoutElem_->preferredWidth = width * icon->rt_->localScale.x;
        icon->layoutElem_->preferredHeight = height * icon->rt_->localScale.y;
        icon->rt_->markChanged();
        co_await engine::nextFrame();
    }
    if ((icon = self.get()) == nullptr || !icon->rt_ || !icon->layoutElem_) {
        co_return;
    }
    if (!icon->blockSlideOffScreenAnimationFromHidingChatUser_) {
        icon->hideUserSelectionIcon();
    }
    // The block serves one slide only; left set, it would keep the next click from hiding the
    // icon.
    icon->blockSlideOffScreenAnimationFromHidingChatUser_ = false;
    icon->rt_->localScale = {1, 1};
    icon->layoutElem_->preferredWidth = width;
    icon->layoutElem_->preferredHeight = height;
    icon->rt_->markChanged();
    icon->isPlayingSlideOffScreenAnimation_ = false;
}

engine::Routine ChatUserSelectionIcon::animateAPpointsChange(
    engine::Handle<ChatUserSelectionIcon> self) {
    ChatUserSelectionIcon* icon = self.get();
    // One jump at a time: a second one started midway would take the enlarged scale for the
    // resting scale and leave the text too big.
    if (icon == nullptr || icon->isAnimatingAPpointsChange_ || !icon->APPointsText_) {
        co_return;
    }
    icon->isAnimatingAPpointsChange_ = true;
    auto* rect = icon->APPointsText_->gameObject().getComponent<engine::RectTransform>();
    const engine::Vec2 s = rect->localScale;
    for (float d = 0; d < 1;) {
        if ((icon = self.get()) == nullptr || !icon->APPointsText_) {
            co_return;
        }
        d += static_cast<float>(engine::Time::deltaTime());
        const float w = icon->APTextJumpOnChangeAnimCurve.evaluate(d);
        // The curve's value blends between the resting scale and three times that: 0 gives s, 0.5
        // gives 2s, 1 gives 3s. The exact s is written back after the loop, whatever the curve
        // ends on.
        rect->localScale = s + (s * 3 - s) * w;
        rect->markChanged();
        co_await engine::nextFrame();
    }
    if ((icon = self.get()) != nullptr) {
        rect->localScale = s;
        rect->markChanged();
        icon->isAnimatingAPpointsChange_ = false;
    }
}

// Switches the whole look between dead and alive at once, with no animation. addUserSelectionIcon
// uses it for the starting state and deathRoutine as its last step.
void ChatUserSelectionIcon::setStateToPlayerDeath(bool dead) {
    dead_ = dead;
    if (engine::Image* bg = background_.get()) {
        bg->color = dead ? black : white;
    }
    if (engine::Image* pic = userImg_.get()) {
        pic->color = dead ? dimmed : white;
    }
    if (ui::UIBlinkGroup_target* blink = newMsgBlinkAnimation_.get()) {
        // The blink's own base colour has to change along with the background. A blink that is
        // running is not reset here; only a locked one gets the new colour straight away.
        blink->original = dead ? black : white;
        if (blink->isLocked()) {
            blink->resetColor();
        }
    }
    if (engine::GameObject* container = heartPointsContainer_.get()) {
        container->setActive(!dead);
    }
    if (engine::Image* cross = deathCrossImg_.get()) {
        cross->setEnabled(dead);
    }
    // Coming back to life restarts the beat at 60 bpm, replacing any racing rate left by
    // deathRoutine. The container is already active again by this point.
    if (!dead) {
        if (ui::PulseObject* heart = heartPulse_.get()) {
            heart->pulse();
        }
        setHeartRate(60);
    }
}

// Only hands the routine over; unlike the slide and the points jump, it is not started on the
// runner, so the caller has to run it.
engine::Routine ChatUserSelectionIcon::animatePlayerDeath() {
    return deathRoutine(engine::Handle<ChatUserSelectionIcon>(this));
}

// Takes about 4.2 seconds: three of racing heart, one of countdown, then the glitch and 0.2 more
// before the dead look appears. If the icon goes during the race, the waits still run out before
// the routine ends.
engine::Routine ChatUserSelectionIcon::deathRoutine(engine::Handle<ChatUserSelectionIcon> self) {
    // The heart races.
    for (float bpm : {150.0f, 165.0f, 180.0f}) {
        if (ChatUserSelectionIcon* icon = self.get()) {
            icon->setHeartRate(bpm);
        }
        co_await engine::seconds(1);
    }
    ChatUserSelectionIcon* icon = self.get();
    if (icon == nullptr) {
        co_return;
    }
    icon->setHeartRate(195);
    // The points count down to nothing in a second.
    int from = 0;
    const std::string shown = icon->shownPoints();
    // The label is the only place the points are kept, so they are parsed back from it. An empty
    // or non-numeric text leaves from at 0, and the countdown then shows 00 throughout.
    std::from_chars(shown.data(), shown.data() + shown.size(), from);
    // Pads to at least two digits: 7 becomes 07, 120 stays 120, and a negative number becomes 00.
    const auto twoDigits = [](int n) {
        std::string s = std::to_string(std::max(0, n));
        return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
    };
    for (float t = 0; t < 1;) {
        if ((icon = self.get()) == nullptr) {
            co_return;
        }
        t += static_cast<float>(engine::Time::deltaTime());
        if (engine::Text* text = icon->APPointsText_.get()) {
            // With 40 points at t = 0.25 this is 40 × 0.75 = 30. Capping t at 1 keeps a long last
            // frame from going below zero.
            text->text = twoDigits(static_cast<int>(std::lround(from * (1 - std::min(t, 1.0f)))));
        }
        co_await engine::nextFrame();
    }
    if ((icon = self.get()) == nullptr) {
        co_return;
    }
    if (engine::Text* text = icon->APPointsText_.get()) {
        text->text = "00";
    }
    if (ui::PulseObject* heart = icon->heartPulse_.get()) {
        heart->shrink();
    }
    // The glitch is optional: without screen effects the routine still goes on to the dead state.
    if (game::ScreenSeams* g = icon->seams(); g != nullptr && g->screenFX()) {
        g->screenFX()->NPCDeathGlitch_in();
    }
    co_await engine::seconds(0.2);
    if ((icon = self.get()) != nullptr) {
        icon->setStateToPlayerDeath(true);
    }
}

// ---- bar -------------------------------------------------------------------------------

void Chat_RightBar::awake() {
    ui::setInReach(gameObject(), false);  // it starts slid out
    rt_rightBar_ = gameObject().getComponent<engine::RectTransform>();
    if (rt_rightBar_) {
        // The closed position is wherever the bar stands when it awakes, so the scene must place
        // it slid out; slide measures both of its destinations from this value.
        xHiddenPos_ = rt_rightBar_->anchoredPosition.x;
    }
    if (engine::GameObject* panel = gameObject().find("ChatUsersSelectionPanel")) {
        sr_rightBar_ = panel->getComponent<engine::ScrollRect>();
        if (engine::GameObject* users = panel->find("ChatUsers")) {
            chatUsersPanel_ = users->handle();
        }
    }
    if (!chatUsersPanel_) {
        engine::EngineLog::warning("The contact bar " + gameObject().path() +
                                   " has no ChatUsersSelectionPanel/ChatUsers");
    }
}

// Binds an actor to an icon object already in the panel, named ChatUser_ plus the actor's tag;
// nothing is created. Without such an object the actor is skipped silently, and noIcon may report
// it later.
void Chat_RightBar::addUserSelectionIcon(I_CommandActor* actor, std::function<void()> onClick) {
    engine::GameObject* users = chatUsersPanel_.get();
    if (users == nullptr || actor == nullptr) {
        return;
    }
    const std::string tag = actor->getCmdNameTag();
    engine::GameObject* object = users->findChild("ChatUser_" + tag);
    ChatUserSelectionIcon* i =
        object != nullptr ? object->getComponent<ChatUserSelectionIcon>() : nullptr;
    if (i == nullptr) {
        return;
    }
    // Must be set before the icon animates, so that its routines live on the bar and survive the
    // icon being hidden.
    i->runner = this;
    if (!isCharacter(actor)) {
        i->hideUserSelectionIcon();
    } else {
        const game::ScreenSeams* g = seams();
        const std::optional<std::uint8_t> alive =
            g != nullptr ? g->getFlag("isAlive_" + tag) : std::nullopt;
        // Only a stored 0 means dead. A missing flag, or no seams to ask, counts as alive.
        i->setStateToPlayerDeath(alive && *alive == 0);
    }
    const engine::Handle<ChatUserSelectionIcon> handle(i);
    // The listener holds a handle, not a pointer, because onClick may destroy the icon. The slide
    // starts after onClick, so an icon shown inside onClick, with no slide yet running, is still
    // hidden at the end.
    i->setButtonTriggerEvent([handle, onClick = std::move(onClick)] {
        if (onClick) {
            onClick();
        }
        if (ChatUserSelectionIcon* live = handle.get()) {
            live->internalOnClickAction();
        }
    });
    userSelectionIcons_[tag] = handle;
}

// Null for a null actor, an unregistered tag or an icon since destroyed, so callers need just one
// check.
ChatUserSelectionIcon* Chat_RightBar::icon(const I_CommandActor* actor) const {
    if (actor == nullptr) {
        return nullptr;
    }
    auto it = userSelectionIcons_.find(actor->getCmdNameTag());
    return it != userSelectionIcons_.end() ? it->second.get() : nullptr;
}

void Chat_RightBar::setUserSelectionIcon_Visibility(bool visible, I_CommandActor* actor) {
    if (ChatUserSelectionIcon* i = icon(actor)) {
        visible ? i->showUserSelectionIcon() : i->hideUserSelectionIcon();
    }
}

void Chat_RightBar::userSelectionIcon_hasNewMessage(I_CommandActor* actor) {
    if (ChatUserSelectionIcon* i = icon(actor)) {
        i->setHasNewMessage(true);
    }
}

int Chat_RightBar::countUsersWithUnreadMessagesStatus() const {
    int count = 0;
    for (const auto& [tag, h] : userSelectionIcons_) {
        // Looks at the icon's own active state, not its parents', so a contact hidden by
        // hideUserSelectionIcon is left out even if its blink is unlocked.
        if (const ChatUserSelectionIcon* i = h.get();
            i != nullptr && i->gameObject().activeSelf() && i->hasUnreadMessages()) {
            ++count;
        }
    }
    return count;
}

bool Chat_RightBar::isActorBeingDisplayed(const I_CommandActor* actor) const {
    const ChatUserSelectionIcon* i = icon(actor);
    return i != nullptr && i->gameObject().activeSelf() && i->enabled();
}

void Chat_RightBar::noIcon(const I_CommandActor* actor, const char* what) {
    // insert reports true only the first time a tag is added. Heart rate and points share the set,
    // so an actor gets one warning in all, for whichever came first.
    if (actor != nullptr && toldNoIcon_.insert(actor->getCmdNameTag()).second) {
        engine::EngineLog::warning(actor->getCmdNameTag() + " has no contact icon to show its " +
                                   what + " on");
    }
}

void Chat_RightBar::setHeartRate(I_CommandActor* actor, float bpm) {
    if (!isCharacter(actor)) {
        return;
    }
    if (ChatUserSelectionIcon* i = icon(actor)) {
        i->setHeartRate(bpm);
    } else if (bpm > 0) {
        noIcon(actor, "heart rate");  // no heart beat is none to show (the room's rule bot)
    }
}

void Chat_RightBar::setAPCurrentValue(I_CommandActor* actor, int points) {
    if (!isCharacter(actor)) {
        return;
    }
    if (ChatUserSelectionIcon* i = icon(actor)) {
        i->setAPCurrentValue(points);
    } else if (points >= 0) {
        noIcon(actor, "points");  // negative points are none to show (the room's rule bot)
    }
}

void Chat_RightBar::scrollToTop() {
    if (engine::ScrollRect* sr = sr_rightBar_.get()) {
        // 1 is the top of the scroll range and 0 the bottom.
        sr->setVerticalNormalizedPosition(1);
    }
}

void Chat_RightBar::slideRightBar(bool open) {
    ui::setInReach(gameObject(), open);
    // An earlier slide is stopped first, or two routines would pull the bar towards different
    // places. The reach is switched as the slide begins, not when it arrives.
    stopRoutine(slideRoutine_);
    slideRoutine_ = startRoutine(slide(engine::Handle<Chat_RightBar>(this), open),
                                 "Chat_RightBar.slideRightBar");
}

engine::Routine Chat_RightBar::slide(engine::Handle<Chat_RightBar> self, bool open) {
    Chat_RightBar* bar = self.get();
    if (bar == nullptr || !bar->rt_rightBar_) {
        co_return;
    }
    // Opening moves the bar left by its width less 5 units: hidden at 200 with a width of 180, it
    // goes to 25. Both targets are absolute, so a slide cut short midway does not shift the next
    // one.
    const float destination =
        open ? bar->xHiddenPos_ - bar->rt_rightBar_->rect().width + 5 : bar->xHiddenPos_;
    engine::Routine step = ui::slideTo(bar->rt_rightBar_, ui::SlideAxis::X, destination);
    co_await std::move(step);
}

}  // namespace chat
