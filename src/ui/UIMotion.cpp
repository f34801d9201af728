// The motion helpers' frames.
#include "ui/UIMotion.h"

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/scene/ComponentRegistry.h"
#include "ui/UIBlink.h"

namespace ui {

namespace {

// Resolves a path list to components of one type. With no paths the object's own component is
// taken if it has one; a path that leads to none is left out, so the result may be shorter than
// the list, or empty.
template <typename T>
std::vector<T*> partsAt(engine::GameObject& from, const std::string& paths) {
    std::vector<T*> out;
    const std::vector<std::string> list = splitPaths(paths);
    if (list.empty()) {
        if (T* own = from.getComponent<T>()) {
            out.push_back(own);
        }
    }
    for (const std::string& path : list) {
        if (T* part = engine::componentAt<T>(from, path)) {
            out.push_back(part);
        }
    }
    return out;
}

// The sawtooth both helpers run on: back to 0 above 1, the curve read, the step added.
float step(float& phase, const engine::AnimationCurve& curve, float speed) {
    // The wrap comes before the read and drops the excess: a phase of 1.02 restarts at 0, not
    // 0.02. Exactly 1 is still read, so the curve's end value can show.
    if (phase > 1) {
        phase = 0;
    }
    const float f = curve.evaluate(phase);
    // Added after the read, so a fresh phase shows the curve's value at 0 first. At speed 1 and 60
    // frames a second each frame adds about 0.017.
    phase += static_cast<float>(engine::Time::deltaTime()) * speed;
    return f;
}

}  // namespace

engine::AnimationCurve defaultPulseCurve() {
    // The peak of 1.3 comes at 0.15 and the size is back to 1 at 0.4; the remaining 0.6 of the
    // phase is the rest between beats.
    return engine::AnimationCurve(
        {{0, 1, 0, 0}, {0.15f, 1.3f, 0, 0}, {0.4f, 1, 0, 0}, {1, 1, 0, 0}});
}

// ---- pulse -----------------------------------------------------------------------------

void PulseObject::awake() {
    // Only handles are collected here; the scales are read in start(), so a scale set in between
    // counts as the resting one.
    for (engine::RectTransform* t : partsAt<engine::RectTransform>(gameObject(), targetPaths)) {
        waiting_.emplace_back(t);
    }
}

void PulseObject::start() {
    for (auto& h : waiting_) {
        record(h.get());
    }
    waiting_.clear();
    loading_ = false;
    if (autoRun) {
        pulse();
    }
}

void PulseObject::record(engine::RectTransform* target) {
    // The two lists grow together, because index i must mean the same target in both. A target
    // gone before start() arrives here as null and is left out.
    if (target != nullptr) {
        targets_.emplace_back(target);
        scales_.push_back(target->localScale);
    }
}

void PulseObject::addTarget(engine::RectTransform* target) {
    // Before the pulse has started, a target is recorded with the scale it has then.
    if (loading_) {
        waiting_.emplace_back(target);
    } else {
        record(target);
    }
}

void PulseObject::pulse() {
    // A shrink still under way would move phase_ and write the same scales as update(). The phase
    // is kept: a pulse that interrupts a shrink at 0.6 goes on from 0.6 of the beat.
    stopRoutine(shrinkId_);
    isRunning_ = true;
}

void PulseObject::update() {
    if (!isRunning_ || targets_.empty()) {
        return;
    }
    const float f = step(phase_, pulseCurve, speed);
    // Runs from the back so that erasing entry i shifts only entries already visited; both lists
    // lose the same index.
    for (std::size_t i = targets_.size(); i-- > 0;) {
        engine::RectTransform* t = targets_[i].get();
        if (t == nullptr) {
            targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
            scales_.erase(scales_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // An inactive target keeps its last scale while the shared phase runs on, so it rejoins in
        // step with the others.
        if (t->gameObject().activeInHierarchy()) {
            // Scaled from the recorded size, not the current one, or the factors would pile up:
            // 1.3 twice would give 1.69.
            t->localScale = scales_[i] * f;
            t->markChanged();
        }
    }
}

void PulseObject::shrink() {
    // Beating ends first, as update() and the routine share phase_. From phase 0 the default
    // shrink curve starts at the full recorded size, and a second call starts the shrink over.
    isRunning_ = false;
    phase_ = 0;
    stopRoutine(shrinkId_);
    shrinkId_ =
        startRoutine(shrinkRoutine(engine::Handle<PulseObject>(this)), "PulseObject.shrink");
}

engine::Routine PulseObject::shrinkRoutine(engine::Handle<PulseObject> self) {
    // The handle is looked up again after every wait, since the component may be destroyed between
    // frames; the old pointer must not be used past co_await.
    for (PulseObject* p = self.get(); p != nullptr && p->phase_ < 1 && !p->targets_.empty();
         p = self.get()) {
        const float f = p->shrinkCurve.evaluate(p->phase_);
        // Twice the frame time takes the phase from 0 to 1 in half a second, whatever the beat's
        // speed is.
        p->phase_ += 2 * static_cast<float>(engine::Time::deltaTime());
        for (std::size_t i = 0; i < p->targets_.size(); ++i) {
            engine::RectTransform* t = p->targets_[i].get();
            if (t != nullptr && t->gameObject().activeInHierarchy()) {
                t->localScale = p->scales_[i] * f;
                t->markChanged();
            }
        }
        co_await engine::nextFrame();
    }
}

// ---- swirl -----------------------------------------------------------------------------

void SwirlOutlines::awake() {
    for (engine::Text* t : partsAt<engine::Text>(gameObject(), targetPaths)) {
        waiting_.emplace_back(t);
    }
}

void SwirlOutlines::start() {
    for (auto& h : waiting_) {
        // Targets destroyed since awake() are dropped, and each remaining outline distance is
        // recorded as the one that later frames scale.
        if (engine::Text* t = h.get()) {
            targets_.emplace_back(t);
            offsets_.push_back(t->outlineDistance);
        }
    }
    waiting_.clear();
    loading_ = false;
    if (autoRun) {
        swirl();
    }
}

void SwirlOutlines::addTarget(engine::Text* target) {
    // Until start() has run, targets only wait, and their distance is read there; later ones are
    // recorded at once with the distance they have now.
    if (loading_) {
        waiting_.emplace_back(target);
    } else if (target != nullptr) {
        targets_.emplace_back(target);
        offsets_.push_back(target->outlineDistance);
    }
}

void SwirlOutlines::update() {
    if (!isRunning_ || targets_.empty()) {
        return;
    }
    const float f = step(phase_, swirlCurve, speed);
    for (std::size_t i = targets_.size(); i-- > 0;) {
        engine::Text* t = targets_[i].get();
        if (t == nullptr) {
            targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
            offsets_.erase(offsets_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (t->gameObject().activeInHierarchy()) {
            // Both components of the recorded distance get the same factor, so the outline moves
            // along its own direction; a curve value of 1 gives the recorded distance.
            t->outlineDistance = offsets_[i] * f;
        }
    }
}

void registerMotionComponents() {
    engine::ComponentRegistry& registry = engine::ComponentRegistry::instance();
    // The properties are filled in before the component is handed over, because awake() already
    // needs targetPaths.
    registry.add("PulseObject", [](const engine::PropertyReader& p) {
        auto c = std::make_unique<PulseObject>();
        p.read("targets", c->targetPaths);
        p.read("pulseCurve", c->pulseCurve);
        p.read("shrinkCurve", c->shrinkCurve);
        p.read("speed", c->speed);
        p.read("autoRun", c->autoRun);
        return c;
    });
    registry.add("SwirlOutlines", [](const engine::PropertyReader& p) {
        auto c = std::make_unique<SwirlOutlines>();
        p.read("targets", c->targetPaths);
        p.read("swirlCurve", c->swirlCurve);
        p.read("speed", c->speed);
        p.read("autoRun", c->autoRun);
        return c;
    });
}

}  // namespace ui
