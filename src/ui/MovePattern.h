// MovePattern: objects travelling along a path of nodes laid out in the scene. They enter
// from a spawn node, circle the loop of the other nodes (jumping on from a teleport node) and
// glide back to the spawn to leave. The nodes and the moving objects stand in the pattern's
// own rectangle (children of its object), so positions are the pivots' places in it.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/core/Routine.h"
#include "engine/ui/RectTransform.h"

namespace ui {

class MovePatternNode final : public engine::Cloneable<MovePatternNode> {
public:
    bool isSpawn = false;
    bool isTeleport = false;
    engine::RectTransform* t() const { return t_.get(); }
    engine::Vec2 position() const;

protected:
    void awake() override;
    void start() override;

private:
    engine::Handle<engine::RectTransform> t_;
};

class MovePatternObjectTracker {
public:
    MovePatternObjectTracker(engine::RectTransform* obj, MovePatternNode* currentNode,
                             MovePatternNode* nextNode);
    // Moves the object along its segment; true on arrival at the next node.
    bool move(float lerpT);
    // A start node where the object is now, for its way back to the spawn.
    void createTempCurrentPosNode();

    engine::Handle<engine::RectTransform> obj;
    engine::Handle<MovePatternNode> currentNode;
    engine::Handle<MovePatternNode> nextNode;
    std::int16_t currentNodeIndex = 0;
    float dtimeSum = 0;
    bool fromTempNode = false;
};

class MovePattern final : public engine::Cloneable<MovePattern> {
public:
    engine::AnimationCurve animCurve_move = engine::AnimationCurve::linear(0, 0, 1, 1);
    engine::AnimationCurve animCurve_speed = engine::AnimationCurve::constant(1);
    float spawnSpeed = 2;
    bool isMoving = true;
    bool isDespawning = false;
    bool hasIndividuallySemiRandSpeed = false;
    bool waitForPreviousPieceBeforeSpawningANewOne = false;

    MovePattern() = default;
    // A copy takes the scene-set values, none of the trackers.
    MovePattern(const MovePattern& other);

    void addObjectTracker(engine::RectTransform* obj);
    void despawnObjTrackers();
    MovePatternNode* getNextNode(int nodeIndx) const;
    std::size_t trackerCount() const { return trackers_.size(); }
    // Whether the object travels on the path now (it may still wait to enter).
    bool tracks(const engine::RectTransform* obj) const;
    const MovePatternObjectTracker* tracker(std::size_t i) const { return trackers_.at(i).get(); }
    std::int16_t nodeCount() const { return static_cast<std::int16_t>(nodes_.size()); }
    MovePatternNode* spawn() const { return spawn_.get(); }

protected:
    void start() override;
    void update() override;

private:
    void addNow(engine::RectTransform* obj);
    bool wayIsClear() const;
    static engine::Routine waitToAdd(engine::Handle<MovePattern> self,
                                     engine::Handle<engine::RectTransform> obj);

    std::vector<engine::Handle<MovePatternNode>> nodes_;
    engine::Handle<MovePatternNode> spawn_;
    std::vector<std::unique_ptr<MovePatternObjectTracker>> trackers_;
    float clock_ = 0;
    bool set_ = false;
};

void registerMovePatternComponents();

}  // namespace ui
