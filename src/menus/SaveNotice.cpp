// The save problem line: shown, then hidden again after a few seconds.
#include "menus/SaveNotice.h"

#include "engine/core/GameObject.h"

namespace menus {

namespace {

// Each notice puts itself here as it awakes, so Instance returns the latest one.
engine::Handle<SaveNotice> instance;

}  // namespace

SaveNotice* SaveNotice::Instance() {
    return instance.get();
}

void SaveNotice::awake() {
    instance = Self(this);
    if (engine::GameObject* box = gameObject().findChild("Box")) {
        box_ = box->handle();
        label_ = engine::componentAt<engine::Text>(*box, "Label");
        box->setActive(false);
    }
}

void SaveNotice::say(const std::string& text) {
    engine::GameObject* box = box_.get();
    // Without a Box child there is nothing to show, and the message is dropped.
    if (box == nullptr) {
        return;
    }
    if (engine::Text* label = label_.get()) {
        label->text = text;
    }
    box->setActive(true);
    // The old timer must stop before the new one starts: a message said 3 seconds after another
    // would otherwise vanish after 2 seconds instead of its full 5.
    stopRoutine(hideRoutine_);
    hideRoutine_ = startRoutine(hideLater(Self(this)), "SaveNotice.hideLater");
}

bool SaveNotice::isShown() const {
    const engine::GameObject* box = box_.get();
    return box != nullptr && box->activeSelf();
}

// Hiding only deactivates the box, so this still returns the last message after it has left the
// screen.
std::string SaveNotice::text() const {
    const engine::Text* label = label_.get();
    return label != nullptr ? label->text : std::string();
}

engine::Routine SaveNotice::hideLater(Self self) {
    co_await engine::realSeconds(shownSeconds);
    if (SaveNotice* notice = self.get()) {
        if (engine::GameObject* box = notice->box_.get()) {
            box->setActive(false);
        }
    }
}

}  // namespace menus
