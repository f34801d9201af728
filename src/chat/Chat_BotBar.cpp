// The bottom bar and the fake keyboard.
#include "chat/Chat_BotBar.h"

#include <algorithm>
#include <cctype>

#include "chat/ChatMessage.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "ui/Slide.h"

namespace chat {

namespace {

// Moves the bottom bar up and down and plays the player's side of the chat on a fake keyboard: a
// message typed key by key, or a list of options to pick from. The bar's routines wait while the
// keyboard is locked and then hand the text or the options to the keyboard, which fills the box,
// fits the background's height to it and slides the bar. Typing, sliding and clearing each keep a
// routine id, so a new one replaces the one before. Clearing waits until the bar is marked closed,
// and a new message or choice cancels it. A chosen option is read once through the bar, which also
// writes the box's text to the save.
constexpr engine::Color32 black{0, 0, 0, 255};
constexpr engine::Color32 placeholderGrey{51, 51, 51, 255};  // red, green, blue 0.2
// Space kept on each side of the text. fitBar takes it twice from the width and adds the vertical
// one twice to the height, so both have to agree with how the text sits in the box.
constexpr float boxTextPaddingX = 36;
constexpr float boxTextPaddingY = 28;
constexpr float optionSpacing = 16;

// Gives the name of the highlight object to look for below "Keys". Characters that do not suit an
// object name get a word; others are appended as they are, so 'A' gives "keyHighlight_A".
std::string keyName(char c) {
    switch (c) {
        case '.':
            return "keyHighlight_DOT";
        case ',':
            return "keyHighlight_COMMA";
        case ' ':
            return "keyHighlight_SPACEBAR";
        case '\n':
            return "keyHighlight_PARAGRAPH";
        case '?':
            return "keyHighlight_SPECIALCHARS";
        default: {
            // Appended, not concatenated: GCC 12 at -O3 takes "literal" + string for an
            // overlapping copy.
            std::string name = "keyHighlight_";
            name += c;
            return name;
        }
    }
}

// The key a character of the text lights: its own, its upper case's, or the special keys'.
char keyFor(std::string_view text, std::size_t at) {
    // Unsigned because toupper is undefined for negative values, which a plain char can hold.
    // Bytes from 0x80 up belong to longer UTF-8 characters and fall through to the special key:
    // 'a' lights 'A', while an accented letter lights '?'.
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
        const char upper = static_cast<char>(std::toupper(c));
        if (Chat_FakeKeyboard::keyObjNames.find(upper) != std::string_view::npos) {
            return upper;
        }
    }
    return '?';
}

// After these characters the typing rests five times as long as after others.
bool isPause(std::string_view text, std::size_t at) {
    const char c = text[at];
    return c == '!' || c == ',' || c == '.' || c == '?';
}

}  // namespace

// ---- keyboard --------------------------------------------------------------------------

void Chat_FakeKeyboard::awake() {
    engine::GameObject* bar = gameObject().parent();
    if (bar == nullptr) {
        engine::EngineLog::error("The fake keyboard " + gameObject().path() + " has no bottom bar");
        return;
    }
    // The keyboard moves its parent, the whole bottom bar, and not itself.
    rt_parent_ = bar->getComponent<engine::RectTransform>();
    if (rt_parent_) {
        // The bar has to stand in its lowered place when this runs, because later slides are
        // measured from here.
        yHiddenPos = rt_parent_->anchoredPosition.y;
    }
    playerTypeTextBox_ = engine::componentAt<engine::Text>(*bar, playerTypeTextBoxPath);
    barBackground_ = engine::componentAt<engine::RectTransform>(*bar, "backgroundAlpha");
    if (barBackground_) {
        // The heights at rest are the lower limits in fitBar, and their difference is the part of
        // the bar around the box. They have to be read before anything resizes either.
        restingBarHeight_ = barBackground_->sizeDelta.y;
    }
    if (engine::GameObject* box = messageBox()) {
        restingBoxHeight_ = box->getComponent<engine::RectTransform>()->sizeDelta.y;
    }
}

void Chat_FakeKeyboard::start() {
    engine::GameObject* keysRoot = gameObject().findChild("Keys");
    for (char c : keyObjNames) {
        engine::GameObject* highlight =
            keysRoot != nullptr
                ? keysRoot->findInTree(keyName(c), engine::FindMode::IncludeInactive)
                : nullptr;
        if (highlight == nullptr) {
            engine::EngineLog::warning("The fake keyboard has no key " + keyName(c));
            continue;
        }
        // A key without an object is left out of the map; typing it still takes its time but
        // lights nothing.
        keys_[c] = highlight->handle();
        highlight->setActive(false);
    }
    // Puts the placeholder into the box through the same path as later clearings.
    startClearingBox();
    if (engine::Text* box = playerTypeTextBox_.get()) {
        box->fontSize = fontSizeFromSettings(seams(), box->fontSize);
    }
}

// The box is the parent of the text object. It is resized for typed text and serves as the model
// for the option copies.
engine::GameObject* Chat_FakeKeyboard::messageBox() const {
    engine::Text* box = playerTypeTextBox_.get();
    return box != nullptr ? box->gameObject().parent() : nullptr;
}

// Returns the whole text, including what typing has not revealed yet.
std::string Chat_FakeKeyboard::getPresentDisplayedText() const {
    const engine::Text* box = playerTypeTextBox_.get();
    return box != nullptr ? box->text : std::string();
}

std::string Chat_FakeKeyboard::visibleText() const {
    const engine::Text* box = playerTypeTextBox_.get();
    // A negative limit means that there is none.
    if (box == nullptr || box->maxVisibleCharacters < 0) {
        return getPresentDisplayedText();
    }
    std::string out;
    long shown = 0;
    for (char c : box->text) {
        // The limit counts characters and not bytes, so bytes of the form 10xxxxxx, which continue
        // a UTF-8 character, are copied without counting. With a limit of 2, "né!" copies n, then
        // both bytes of é, and stops at the exclamation mark.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 &&
            shown++ == box->maxVisibleCharacters) {
            break;
        }
        out += c;
    }
    return out;
}

// Without a rectangle the height is 0, and an opening slide ends at the hidden position.
float Chat_FakeKeyboard::keyboardHeight() const {
    const auto* own = gameObject().getComponent<engine::RectTransform>();
    return own != nullptr ? own->rect().height : 0;
}

void Chat_FakeKeyboard::light(char key, bool on) {
    auto it = keys_.find(key);
    if (it != keys_.end()) {
        if (engine::GameObject* highlight = it->second.get()) {
            highlight->setActive(on);
        }
    }
    // The lit key and the count of presses are kept even for a key that has no highlight object.
    // Only switching on counts as a press.
    litKey_ = on ? std::optional<char>(key) : std::nullopt;
    keysPressed_ += on ? 1 : 0;
}

// Fits the box or the options to their text, then the background to them. It has to run after each
// change to the text, the options, optionsShown_ or isPlayerTypeTextBoxClear, as it reads all
// four.
void Chat_FakeKeyboard::fitBar() {
    engine::GameObject* box = messageBox();
    engine::RectTransform* background = barBackground_.get();
    if (box == nullptr || background == nullptr) {
        return;
    }
    auto* boxRect = box->getComponent<engine::RectTransform>();
    // A box 500 wide leaves 500 - 72 = 428 for the text. The floor of 40 keeps the width positive
    // when the box is very narrow.
    const float textWidth = std::max(40.0f, boxRect->rect().width - 2 * boxTextPaddingX);
    float used = 0;
    if (!options_.empty() && !optionsShown_) {
        // Hidden options take no room, so the bar goes back to its resting height although the
        // list is not empty.
        used = restingBoxHeight_;
    } else if (!options_.empty()) {
        // The options stand one above the other where the box was, the first on top.
        for (std::size_t i = options_.size(); i-- > 0;) {
            // Runs from the last option to the first, because heights add up from the bottom. With
            // a resting box of 100 and three one-line options, the last stands at 0, the second at
            // 116 and the first at 232.
            engine::GameObject* option = options_[i].get();
            if (option == nullptr) {
                continue;
            }
            auto* r = option->getComponent<engine::RectTransform>();
            auto* label = option->getComponentInChildren<engine::Text>();
            const TextSize t = label != nullptr
                                   ? measureText(label->text, label->fontSize, textWidth)
                                   : TextSize{};
            const float h = std::max(restingBoxHeight_, t.height + 2 * boxTextPaddingY);
            r->anchoredPosition.y = used;
            r->sizeDelta.y = h;
            r->markChanged();
            used += h + optionSpacing;
        }
        // Takes off the gap above the top option: 348 - 16 = 332 in the same example.
        used -= optionSpacing;
    } else {
        const engine::Text* label = playerTypeTextBox_.get();
        const TextSize t = label != nullptr && !isPlayerTypeTextBoxClear
                               ? measureText(label->text, label->fontSize, textWidth)
                               : TextSize{};
        // The upper limit leaves room for the part of the bar around the box, so the whole bar
        // stops at maxBarHeight. std::clamp needs its limits in order, so maxBarHeight must not be
        // below the resting bar height. The options above have no such limit.
        used = std::clamp(t.height + 2 * boxTextPaddingY, restingBoxHeight_,
                          maxBarHeight - (restingBarHeight_ - restingBoxHeight_));
        boxRect->sizeDelta.y = used;
        boxRect->markChanged();
    }
    // The bar grows by as much as its content exceeds the resting box. With a bar of 140 around a
    // box of 100, content of 332 gives 332 + 140 - 100 = 372. It does not go below its resting
    // height.
    background->sizeDelta.y =
        std::max(restingBarHeight_, used + restingBarHeight_ - restingBoxHeight_);
    background->markChanged();
}

// Prepares an empty-looking box and starts the typing. It does not raise the bar, so the caller
// has to do that.
void Chat_FakeKeyboard::typeMessage(std::string text) {
    // Marks the box as in use, so that updateSaveFile stores its text and a clearing leaves it
    // alone.
    isPlayerTypeTextBoxClear = false;
    if (engine::Text* box = playerTypeTextBox_.get()) {
        box->fontSize = fontSizeFromSettings(seams(), box->fontSize);
        box->text.assign(1, ' ');  // not = " ": GCC 12 at -O3 warns of an overlapping copy
        box->color = black;
        box->maxVisibleCharacters = -1;
    }
    fitBar();
    // A clearing still waiting for the keyboard to go down would wipe this text.
    stopRoutine(clearRoutine_);
    // Two typings at once would both move the visible limit of the same box.
    stopRoutine(typeRoutine_);
    typeRoutine_ =
        startRoutine(highlightKeys(engine::Handle<Chat_FakeKeyboard>(this), std::move(text), 0.04f),
                     "Chat_FakeKeyboard.highlightKeys");
}

engine::Routine Chat_FakeKeyboard::highlightKeys(engine::Handle<Chat_FakeKeyboard> self,
                                                 std::string text, float timePerKey) {
    if (Chat_FakeKeyboard* k = self.get()) {
        // A reset with nothing being typed leaves the flag set, and it would stop this message at
        // its first character. A reset during the wait below still counts, since the flag is not
        // cleared again before the loop.
        k->killAnimation_type = false;
    }
    co_await engine::seconds(0.8);
    Chat_FakeKeyboard* k = self.get();
    if (k == nullptr) {
        co_return;
    }
    if (engine::Text* box = k->playerTypeTextBox_.get()) {
        // The whole text goes in at once with nothing visible, so fitBar can size the box for the
        // finished message and it does not grow while keys are pressed.
        box->text = text;
        box->maxVisibleCharacters = 0;
    }
    k->fitBar();
    long shown = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            continue;  // the rest of a character already shown
        }
        // Fetched again for each character, as the keyboard may have been destroyed during the
        // last wait.
        k = self.get();
        if (k == nullptr) {
            co_return;
        }
        // Stopping leaves the loop but not the routine, so a stopped message ends like a finished
        // one, with all its text visible and the bar going down.
        if (k->killAnimation_type) {
            k->killAnimation_type = false;
            break;
        }
        const char key = keyFor(text, at);
        if (engine::Text* box = k->playerTypeTextBox_.get()) {
            box->maxVisibleCharacters = ++shown;
        }
        k->light(key, true);
        co_await engine::seconds(isPause(text, at) ? 5 * timePerKey : timePerKey);
        if ((k = self.get()) == nullptr) {
            co_return;
        }
        k->light(key, false);
    }
    if ((k = self.get()) != nullptr) {
        if (engine::Text* box = k->playerTypeTextBox_.get()) {
            box->maxVisibleCharacters = -1;
        }
        // Marks the bar closed, which also lets a waiting clearing go on.
        k->slideBotBar(false);
    }
}

// Replaces the message box with one copy of it for each option, the first one highlighted, and
// raises the bar.
void Chat_FakeKeyboard::addPlayerChoice(const std::vector<std::string>& options) {
    isPlayerTypeTextBoxClear = false;
    isAwaitingPlayerChoiceOnFakeKeyboard = true;
    stopRoutine(clearRoutine_);
    engine::GameObject* box = messageBox();
    if (box == nullptr || box->parent() == nullptr) {
        return;
    }
    if (engine::Text* label = playerTypeTextBox_.get()) {
        label->color = black;
    }
    // The box is hidden and not destroyed: it is the model for the copies, and its being inactive
    // tells the clearing that there are options to remove.
    box->setActive(false);
    for (auto& old : options_) {
        if (engine::GameObject* o = old.get()) {
            engine::GameObject::destroy(*o);
        }
    }
    options_.clear();
    optionsShown_ = true;
    const int fontSize =
        fontSizeFromSettings(seams(), playerTypeTextBox_ ? playerTypeTextBox_->fontSize : 44);
    for (std::size_t i = 0; i < options.size(); ++i) {
        // The copies share the box's parent, so the heights set in fitBar are measured from the
        // same place as the box.
        engine::GameObject& copy = engine::GameObject::instantiate(*box, *box->parent());
        std::string name = "ChoiceOption_";
        name += std::to_string(i);
        copy.setName(name);
        // The model was switched off above, so its copy has to be switched on.
        copy.setActive(true);
        if (auto* label = copy.getComponentInChildren<engine::Text>()) {
            // Numbers start at 1 for the player while indices start at 0, so index 0 reads "1.  "
            // followed by its text.
            label->text = std::to_string(i + 1);
            label->text += ".  ";
            label->text += options[i];
            label->fontSize = fontSize;
            label->color = black;
            label->maxVisibleCharacters = -1;
        }
        if (auto* blink = copy.getComponent<ui::UIBlinkSingle>()) {
            blink->resetColor();
            if (i == 0) {
                blink->autoPlay = true;
                blink->triggerBlinkAnimation();
            }
        }
        if (auto* image = copy.getComponent<engine::Image>()) {
            image->raycastTarget = true;
        }
        if (auto* button = copy.getComponent<engine::Button>()) {
            button->interactable = true;
            // A press should do nothing but select, whatever the box's own button was set to do.
            button->removeAllListeners();
            const engine::Handle<Chat_FakeKeyboard> self(this);
            const int index = static_cast<int>(i);
            // Holds a handle and not this, so a press that comes after the keyboard is gone does
            // nothing.
            button->addListener([self, index] {
                if (Chat_FakeKeyboard* k = self.get()) {
                    k->selectOption(index);
                }
            });
        }
        options_.push_back(copy.handle());
    }
    // Has to agree with the option that blinks, because pressing the selected one confirms it.
    selectedChoiceIndex = 0;
    fitBar();
    slideBotBar(true);
}

// Hides the options without dropping them, so the same choice and its selected index come back
// later. The bar goes up or down with them.
void Chat_FakeKeyboard::showChoiceOptions(bool shown) {
    // Without a change there is nothing to do; a repeated call would restart the slide and the
    // blink.
    if (options_.empty() || optionsShown_ == shown) {
        return;
    }
    optionsShown_ = shown;
    for (const auto& option : options_) {
        if (engine::GameObject* o = option.get()) {
            o->setActive(shown);
        }
    }
    // The highlight's blink stopped with its option: it starts again where it was.
    if (engine::GameObject* selected = shown ? optionObject(selectedChoiceIndex) : nullptr) {
        if (auto* blink = selected->getComponent<ui::UIBlinkSingle>()) {
            blink->triggerBlinkAnimation();
        }
    }
    fitBar();
    slideBotBar(shown);
}

// Gives null for an index outside the list and for an option whose object is gone.
engine::GameObject* Chat_FakeKeyboard::optionObject(int index) const {
    return index >= 0 && index < optionCount() ? options_[static_cast<std::size_t>(index)].get()
                                               : nullptr;
}

// Works in two steps: pressing another option only moves the highlight, and pressing the
// highlighted one confirms. With option 0 selected, a press on 2 moves the blink there and a
// second press on 2 calls onSelectedOptionPressed. Presses are ignored once the choice has been
// read.
void Chat_FakeKeyboard::selectOption(int index) {
    if (!isAwaitingPlayerChoiceOnFakeKeyboard || index < 0 || index >= optionCount()) {
        return;
    }
    if (index == selectedChoiceIndex) {
        if (onSelectedOptionPressed) {
            onSelectedOptionPressed();
        }
        return;
    }
    if (engine::GameObject* old = optionObject(selectedChoiceIndex)) {
        if (auto* blink = old->getComponent<ui::UIBlinkSingle>()) {
            blink->killBlinkAnimation();
        }
    }
    if (engine::GameObject* now = optionObject(index)) {
        if (auto* blink = now->getComponent<ui::UIBlinkSingle>()) {
            blink->triggerBlinkAnimation();
        }
    }
    selectedChoiceIndex = static_cast<std::int16_t>(index);
}

void Chat_FakeKeyboard::slideBotBar(bool open) {
    stopRoutine(slideRoutine_);
    // Set when the slide starts and not when it ends, so whoever waits on it goes on while the bar
    // is still moving down.
    isOpen = open;
    slideRoutine_ = startRoutine(slide(engine::Handle<Chat_FakeKeyboard>(this), open),
                                 "Chat_FakeKeyboard.slideBotBar");
}

engine::Routine Chat_FakeKeyboard::slide(engine::Handle<Chat_FakeKeyboard> self, bool open) {
    Chat_FakeKeyboard* k = self.get();
    if (k == nullptr || !k->rt_parent_) {
        co_return;
    }
    // Both targets are measured from the hidden position and not from where the bar is now, so a
    // slide broken off halfway does not shift later ones. Hidden at -300 with a keyboard 300 high,
    // the bar opens to 0.
    engine::Routine step = ui::slideTo(k->rt_parent_, ui::SlideAxis::Y,
                                       k->yHiddenPos + (open ? k->keyboardHeight() : 0));
    co_await std::move(step);
}

void Chat_FakeKeyboard::startClearingBox() {
    // At most one clearing waits at a time, and a new message or choice can stop it through this
    // id.
    stopRoutine(clearRoutine_);
    clearRoutine_ = startRoutine(clearPlayerTypeTextBox(engine::Handle<Chat_FakeKeyboard>(this)),
                                 "Chat_FakeKeyboard._clearPlayerTypeTextBox");
}

// Once the bar is marked closed, brings back the message box in place of any options, then puts in
// the placeholder a few frames later.
engine::Routine Chat_FakeKeyboard::clearPlayerTypeTextBox(engine::Handle<Chat_FakeKeyboard> self) {
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::WaitAwaiter wait = engine::whileTrue([self] {
            const Chat_FakeKeyboard* k = self.get();
            return k != nullptr && k->isOpen;
        });
        co_await wait;
    }
    Chat_FakeKeyboard* k = self.get();
    if (k == nullptr) {
        co_return;
    }
    // From here on the box counts as empty for updateSaveFile, although the old text stays in it
    // until the placeholder is written.
    k->isPlayerTypeTextBoxClear = true;
    // The box is inactive only after a choice took its place, so this is where the options are
    // removed.
    if (engine::GameObject* box = k->messageBox(); box != nullptr && !box->activeSelf()) {
        box->setActive(true);
        for (auto& option : k->options_) {
            if (engine::GameObject* o = option.get()) {
                engine::GameObject::destroy(*o);
            }
        }
        k->options_.clear();
    }
    co_await engine::endOfFrame();
    co_await engine::nextFrame();
    co_await engine::endOfFrame();
    // A message or choice begun during these frames sets the flag back to false, and its text must
    // not be overwritten.
    if ((k = self.get()) == nullptr || !k->isPlayerTypeTextBoxClear) {
        co_return;
    }
    if (engine::Text* box = k->playerTypeTextBox_.get()) {
        box->text = placeholder;
        box->color = placeholderGrey;
        box->maxVisibleCharacters = -1;
    }
    // With the flag set, fitBar does not measure the placeholder, so the box and the bar shrink
    // back from a long message.
    k->fitBar();
}

// The stopped typing lowers the bar itself, and that lets the clearing started here go on. With
// nothing being typed, the clearing waits until something else closes the bar.
void Chat_FakeKeyboard::reset() {
    killAnimation_type = true;
    startClearingBox();
}

// ---- bar -------------------------------------------------------------------------------

void Chat_BotBar::awake() {
    engine::GameObject& bar = gameObject();
    // These parts are found by fixed paths below the bar. One that is missing stays an empty
    // handle, and the methods below then do nothing or return an empty value.
    fakeKeyboard_ = engine::componentAt<Chat_FakeKeyboard>(bar, "FakeKeyboard");
    rect_ = bar.getComponent<engine::RectTransform>();
    boxBar_ = engine::componentAt<engine::RectTransform>(bar, "backgroundAlpha");
    if (engine::GameObject* t = engine::referencedObject(
            bar, "backgroundAlpha/isTypingAMsg_Panel/isTypingAMsg_clone")) {
        typingBarTemplate_ = t->handle();
    }
    botBar_SendAwaitNotification_ =
        engine::componentAt<ui::UIBlinkGroup_target>(bar, "backgroundAlpha/msg_sendBtn");
    botBar_TypeAwaitNotification_ =
        engine::componentAt<ui::UIBlinkGroup_target>(bar, "backgroundAlpha/msgSizeFitter/bgMain");
}

// Adds the bar's position, the box's position in it and the box's height, taking that position as
// the box's lower edge. A bar at -300 with a box at 300 and 140 high gives 140. The result follows
// both slides and changes of height, and is 0 when either part is missing.
float Chat_BotBar::topEdge() const {
    const engine::RectTransform* bar = rect_.get();
    const engine::RectTransform* box = boxBar_.get();
    return bar != nullptr && box != nullptr
               ? bar->anchoredPosition.y + box->anchoredPosition.y + box->sizeDelta.y
               : 0;
}

engine::GameObject* Chat_BotBar::sendButton() const {
    ui::UIBlinkGroup_target* t = botBar_SendAwaitNotification_.get();
    return t != nullptr ? &t->gameObject() : nullptr;
}

// Waits while lockKeyboard is set, then raises the bar and starts typing. The text is held by
// value because the wait can outlast the caller.
engine::Routine Chat_BotBar::typeMessageToFakeKeyboard(engine::Handle<Chat_BotBar> self,
                                                       std::string text) {
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::WaitAwaiter wait = engine::whileTrue([self] {
            const Chat_BotBar* b = self.get();
            return b != nullptr && b->lockKeyboard;
        });
        co_await wait;
    }
    Chat_BotBar* b = self.get();
    Chat_FakeKeyboard* k = b != nullptr ? b->fakeKeyboard_.get() : nullptr;
    if (k != nullptr) {
        // typeMessage does not open the bar itself, so it is raised here first.
        k->slideBotBar(true);
        k->typeMessage(std::move(text));
    }
}

// Waits in the same way, but addPlayerChoice raises the bar itself, so no slide is started here.
engine::Routine Chat_BotBar::addPlayerChoiceToFakeKeyboard(engine::Handle<Chat_BotBar> self,
                                                           std::vector<std::string> options) {
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::WaitAwaiter wait = engine::whileTrue([self] {
            const Chat_BotBar* b = self.get();
            return b != nullptr && b->lockKeyboard;
        });
        co_await wait;
    }
    Chat_BotBar* b = self.get();
    if (Chat_FakeKeyboard* k = b != nullptr ? b->fakeKeyboard_.get() : nullptr) {
        k->addPlayerChoice(options);
    }
}

void Chat_BotBar::typeBtnAwaitAnimation_trigger() {
    if (auto* t = botBar_TypeAwaitNotification_.get()) {
        t->triggerBlinkAnimation();
        // The target may belong to a group with a master, which has to be started as well; the
        // other calls for this button go to the target alone.
        if (ui::UIBlinkGroup* m = t->master()) {
            m->triggerBlinkAnimation();
        }
    }
}
void Chat_BotBar::typeBtnAwaitAnimation_kill() {
    if (auto* t = botBar_TypeAwaitNotification_.get()) {
        t->killBlinkAnimation(true);
    }
}
void Chat_BotBar::typeBtnAwaitAnimation_pause() {
    if (auto* t = botBar_TypeAwaitNotification_.get()) {
        t->pauseBlinkAnimation(true);
    }
}
void Chat_BotBar::typeBtnAwaitAnimation_resume() {
    if (auto* t = botBar_TypeAwaitNotification_.get()) {
        t->resumeBlinkAnimation();
    }
}
bool Chat_BotBar::typeBtnAwaitAnimation_isBlinking() const {
    const auto* t = botBar_TypeAwaitNotification_.get();
    return t != nullptr && t->isBlinking();
}
void Chat_BotBar::sendBtnAwaitAnimation_trigger() {
    if (auto* t = botBar_SendAwaitNotification_.get()) {
        t->triggerBlinkAnimation();
        // Starts the group's master too, as for the type button.
        if (ui::UIBlinkGroup* m = t->master()) {
            m->triggerBlinkAnimation();
        }
    }
}
void Chat_BotBar::sendBtnAwaitAnimation_kill() {
    if (auto* t = botBar_SendAwaitNotification_.get()) {
        t->killBlinkAnimation(true);
    }
}
void Chat_BotBar::sendBtnAwaitAnimation_pause() {
    if (auto* t = botBar_SendAwaitNotification_.get()) {
        t->pauseBlinkAnimation(true);
    }
}
void Chat_BotBar::sendBtnAwaitAnimation_resume() {
    if (auto* t = botBar_SendAwaitNotification_.get()) {
        t->resumeBlinkAnimation();
    }
}
bool Chat_BotBar::sendBtnAwaitAnimation_isBlinking() const {
    const auto* t = botBar_SendAwaitNotification_.get();
    return t != nullptr && t->isBlinking();
}

// Reading the choice uses it up: with option 2 selected the first call gives 2 and the next gives
// 255, which stands for no choice waiting. The options stay on screen until a clearing removes
// them.
std::uint8_t Chat_BotBar::getSelectedPlayerChoiceFromFakeKeyboard() {
    Chat_FakeKeyboard* k = fakeKeyboard_.get();
    if (k == nullptr || !k->isAwaitingPlayerChoiceOnFakeKeyboard) {
        return 255;
    }
    k->isAwaitingPlayerChoiceOnFakeKeyboard = false;
    return static_cast<std::uint8_t>(k->selectedChoiceIndex & 0xFF);
}

void Chat_BotBar::closeKeyboard() {
    if (Chat_FakeKeyboard* k = fakeKeyboard_.get()) {
        k->slideBotBar(false);
    }
}

// The clearing waits for the bar to close, so it can be asked for before or after closeKeyboard.
void Chat_BotBar::clearPlayerTypeTextBox() {
    if (Chat_FakeKeyboard* k = fakeKeyboard_.get()) {
        k->startClearingBox();
    }
}

void Chat_BotBar::resetFakeKeyboard() {
    if (Chat_FakeKeyboard* k = fakeKeyboard_.get()) {
        k->reset();
    }
}

// An empty box is saved as no text, so the placeholder does not end up in the save as if it were a
// message. A message still being typed is saved with whatever text the box holds, visible or not.
void Chat_BotBar::updateSaveFile(game::GameSave& save) const {
    const Chat_FakeKeyboard* k = fakeKeyboard_.get();
    if (k == nullptr || k->isPlayerTypeTextBoxClear) {
        save.sendTextBarText.reset();
    } else {
        save.sendTextBarText = k->getPresentDisplayedText();
    }
}

}  // namespace chat
