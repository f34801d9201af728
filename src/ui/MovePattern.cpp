// Objects along a path of nodes.
#include "ui/MovePattern.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Image.h"

namespace ui {

namespace {

engine::Vec2 pivotPlace(const engine::RectTransform& rect) {
    return rect.localPosition();
}

// Moves the anchored position by the gap between the wanted and the present local place, so it
// works whatever the anchors are. With anchored x 10, local x 110 and a wanted place of 150, the
// gap is 40 and anchored x becomes 50.
void putAt(engine::RectTransform& rect, engine::Vec2 place) {
    rect.anchoredPosition = rect.anchoredPosition + (place - rect.localPosition());
    rect.markChanged();
}

}  // namespace

// ---- nodes -----------------------------------------------------------------------------

void MovePatternNode::awake() {
    t_ = gameObject().getComponent<engine::RectTransform>();
}

void MovePatternNode::start() {
    // The marker image only lays the path out in the scene.
    if (auto* marker = gameObject().getComponent<engine::Image>()) {
        marker->setEnabled(false);
    }
}

// Gives the zero vector until awake has found the rectangle, or when the object has none.
engine::Vec2 MovePatternNode::position() const {
    const engine::RectTransform* rect = t_.get();
    return rect != nullptr ? pivotPlace(*rect) : engine::Vec2{};
}

// ---- trackers --------------------------------------------------------------------------

MovePatternObjectTracker::MovePatternObjectTracker(engine::RectTransform* o,
                                                   MovePatternNode* current, MovePatternNode* next)
    : obj(o), currentNode(current), nextNode(next) {
    // Puts the object on its start node at once, so it does not show a frame at its old place
    // before the first move.
    if (o != nullptr && current != nullptr) {
        putAt(*o, current->position());
    }
}

// lerpT is the fraction of the whole leg covered so far, not a step. The target is worked out
// afresh from both nodes, so a node that moves takes the path with it.
bool MovePatternObjectTracker::move(float lerpT) {
    engine::RectTransform* o = obj.get();
    MovePatternNode* from = currentNode.get();
    MovePatternNode* to = nextNode.get();
    if (o == nullptr || from == nullptr || to == nullptr) {
        return false;
    }
    bool arrived = false;
    // Leaving a teleport node takes a single call: the object lands on the next node and has
    // arrived, whatever lerpT is.
    if (from->isTeleport) {
        putAt(*o, to->position());
        arrived = true;
    } else {
        const engine::Vec2 a = from->position();
        const engine::Vec2 target = a + (to->position() - a) * lerpT;
        const engine::Vec2 now = pivotPlace(*o);
        // This compares the place before this call's move with the new target, x and y distances
        // added. A frame that still shifts the object by 0.01 or more is therefore not an arrival;
        // the next call that finds it already there is.
        if (std::abs(now.x - target.x) + std::abs(now.y - target.y) < 0.01f) {
            dtimeSum = 0;
            arrived = true;
        }
        putAt(*o, target);
    }
    // The temporary start node has served once its leg ends, so it goes with its object. The flag
    // is cleared first, so a scene node that later becomes currentNode is not destroyed here.
    if (arrived && fromTempNode) {
        fromTempNode = false;
        engine::GameObject::destroy(from->gameObject());
    }
    return arrived;
}

void MovePatternObjectTracker::createTempCurrentPosNode() {
    MovePatternNode* current = currentNode.get();
    engine::RectTransform* o = obj.get();
    if (current == nullptr || o == nullptr || current->gameObject().parent() == nullptr) {
        return;
    }
    // The copy gets the same parent as the node, which keeps its place in the same rectangle as
    // the path.
    engine::GameObject& copy =
        engine::GameObject::instantiate(current->gameObject(), *current->gameObject().parent());
    copy.setName("tempNode");
    auto* node = copy.getComponent<MovePatternNode>();
    node->isSpawn = false;
    // A copy of a teleport node would make the object jump to the spawn instead of gliding there.
    node->isTeleport = false;
    if (engine::RectTransform* r = node->t()) {
        putAt(*r, pivotPlace(*o));
    }
    currentNode = node;
    fromTempNode = true;
    // The new leg starts from zero; time left from the old leg would put the object partway along
    // at once.
    dtimeSum = 0;
}

// ---- pattern ---------------------------------------------------------------------------

MovePattern::MovePattern(const MovePattern& other)
    : Cloneable(other),
      animCurve_move(other.animCurve_move),
      animCurve_speed(other.animCurve_speed),
      spawnSpeed(other.spawnSpeed),
      isMoving(other.isMoving),
      isDespawning(false),
      hasIndividuallySemiRandSpeed(other.hasIndividuallySemiRandSpeed),
      waitForPreviousPieceBeforeSpawningANewOne(other.waitForPreviousPieceBeforeSpawningANewOne) {}

// The order of the children is the order of the loop. The spawn stays out of nodes_, so objects
// pass it on entering and leaving but not while circling.
void MovePattern::start() {
    for (std::size_t i = 0; i < gameObject().childCount(); ++i) {
        auto* node = gameObject().child(i).getComponent<MovePatternNode>();
        if (node == nullptr) {
            continue;
        }
        if (node->isSpawn) {
            spawn_ = node;
        } else {
            nodes_.emplace_back(node);
        }
    }
    set_ = true;
}

// Wraps at the end: with 3 nodes, index 2 gives node 0, and -1 gives node 0 too. The index must
// not be lower than -1.
MovePatternNode* MovePattern::getNextNode(int nodeIndx) const {
    if (nodes_.empty()) {
        return nullptr;
    }
    return nodes_[static_cast<std::size_t>((nodeIndx + 1) % static_cast<int>(nodes_.size()))].get();
}

void MovePattern::addNow(engine::RectTransform* obj) {
    if (obj == nullptr || !spawn_ || nodes_.empty()) {
        return;
    }
    trackers_.push_back(
        std::make_unique<MovePatternObjectTracker>(obj, spawn_.get(), nodes_.front().get()));
}

// The entry is taken while an object is on the leg from the spawn, heading for the first node or
// leaving it. With nodes A, B and C, an object going from C to A or from A to B blocks it, one
// going from B to C does not.
bool MovePattern::wayIsClear() const {
    const MovePatternNode* first = nodes_.empty() ? nullptr : nodes_.front().get();
    return std::none_of(trackers_.begin(), trackers_.end(), [&](const auto& t) {
        const MovePatternNode* current = t->currentNode.get();
        return current == spawn_.get() || current == first || t->nextNode.get() == first;
    });
}

void MovePattern::addObjectTracker(engine::RectTransform* obj) {
    if (!waitForPreviousPieceBeforeSpawningANewOne) {
        addNow(obj);
        return;
    }
    startRoutine(
        waitToAdd(engine::Handle<MovePattern>(this), engine::Handle<engine::RectTransform>(obj)),
        "MovePattern.addObjectTracker");
}

// Holds handles and looks the pattern up again after each wait, as either object may go in
// between. When several wait, the one added stands on the spawn leg, so wayIsClear keeps the
// others back.
engine::Routine MovePattern::waitToAdd(engine::Handle<MovePattern> self,
                                       engine::Handle<engine::RectTransform> obj) {
    while (true) {
        MovePattern* p = self.get();
        if (p == nullptr || p->isDespawning) {
            co_return;  // leaving: the object is not added
        }
        if (p->trackers_.empty() || p->wayIsClear()) {
            p->addNow(obj.get());
            co_return;
        }
        co_await engine::seconds(0.1);
    }
}

bool MovePattern::tracks(const engine::RectTransform* obj) const {
    return std::any_of(trackers_.begin(), trackers_.end(),
                       [obj](const auto& t) { return t->obj.get() == obj; });
}

// Turns each object round from where it is now. The flag also makes objects still waiting in
// waitToAdd give up.
void MovePattern::despawnObjTrackers() {
    isDespawning = true;
    for (auto& t : trackers_) {
        t->createTempCurrentPosNode();
        t->nextNode = spawn_;
    }
}

void MovePattern::update() {
    if (!isMoving || !set_) {
        return;
    }
    // Taken before the list is thinned, so isDespawning stays set through the frame in which the
    // last object leaves and is cleared by the next update.
    const bool hadTrackers = !trackers_.empty();
    const float dt = static_cast<float>(engine::Time::deltaTime());
    // The speed curve is read over ten seconds and then starts again from 0.
    clock_ += dt / 10;
    if (clock_ > 1) {
        clock_ = 0;
    }
    float m = 1;
    float step = 0.1f;
    for (auto& t : trackers_) {
        if (hasIndividuallySemiRandSpeed) {
            // The factor depends on the place in the list: about 1.1, 1.2 and 1.3 for the first
            // three, then the step turns and it falls through 1.2 and 1.1. The pattern is the same
            // every frame.
            m += step;
            if (m < 0.8f || m > 1.2f) {
                step = -step;
            }
        }
        engine::RectTransform* o = t->obj.get();
        if (o == nullptr || !o->gameObject().activeInHierarchy()) {
            // Released here and erased after the loop, since erasing now would break the
            // iteration.
            t->obj.reset();
            continue;
        }
        const bool toSpawn = t->nextNode.get() == spawn_.get();
        const bool fromSpawn = t->currentNode.get() == spawn_.get();
        // With a linear move curve a leg lasts until these shares add up to 1: a third of a second
        // going home, half a second from the spawn at spawnSpeed 2. The speed curve and m count
        // just on the loop.
        const float segment = toSpawn     ? dt * 3
                              : fromSpawn ? dt * spawnSpeed
                                          : dt * animCurve_speed.evaluate(clock_) * m;
        t->dtimeSum += segment;
        if (t->move(animCurve_move.evaluate(t->dtimeSum))) {
            if (toSpawn) {
                t->obj.reset();  // home: it leaves
                continue;
            }
            // Until this line currentNodeIndex is the node being headed for. With 3 nodes,
            // arriving at node 2 makes it the current one, and the index wraps to 0 for the next
            // leg.
            t->currentNode = nodes_[static_cast<std::size_t>(t->currentNodeIndex)];
            t->currentNodeIndex =
                static_cast<std::int16_t>((t->currentNodeIndex + 1) % nodes_.size());
            t->nextNode = nodes_[static_cast<std::size_t>(t->currentNodeIndex)];
        }
    }
    std::erase_if(trackers_, [](const auto& t) { return !t->obj; });
    if (!hadTrackers) {
        isDespawning = false;
    }
}

void registerMovePatternComponents() {
    engine::ComponentRegistry& registry = engine::ComponentRegistry::instance();
    registry.add("MovePatternNode", [](const engine::PropertyReader& p) {
        auto node = std::make_unique<MovePatternNode>();
        p.read("isSpawn", node->isSpawn);
        p.read("isTeleport", node->isTeleport);
        return node;
    });
    registry.add("MovePattern", [](const engine::PropertyReader& p) {
        auto pattern = std::make_unique<MovePattern>();
        p.read("animCurve_move", pattern->animCurve_move);
        p.read("animCurve_speed", pattern->animCurve_speed);
        p.read("spawnSpeed", pattern->spawnSpeed);
        p.read("isMoving", pattern->isMoving);
        p.read("hasIndividuallySemiRandSpeed", pattern->hasIndividuallySemiRandSpeed);
        p.read("waitForPreviousPieceBeforeSpawningANewOne",
               pattern->waitForPreviousPieceBeforeSpawningANewOne);
        return pattern;
    });
}

}  // namespace ui
