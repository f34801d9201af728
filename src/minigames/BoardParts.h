// Small helpers the board's parts share: the frame time, interpolation, the screen
// effects, and a part's reference to another by its path in the scene.
#pragma once

#include <string>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Geometry.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"

namespace minigames::board {

inline float dt() {
    return static_cast<float>(engine::Time::deltaTime());
}

inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

inline engine::Vec2 lerp(engine::Vec2 a, engine::Vec2 b, float t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
}

// The screen effects, or none while the scene has none.
inline game::I_MainScreenFX* fx(const game::ScreenSeams* g) {
    return g != nullptr && g->screenFX() ? g->screenFX() : nullptr;
}

template <typename T>
engine::Handle<T> at(engine::GameObject& from, const std::string& path) {
    return engine::Handle<T>(engine::componentAt<T>(from, path));
}

}  // namespace minigames::board
