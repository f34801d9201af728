// The message bubble.
#include "chat/ChatMessage.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/core/Log.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/RectTransform.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "script/CommandScript_cmdNames.h"

namespace chat {

namespace {

// Dresses, fills, measures and animates pooled chat bubbles. awake() collects handles to the parts
// below the bubble; build() or clone() leads to recycleMessage(), which clears the previous
// content's flags and sets side, colours and name. One of the add routines then stores the content
// and calls measure(), which places every part and records size_. newMessageInAnimation() comes
// last: it fades the bubble in and hands over to the typewriter. The dressing must come before the
// content, because the picture and separator flags are cleared only there. All bubbles share the
// one picture opener kept in this static.
std::function<void(std::shared_ptr<const engine::Picture>)>& pictureOpener() {
    static std::function<void(std::shared_ptr<const engine::Picture>)> open;
    return open;
}

// A null actor counts as not being the player.
bool isPlayer(const I_CommandActor* actor) {
    return actor != nullptr &&
           actor->getCmdNameTag() == script::CommandScript_cmdNames::ACTORTAG_PLAYER;
}

// Alpha is ignored: a transparent black is black here too.
bool isBlack(engine::Color32 c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

}  // namespace

int fontSizeFromSettings(const game::ScreenSeams* director, int fallback) {
    // The setting's standard size (112) is the body text of the phone (44 units).
    if (director == nullptr || !director->settings()) {
        return fallback;
    }
    // The setting is held to 50–300 before scaling: 140 gives 140 * 44 / 112 = 55 units, 50 gives
    // 19.64, rounded to 20, and 300 gives 118.
    const int size = director->settings()->fontPreferedSize;
    // Never below the phone's smallest text, which stays readable at any window size.
    return std::max(engine::smallestTextUnits,
                    static_cast<int>(std::lround(std::clamp(size, 50, 300) * 44.0 / 112.0)));
}

namespace {

// Without seams nothing is being skipped.
bool skipping(const game::ScreenSeams* g) {
    return g != nullptr && g->isSkipping();
}

// Anchor and pivot are the same point, so the position is the offset from a corner of the parent
// to the same corner of the rect. With {0, 1}, the upper left corner, a position of {12, -12} lies
// 12 units right of and 12 below the parent's corner.
void place(engine::RectTransform& rect, engine::Vec2 anchor, engine::Vec2 position,
           engine::Vec2 size) {
    rect.anchorMin = rect.anchorMax = anchor;
    rect.pivot = anchor;
    rect.anchoredPosition = position;
    rect.sizeDelta = size;
    rect.markChanged();
}

}  // namespace

// Replaces the opener for all bubbles at once. Taps look it up when they happen, so pictures shown
// earlier use the new one too.
void ChatMessage::setPictureOpener(
    std::function<void(std::shared_ptr<const engine::Picture>)> open) {
    pictureOpener() = std::move(open);
}

void ChatMessage::awake() {
    engine::GameObject& self = gameObject();
    rt_ = self.getComponent<engine::RectTransform>();
    msgCanvasGroup_ = self.getComponent<engine::CanvasGroup>();
    engine::GameObject* body = self.find("msgSizeFitter/bgMain");
    if (body == nullptr) {
        // Leaving here keeps the body's handles empty; measure() then returns without doing
        // anything.
        engine::EngineLog::error("Chat bubble " + self.path() + " has no msgSizeFitter/bgMain");
        return;
    }
    subMainRt_ = body->getComponent<engine::RectTransform>();
    background_ = body->getComponent<engine::Image>();
    msg_ = engine::componentAt<engine::Text>(*body, "msg");
    ownerName_ = engine::componentAt<engine::Text>(*body, "ownerNameBg/ownerName");
    ownerNameBackground_ = engine::componentAt<engine::Image>(*body, "ownerNameBg");
    displayPicture_ = engine::componentAt<engine::RawImage>(*body, "displayPicture");
    // A pooled bubble may already have its disc; a fresh one gets it when first needed.
    if (engine::GameObject* fitter = body->parent()) {
        if (engine::GameObject* disc = fitter->findChild("Avatar")) {
            avatar_ = disc->getComponent<engine::Image>();
        }
    }
    displayPictureBTN_ = engine::componentAt<engine::Button>(*body, "displayPicture");
    if (engine::RawImage* picture = displayPicture_.get()) {
        // Remembers the scene's own texture before a message picture takes its place;
        // turnIntoNewMsgImageSeparator() needs it back later.
        templatePicture_ = picture->texture;
    }
    if (rt_) {
        // A provisional size from the scene, valid until the first measure().
        size_ = {rt_->rect().width, rt_->rect().height};
    }
}

void ChatMessage::build(I_CommandActor* owner, bool useActorColors, bool showName) {
    gameObject().setActive(true);
    recycleMessage(owner, useActorColors, showName);
}

// Returns null when the copy carries no ChatMessage; the copied object stays in the container even
// then.
ChatMessage* ChatMessage::clone(I_CommandActor* owner, engine::GameObject& container,
                                bool useActorColors, bool showName) const {
    engine::GameObject& copy = engine::GameObject::instantiate(gameObject(), container);
    copy.setName("ChatMessage");
    copy.setActive(true);
    auto* bubble = copy.getComponent<ChatMessage>();
    if (bubble != nullptr) {
        bubble->build(owner, useActorColors, showName);
    }
    return bubble;
}

// Makes a used bubble ready for its next message. The old message text, picture and size stay
// until an add routine replaces them, so they must not be relied on in between. With a null owner
// only the reset is done.
void ChatMessage::recycleMessage(I_CommandActor* owner, bool useActorColors, bool showName) {
    isAnImage_ = false;
    isSeparator_ = false;
    isVisible_ = false;
    // Also ends a typewriter still running for the previous message: it checks this flag after
    // each frame and returns when it is false.
    typing_ = false;
    owner_ = owner;
    alignRight_ = false;
    inGroup_ = false;
    if (engine::Image* disc = avatar_.get()) {
        disc->gameObject().setActive(false);
    }
    // A picture or separator shown earlier has switched the label off.
    if (engine::Text* label = msg_.get()) {
        label->gameObject().setActive(true);
    }
    if (owner == nullptr) {
        return;
    }
    // Has to come before the colours: it sets a body colour of its own, which the actor colours
    // below then overwrite.
    if (isPlayer(owner)) {
        turnIntoPlayerMsg();
    }
    engine::Image* body = background_.get();
    engine::Text* label = msg_.get();
    engine::Text* name = ownerName_.get();
    if (useActorColors) {
        engine::Color32 nameColor = owner->getPrimaryColor();
        // The player's bubbles wear the player's colours; everyone else's stand on the raised
        // surface in the body text's colour, their names in the character's own hue, so
        // every text keeps its contrast whatever the character's colour.
        const bool player = isPlayer(owner);
        if (body != nullptr) {
            body->color = player ? owner->getPrimaryColor() : othersBubbleColor;
        }
        if (label != nullptr) {
            label->color = player ? owner->getSecondaryColor() : othersTextColor;
        }
        // A black name is replaced by the owner's secondary colour, and by white if that is black
        // as well. A primary of 0, 0, 0 with a secondary of 200, 80, 40 gives a name in 200, 80,
        // 40.
        if (isBlack(nameColor)) {
            nameColor = owner->getSecondaryColor();
            if (isBlack(nameColor)) {
                nameColor = {255, 255, 255, 255};
            }
        }
        if (name != nullptr) {
            name->color = nameColor;
        }
    } else {
        if (label != nullptr) {
            label->color = {0, 0, 0, 255};
        }
        if (name != nullptr) {
            name->color = {255, 255, 255, 255};
        }
    }
    // The player's own name is left out even when names are asked for. measure() and
    // setGroupChatAvatar() both go by this flag.
    showsName_ = showName && !isPlayer(owner);
    if (name != nullptr) {
        name->text = showsName_ ? owner->getFirstName() : std::string();
    }
    if (engine::Image* tag = ownerNameBackground_.get()) {
        tag->gameObject().setActive(showsName_);
    }
}

void ChatMessage::turnIntoPlayerMsg() {
    alignRight_ = true;
    if (engine::Image* body = background_.get()) {
        // The alpha is 0, so this colour shows no body by itself; it stays only when the bubble is
        // dressed without actor colours.
        body->color = {15, 229, 255, 0};
    }
}

void ChatMessage::setMessage(std::string text) {
    message_ = std::move(text);
    if (engine::Text* label = msg_.get()) {
        label->text = message_;
    }
}

// The parent's width, or 1440 units while there is no parent rect or it has no width yet.
float ChatMessage::panelWidth() const {
    const engine::GameObject* parent = gameObject().parent();
    const auto* rect = parent != nullptr ? parent->getComponent<engine::RectTransform>() : nullptr;
    return rect != nullptr && rect->rect().width > 0 ? rect->rect().width : 1440.0f;
}

// Works from the top down: the name's height decides where the body starts, the content decides
// the body's size, and the disc can still make the row taller. It reads the flags, fonts and texts
// as they are, so those must be set first.
void ChatMessage::measure() {
    engine::RectTransform* bubble = rt_.get();
    engine::RectTransform* body = subMainRt_.get();
    if (bubble == nullptr || body == nullptr) {
        return;
    }
    const float width = panelWidth();
    // In a panel 1440 wide with the default fraction 0.78 this is 1123.2 units.
    const float maxBody = width * maxWidthFraction;
    float nameHeight = 0;
    if (engine::Text* name = ownerName_.get(); showsName_ && name != nullptr) {
        const TextSize n = measureText(name->text, name->fontSize, maxBody, false);
        // The 8 units leave 4 above and 4 below the name, matching its offset of -4; the 32 added
        // to the tag's width leave 16 on each side.
        nameHeight = n.height + 8;
        if (engine::Image* tag = ownerNameBackground_.get()) {
            place(*tag->gameObject().getComponent<engine::RectTransform>(), {0, 1},
                  {alignRight_ ? -(n.width + 32) : 0, nameHeight + nameGap},
                  {n.width + 32, nameHeight});
        }
        if (auto* r = name->gameObject().getComponent<engine::RectTransform>()) {
            place(*r, {0, 1}, {16, -4}, {n.width + 2, n.height});
        }
    }
    engine::Vec2 bodySize{};
    // Separators carry the picture flag as well, so they must be tested for first.
    if (isSeparator_) {
        bodySize = {width - 2 * sideMargin, separatorHeight};
        if (engine::RawImage* picture = displayPicture_.get()) {
            auto* r = picture->gameObject().getComponent<engine::RectTransform>();
            float pw = bodySize.x;
            float ph = bodySize.y;
            if (picture->texture && picture->texture->width > 0 && picture->texture->height > 0) {
                // The smaller ratio fits the whole picture into the bar undistorted. In a bar of
                // 1360 by 120 a picture of 800 by 200 gets min(1.7, 0.6) = 0.6, becomes 480 by 120
                // and starts 440 units from the left to be centred.
                const float scale = std::min(pw / static_cast<float>(picture->texture->width),
                                             ph / static_cast<float>(picture->texture->height));
                pw = static_cast<float>(picture->texture->width) * scale;
                ph = static_cast<float>(picture->texture->height) * scale;
            }
            place(*r, {0, 1}, {(bodySize.x - pw) / 2, -(bodySize.y - ph) / 2}, {pw, ph});
        }
    } else if (isAnImage_) {
        engine::RawImage* picture = displayPicture_.get();
        const auto& texture = shownPicture_;
        // The frame is 12 units on each side. Without a usable texture the picture keeps a 4:3
        // box.
        float pw = maxBody - 24;
        float ph = pw * 0.75f;
        if (texture && texture->width > 0 && texture->height > 0) {
            ph = pw * static_cast<float>(texture->height) / static_cast<float>(texture->width);
            // Tall pictures are limited to 1.3 times the greatest body width. With maxBody 1123.2,
            // a picture of 1000 by 2000 would be 1099.2 by 2198.4 and is cut down to about 730 by
            // 1460. The width is scaled first because it needs the old height.
            if (ph > maxBody * 1.3f) {
                pw *= maxBody * 1.3f / ph;
                ph = maxBody * 1.3f;
            }
        }
        bodySize = {pw + 24, ph + 24};
        if (picture != nullptr) {
            place(*picture->gameObject().getComponent<engine::RectTransform>(), {0, 1}, {12, -12},
                  {pw, ph});
        }
    } else if (engine::Text* label = msg_.get()) {
        const float wrapAt = maxBody - 2 * padding;
        const TextSize t = measureText(message_, label->fontSize, wrapAt);
        // A unit to spare, so the label wraps its lines where they were measured. A line
        // whose last word only fits with the space after it breaks earlier in a label as
        // narrow as the line: such a label keeps the width the text was measured at, so no
        // line is pushed below the bubble.
        float labelWidth = t.width + 1;
        if (measureText(message_, label->fontSize, labelWidth).height > t.height) {
            labelWidth = wrapAt;
        }
        // Very short texts still get a content width of 40, so with the default padding no text
        // body is narrower than 104 units.
        bodySize = {std::max(labelWidth, 40.0f) + 2 * padding, t.height + 2 * padding};
        place(*label->gameObject().getComponent<engine::RectTransform>(), {0, 1},
              {padding, -padding}, {labelWidth, t.height});
    }
    const float top = nameHeight > 0 ? nameHeight + nameGap : 0;
    // Every bubble of another sender in a group moves in by 96 + 16 = 112 units with the default
    // sizes, with or without a disc of its own, so the bodies of a run line up.
    const float lead = inGroup_ && !isSeparator_ && !alignRight_ ? avatarSize + avatarGap : 0;
    if (isSeparator_) {
        place(*body, {0, 1}, {sideMargin, -top}, bodySize);
    } else if (alignRight_) {
        place(*body, {1, 1}, {-sideMargin, -top}, bodySize);
    } else {
        place(*body, {0, 1}, {sideMargin + lead, -top}, bodySize);
    }
    if (engine::Image* disc = avatar_.get(); disc != nullptr && disc->gameObject().activeSelf()) {
        place(*disc->gameObject().getComponent<engine::RectTransform>(), {0, 1}, {sideMargin, -top},
              {avatarSize, avatarSize});
        // Raised only after the body has been placed, so a body 90 units high keeps its height
        // while the row grows to the disc's 96.
        bodySize.y = std::max(bodySize.y, avatarSize);
    }
    if (engine::Image* tag = ownerNameBackground_.get(); tag != nullptr && showsName_) {
        // The name tag stands on the body's upper edge, on the sender's side.
        auto* r = tag->gameObject().getComponent<engine::RectTransform>();
        // Replaces the anchor and position given to the tag above; from that first placing only
        // the size remains.
        r->anchorMin = r->anchorMax = r->pivot = {alignRight_ ? 1.0f : 0.0f, 1};
        r->anchoredPosition = {0, top};
        r->markChanged();
    }
    // The row takes the panel's full width, whichever side the body is on. Its anchored position
    // is not touched here.
    bubble->anchorMin = bubble->anchorMax = bubble->pivot = {0, 1};
    bubble->sizeDelta = {width, top + bodySize.y};
    bubble->markChanged();
    size_ = {width, top + bodySize.y};
}

// Needs the owner and name flag from recycleMessage(), so it belongs between the dressing and the
// measuring. inGroup_ is also set for bubbles without a name, which get the indent but no disc.
void ChatMessage::setGroupChatAvatar(bool inGroupChat) {
    inGroup_ = inGroupChat && owner_ != nullptr && !isPlayer(owner_) && !isSeparator_;
    const bool shown = inGroup_ && showsName_;
    engine::RectTransform* body = subMainRt_.get();
    // The disc is created once and kept for later messages of this bubble. Its name and its place
    // beside the body are what awake() searches for.
    if (shown && !avatar_ && body != nullptr && body->gameObject().parent() != nullptr) {
        engine::GameObject& disc = body->gameObject().parent()->createChild("Avatar");
        disc.addComponent<engine::RectTransform>();
        auto& image = disc.addComponent<engine::Image>();
        // Keeps the disc from catching taps.
        image.raycastTarget = false;
        image.preserveAspect = true;
        avatar_ = &image;
    }
    if (engine::Image* disc = avatar_.get()) {
        disc->gameObject().setActive(shown);
        if (shown) {
            // A sender without a disc of its own shows the group's.
            disc->picture =
                engine::PictureCache::resource("Images/Avatars/" + owner_->getCmdNameTag())
                    .value_or(nullptr);
            if (!disc->picture) {
                disc->picture =
                    engine::PictureCache::resource("Images/Avatars/Group").value_or(nullptr);
            }
        }
    }
}

// Changes only the font size; the layout and size_ follow with the next remeasure(). Pictures and
// separators are passed over because their label is off. The present size serves as the fallback,
// so without settings nothing changes.
void ChatMessage::refitToFontSize() {
    if (engine::Text* label = msg_.get(); label != nullptr && label->gameObject().activeSelf()) {
        label->fontSize = fontSizeFromSettings(seams(), label->fontSize);
    }
}

// The font size must be set before measure(), which reads it from the label. The picture is
// switched off because the bubble may have shown one for an earlier message.
engine::Routine ChatMessage::addMessage(engine::Handle<ChatMessage> self, std::string text) {
    if (ChatMessage* m = self.get()) {
        if (engine::RawImage* picture = m->displayPicture_.get()) {
            picture->gameObject().setActive(false);
        }
        if (engine::Text* label = m->msg_.get()) {
            label->gameObject().setActive(true);
            label->fontSize = fontSizeFromSettings(m->seams(), label->fontSize);
        }
        m->setMessage(std::move(text));
        m->measure();
    }
    co_return;
}

// The file name becomes the bubble's message(), although the label that would show it is switched
// off.
engine::Routine ChatMessage::addPicture(engine::Handle<ChatMessage> self, std::string fileName,
                                        std::shared_ptr<const engine::Picture> picture) {
    if (ChatMessage* m = self.get()) {
        m->setMessage(std::move(fileName));
        m->turnIntoImageMsg(std::move(picture));
        m->measure();
    }
    co_return;
}

engine::Routine ChatMessage::addNewMsgSeparator(engine::Handle<ChatMessage> self) {
    if (ChatMessage* m = self.get()) {
        // The marker is kept as the message so that message() identifies the separator; it is
        // never seen, as the dressing hides the label.
        m->setMessage(newMsgSeparatorText);
        m->turnIntoNewMsgImageSeparator();
        m->measure();
    }
    co_return;
}

engine::Routine ChatMessage::addLoadOldMsgSeparator(engine::Handle<ChatMessage> self) {
    if (ChatMessage* m = self.get()) {
        m->setMessage(oldMsgSeparatorText);
        m->turnIntoLoadOldMsgImageSeparator();
        m->measure();
    }
    co_return;
}

void ChatMessage::turnIntoImageMsg(std::shared_ptr<const engine::Picture> picture) {
    isAnImage_ = true;
    shownPicture_ = picture;
    if (engine::RawImage* raw = displayPicture_.get()) {
        raw->gameObject().setActive(true);
        raw->texture = picture;
        raw->color = {255, 255, 255, 255};
    }
    if (engine::Text* label = msg_.get()) {
        label->gameObject().setActive(false);
    }
    if (engine::Button* button = displayPictureBTN_.get()) {
        button->interactable = true;
        // A pooled bubble may still have the listener of an earlier picture, and a tap would then
        // open both.
        button->removeAllListeners();
        // The listener holds its own share of the picture, which keeps it alive until the
        // listeners are removed. Without an opener a tap does nothing.
        button->addListener([picture] {
            if (pictureOpener()) {
                pictureOpener()(picture);
            }
        });
    }
}

namespace {

// The dressing common to both separators: a transparent body, the picture in place of the text,
// and a button that no longer reacts, so a picture shown earlier cannot be opened from a
// separator.
void dressSeparator(engine::Image* body, engine::RawImage* picture, engine::Text* label,
                    engine::Button* button, std::shared_ptr<const engine::Picture> shown) {
    if (body != nullptr) {
        body->color = {0, 0, 0, 0};
    }
    if (picture != nullptr) {
        picture->gameObject().setActive(true);
        picture->texture = std::move(shown);
    }
    if (label != nullptr) {
        label->gameObject().setActive(false);
    }
    if (button != nullptr) {
        button->interactable = false;
        button->removeAllListeners();
    }
}

}  // namespace

void ChatMessage::turnIntoNewMsgImageSeparator() {
    isAnImage_ = true;
    isSeparator_ = true;
    // Always the scene's separator picture, also on a bubble that showed a picture before.
    shownPicture_ = templatePicture_;
    dressSeparator(background_.get(), displayPicture_.get(), msg_.get(), displayPictureBTN_.get(),
                   templatePicture_);
}

void ChatMessage::turnIntoLoadOldMsgImageSeparator() {
    isAnImage_ = true;
    isSeparator_ = true;
    // If the resource fails to load, the separator has no picture but keeps its height, since
    // measure() takes that from separatorHeight.
    auto separator = engine::PictureCache::resource(loadOldSeparatorPicture);
    if (separator) {
        shownPicture_ = std::move(*separator);
    } else {
        shownPicture_ = nullptr;
        engine::EngineLog::warning("Separator picture missing: " + separator.error().message);
    }
    dressSeparator(background_.get(), displayPicture_.get(), msg_.get(), displayPictureBTN_.get(),
                   shownPicture_);
}

// Only the alpha changes: the object stays active and keeps its place. The flag is recorded even
// without a canvas group.
void ChatMessage::setVisible(bool visible) {
    isVisible_ = visible;
    if (engine::CanvasGroup* group = msgCanvasGroup_.get()) {
        group->alpha = visible ? 1.0f : 0.0f;
    }
}

// The handle is resolved again after each wait, as the bubble may be destroyed in between. The
// runner is a plain pointer used after the fade, so it must live at least that long or be null.
engine::Routine ChatMessage::newMessageInAnimation(engine::Handle<ChatMessage> self, bool skip,
                                                   engine::Component* runner) {
    ChatMessage* m = self.get();
    if (m == nullptr) {
        co_return;
    }
    if (engine::Text* label = m->msg_.get()) {
        // Hides the text first, so the body fades in empty and the typewriter can fill it.
        label->maxVisibleCharacters = 0;
    }
    if (skip) {
        if (engine::Text* label = m->msg_.get()) {
            label->maxVisibleCharacters = -1;
        }
        m->setVisible(true);
        co_return;
    }
    for (float t = 0; t < 1;) {
        if (ChatMessage* live = self.get()) {
            if (engine::CanvasGroup* group = live->msgCanvasGroup_.get()) {
                group->alpha = t;
            }
        } else {
            co_return;
        }
        // Progress is 1.5 a second: frames of 1/60 s add 0.025 each, which makes about 40 frames.
        t += static_cast<float>(engine::Time::deltaTime()) * 1.5f;
        co_await engine::endOfFrame();
    }
    m = self.get();
    if (m == nullptr) {
        co_return;
    }
    // Without an active runner there is no typing, and the whole text appears at once.
    if (runner != nullptr && runner->hasGameObject() && runner->gameObject().activeInHierarchy()) {
        runner->startRoutine(newMessageInAnimationTypewritterEffect(self),
                             "ChatMessage.typewriter");
    } else if (engine::Text* label = m->msg_.get()) {
        label->maxVisibleCharacters = -1;
    }
    // Sets full alpha, as the loop's last written value is below 1, and only now marks the bubble
    // visible.
    m->setVisible(true);
}

engine::Routine ChatMessage::newMessageInAnimationTypewritterEffect(
    engine::Handle<ChatMessage> self) {
    ChatMessage* m = self.get();
    if (m == nullptr || m->msg_.get() == nullptr) {
        co_return;
    }
    // A character's text comes at 0.02 s a character whatever the frame rate (several in a
    // frame when frames are long); the player's one character a frame.
    const bool perFrame = isPlayer(m->owner_);
    const long count = characterCount(m->message_);
    m->typing_ = true;
    m->msg_->maxVisibleCharacters = 0;
    double elapsed = 0;
    for (long shown = 0; shown < count;) {
        // Each pass shows at least one more character, and never more than count. After one frame
        // of 0.05 s, shown goes from 1 to max(2, 2 + 1) = 3.
        shown = perFrame
                    ? shown + 1
                    : std::min(count, std::max(shown + 1, static_cast<long>(elapsed / 0.02) + 1));
        m->msg_->maxVisibleCharacters = shown;
        co_await engine::nextFrame();
        elapsed += engine::Time::deltaTime();
        m = self.get();
        // A bubble taken for another message in the meantime keeps its new text whole.
        if (m == nullptr || m->msg_.get() == nullptr || !m->typing_) {
            co_return;
        }
        // A skip begun during the typing leaves the loop, and the lines after it show the rest of
        // the text at once.
        if (skipping(m->seams())) {
            break;
        }
    }
    m->typing_ = false;
    // -1 lifts the limit, so the label shows its text whole.
    m->msg_->maxVisibleCharacters = -1;
}

}  // namespace chat

namespace chat {

std::shared_ptr<const engine::Picture> missingPicture() {
    if (auto card = engine::PictureCache::resource("Images/SpecialMsgs/PictureMissing")) {
        return *card;
    }
    auto grey = std::make_shared<engine::Picture>();
    grey->width = 4;
    grey->height = 3;
    // Four by three pixels of four bytes make 48 bytes, all set to the grey value; the loop then
    // sets every fourth byte, from index 3, to 255 so that the card is opaque.
    grey->rgba.assign(static_cast<std::size_t>(4 * 3 * 4), 0x5C);
    for (std::size_t i = 3; i < grey->rgba.size(); i += 4) {
        grey->rgba[i] = 255;
    }
    return grey;
}

}  // namespace chat
