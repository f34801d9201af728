// The blink helpers' frames.
#include "ui/UIBlink.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"

namespace ui {

using engine::Color32;

namespace {

// A curve may overshoot 0 to 1, so the result is clamped: from 200 to 250 at t = 1.2 gives 260,
// which becomes 255 where a bare cast would wrap to 4.
std::uint8_t channel(float from, float to, float t) {
    const float v = from + (to - from) * t;
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Every component of the kind at the paths below `from`; an empty list means `from`'s own.
template <typename T>
std::vector<engine::Handle<T>> partsAt(engine::GameObject& from, const std::string& paths) {
    std::vector<engine::Handle<T>> out;
    // A dash asks for no parts at all, as an empty list already stands for the object's own
    // component.
    if (paths == "-") {
        return out;
    }
    const std::vector<std::string> list = splitPaths(paths);
    if (list.empty()) {
        if (T* own = from.getComponent<T>()) {
            out.emplace_back(own);
        }
        return out;
    }
    for (const std::string& path : list) {
        // A path that leads to no such component is skipped, so places in the result can differ
        // from places in the list.
        if (T* part = engine::componentAt<T>(from, path)) {
            out.emplace_back(part);
        }
    }
    return out;
}

bool activeObject(const engine::Component* c) {
    return c != nullptr && c->gameObject().activeInHierarchy();
}

}  // namespace

// Reads the curve before adding the frame's time, so a blink begins exactly at phase 0. The phase
// may pass 1 at the end of a call; the next call starts over from 0 and drops the excess. At speed
// 1 a cycle takes about a second.
float BlinkPhase::advancePhase() {
    if (phase_ > 1) {
        phase_ = 0;
    }
    curv_eval_ = blinkCurve.evaluate(phase_);
    phase_ += static_cast<float>(engine::Time::deltaTime()) * speed;
    return curv_eval_;
}

Color32 blendColor(Color32 from, Color32 to, float t) {
    return {channel(from.r, to.r, t), channel(from.g, to.g, t), channel(from.b, to.b, t),
            channel(from.a, to.a, t)};
}

// Rises from 0 to 1 at the middle and returns to 0, so the restart of the phase does not show as a
// jump. The zero tangents make it ease at both ends and at the peak.
engine::AnimationCurve defaultBlinkCurve() {
    return engine::AnimationCurve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
}

// Splits at semicolons and drops empty pieces: "A;;B/C" gives "A" and "B/C". Spaces are kept as
// part of a path.
std::vector<std::string> splitPaths(const std::string& paths) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = std::min(paths.find(';', start), paths.size());
        if (end > start) {
            out.push_back(paths.substr(start, end - start));
        }
        // When no semicolon is left, end is the length of the text, so this passes it and ends the
        // loop.
        start = end + 1;
    }
    return out;
}

// ---- conductor -------------------------------------------------------------------------

void UIBlinkGroup::killBlinkAnimation() {
    isPaused_ = true;
    for (auto& target : targets_) {
        if (UIBlinkGroup_target* t = target.get()) {
            t->resetColor();
        }
    }
}

void UIBlinkGroup::addTarget(UIBlinkGroup_target* target) {
    // A target listed twice would be coloured twice a frame, so a repeated call changes nothing.
    if (target != nullptr &&
        std::find(targets_.begin(), targets_.end(), engine::Handle<UIBlinkGroup_target>(target)) ==
            targets_.end()) {
        targets_.emplace_back(target);
    }
}

void UIBlinkGroup::removeTarget(UIBlinkGroup_target* target) {
    std::erase(targets_, engine::Handle<UIBlinkGroup_target>(target));
}

void UIBlinkGroup::update() {
    if (isPaused_ || targets_.empty()) {
        return;
    }
    // Advanced once for the whole group, before the loop, which keeps the targets in step with one
    // another.
    advancePhase();
    bool coloured = false;
    // Runs from the back so that erasing a target that is gone does not shift the ones still to be
    // visited.
    for (std::size_t i = targets_.size(); i-- > 0;) {
        UIBlinkGroup_target* t = targets_[i].get();
        if (t == nullptr) {
            targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (!t->isLocked() && activeObject(t)) {
            t->setColor(blendColor(t->blinkLow, t->blinkHigh, curv_eval_));
            coloured = true;
        }
    }
    // With nothing to colour the next blink starts from the beginning of the curve.
    if (!coloured) {
        phase_ = 0;
    }
}

// ---- conductor's target ----------------------------------------------------------------

void UIBlinkGroup_target::awake() {
    // With both path lists empty, the target blinks the Text and the Image on its own object.
    texts_ = partsAt<engine::Text>(gameObject(), textPaths);
    images_ = partsAt<engine::Image>(gameObject(), imagePaths);
}

void UIBlinkGroup_target::start() {
    engine::FrameLoop* loop = engine::FrameLoop::current();
    engine::GameObject* found =
        loop != nullptr && !masterName.empty() ? loop->findObject(masterName) : nullptr;
    if (found != nullptr) {
        master_ = found->getComponent<UIBlinkGroup>();
    }
    if (UIBlinkGroup* m = master_.get()) {
        m->addTarget(this);
    } else {
        // Without a conductor nothing colours this target in update, so the wiring mistake is
        // logged instead of passing silently.
        engine::EngineLog::warning("Blink target " + gameObject().path() +
                                   " has no conductor named \"" + masterName + "\"");
    }
    // This lifts just the target's own lock; colours still come from the conductor, and not while
    // that is paused.
    if (autoStart) {
        isLocked_ = false;
    }
}

void UIBlinkGroup_target::onDestroy() {
    if (UIBlinkGroup* m = master_.get()) {
        m->removeTarget(this);
    }
}

// Without the original colour, the target stays frozen in the colour of its last frame.
void UIBlinkGroup_target::pauseBlinkAnimation(bool originalColorOnPause) {
    isLocked_ = true;
    if (originalColorOnPause) {
        resetColor();
    }
}

void UIBlinkGroup_target::killBlinkAnimation(bool keepGameObjActive) {
    isLocked_ = true;
    // The colour is restored before the object may go inactive, so it looks right when it is shown
    // again.
    resetColor();
    if (!keepGameObjActive) {
        gameObject().setActive(false);
    }
}

bool UIBlinkGroup_target::isBlinking() const {
    const UIBlinkGroup* m = master_.get();
    return m != nullptr && m->isBlinking() && !isLocked_;
}

// The first text still there decides, then the first image; opaque black stands in when there is
// neither.
Color32 UIBlinkGroup_target::color() const {
    for (const auto& t : texts_) {
        if (const engine::Text* text = t.get()) {
            return text->color;
        }
    }
    for (const auto& i : images_) {
        if (const engine::Image* image = i.get()) {
            return image->color;
        }
    }
    return {0, 0, 0, 255};
}

void UIBlinkGroup_target::setColor(Color32 c) {
    for (auto& t : texts_) {
        if (engine::Text* text = t.get()) {
            text->color = c;
        }
    }
    for (auto& i : images_) {
        if (engine::Image* image = i.get()) {
            image->color = c;
        }
    }
}

// ---- single ----------------------------------------------------------------------------

void UIBlinkSingle::awake() {
    auto images = partsAt<engine::Image>(gameObject(), targetPath);
    auto texts = partsAt<engine::Text>(gameObject(), targetTxtPath);
    // Just the first part found is kept, so further paths in the list have no effect. An empty
    // path means the object's own component.
    target_ = images.empty() ? engine::Handle<engine::Image>{} : images.front();
    targetTxt_ = texts.empty() ? engine::Handle<engine::Text>{} : texts.front();
}

void UIBlinkSingle::update() {
    if (isPaused_) {
        return;
    }
    // The phase runs on even while both parts are inactive, unlike in the group, which goes back
    // to the start of the curve.
    advancePhase();
    // Blends from the original colour, so the low point of the blink is the part's normal look.
    const Color32 c = blendColor(original, blinkHigh, curv_eval_);
    if (engine::Image* image = target_.get(); activeObject(image)) {
        image->color = c;
    }
    if (engine::Text* text = targetTxt_.get(); activeObject(text)) {
        text->color = c;
    }
}

void UIBlinkSingle::killBlinkAnimation() {
    isPaused_ = true;
    resetColor();
}

// Unlike update, this also writes to inactive parts, which would otherwise reappear in a
// half-blinked colour.
void UIBlinkSingle::resetColor() {
    if (engine::Image* image = target_.get()) {
        image->color = original;
    }
    if (engine::Text* text = targetTxt_.get()) {
        text->color = original;
    }
}

// ---- several images and texts ----------------------------------------------------------

void UIBlinkImageMultiple::awake() {
    // An empty list is turned into a dash: here it means no parts, not the object's own component.
    targets_ = partsAt<engine::Image>(gameObject(), imagePaths.empty() ? "-" : imagePaths);
    textsTargets_ = partsAt<engine::Text>(gameObject(), textPaths.empty() ? "-" : textPaths);
    // Each part has a flag at the same index, so the two lists must grow and shrink together.
    // Awake sets both anew, so addTarget belongs after it.
    targets_state_.assign(targets_.size(), true);
    textsTargets_state_.assign(textsTargets_.size(), true);
}

void UIBlinkImageMultiple::start() {
    if (autoStart) {
        isBlinking_ = true;
    }
}

void UIBlinkImageMultiple::addTarget(engine::Image* img) {
    targets_.emplace_back(img);
    targets_state_.push_back(true);
}

void UIBlinkImageMultiple::addTarget(engine::Text* txt) {
    textsTargets_.emplace_back(txt);
    textsTargets_state_.push_back(true);
}

// An index past the end is ignored. Indexes count the parts still listed, so they move down when
// an earlier part is gone and colourParts removes it.
void UIBlinkImageMultiple::changeTargetStatus_img(std::size_t index, bool on) {
    if (index < targets_state_.size()) {
        targets_state_[index] = on;
    }
}

void UIBlinkImageMultiple::changeTargetStatus_txt(std::size_t index, bool on) {
    if (index < textsTargets_state_.size()) {
        textsTargets_state_[index] = on;
    }
}

namespace {

// Colours the parts whose flag is on; parts that are gone leave with their flags.
template <typename T>
void colourParts(std::vector<engine::Handle<T>>& parts, std::vector<bool>& states, Color32 c) {
    for (std::size_t i = parts.size(); i-- > 0;) {
        T* part = parts[i].get();
        if (part == nullptr) {
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
            // The flag must leave with its part, or the later flags would apply to the wrong
            // parts.
            states.erase(states.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A part switched off or inactive keeps the colour it had.
        if (states[i] && activeObject(part)) {
            part->color = c;
        }
    }
}

}  // namespace

void UIBlinkImageMultiple::update() {
    if (!isBlinking_) {
        return;
    }
    // The phase swings back and forth instead of restarting. A step of 0.05 takes it from 0.98 to
    // 1.03, the direction turns, and the next equal step brings it back to 0.98.
    phase_ += static_cast<float>(engine::Time::deltaTime()) * blinkSpeed * direction_;
    // It turns at an end it is moving towards: turning at an end it is leaving (a frame
    // without time at the start) would hold it there for good.
    if ((phase_ >= 1 && direction_ > 0) || (phase_ <= 0 && direction_ < 0)) {
        direction_ = -direction_;
    }
    const Color32 c = blendColor(blinkLow, blinkHigh, moveCurve.evaluate(phase_));
    colourParts(targets_, targets_state_, c);
    colourParts(textsTargets_, textsTargets_state_, c);
}

// ---- scene files -----------------------------------------------------------------------

void registerBlinkComponents() {
    engine::ComponentRegistry& registry = engine::ComponentRegistry::instance();
    registry.add("UIBlinkGroup", [](const engine::PropertyReader& p) {
        auto c = std::make_unique<UIBlinkGroup>();
        p.read("blinkCurve", c->blinkCurve);
        p.read("speed", c->speed);
        p.read("autoPlay", c->autoPlay);
        return c;
    });
    registry.add("UIBlinkGroup_target", [](const engine::PropertyReader& p) {
        auto c = std::make_unique<UIBlinkGroup_target>();
        p.read("master", c->masterName);
        p.read("text", c->textPaths);
        p.read("img", c->imagePaths);
        p.read("original", c->original);
        p.read("blinkLow", c->blinkLow);
        p.read("blinkHigh", c->blinkHigh);
        p.read("autoStart", c->autoStart);
        return c;
    });
    registry.add("UIBlinkSingle", [](const engine::PropertyReader& p) {
        auto c = std::make_unique<UIBlinkSingle>();
        p.read("target", c->targetPath);
        p.read("targetTxt", c->targetTxtPath);
        p.read("original", c->original);
        p.read("blinkHigh", c->blinkHigh);
        p.read("blinkCurve", c->blinkCurve);
        p.read("speed", c->speed);
        p.read("autoPlay", c->autoPlay);
        return c;
    });
    registry.add("UIBlinkImageMultiple", [](const engine::PropertyReader& p) {
        auto c = std::make_unique<UIBlinkImageMultiple>();
        p.read("targets", c->imagePaths);
        p.read("textsTargets", c->textPaths);
        p.read("blinkLow", c->blinkLow);
        p.read("blinkHigh", c->blinkHigh);
        p.read("moveCurve", c->moveCurve);
        p.read("blinkSpeed", c->blinkSpeed);
        p.read("autoStart", c->autoStart);
        return c;
    });
}

}  // namespace ui
