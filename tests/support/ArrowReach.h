// Walking a screen with the arrows: every control the arrows reach from the focused one, and
// the enabled controls they never reach.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputSystem.h"
#include "support/InputDriver.h"

namespace testing_support {

// Each arrow pressed from each control reached (again, while a list it is on scrolls), as
// long as new ones turn up. The first arrow only shows the focus.
inline std::set<engine::GameObject*> reachedByArrows(engine::FrameLoop& loop) {
    using engine::Key;
    engine::InputSystem& input = *engine::InputSystem::of(loop);
    press(loop, Key::Down);
    std::set<engine::GameObject*> reached{input.focused()};
    std::vector<engine::GameObject*> next{input.focused()};
    while (!next.empty()) {
        engine::GameObject* from = next.back();
        next.pop_back();
        for (const Key key : {Key::Down, Key::Up, Key::Right, Key::Left}) {
            input.setFocus(from);
            // A focused list scrolls first; at its end the arrow moves on.
            for (int i = 0; i < 20 && input.focused() == from; ++i) {
                press(loop, key);
            }
            if (engine::GameObject* to = input.focused();
                to != nullptr && reached.insert(to).second) {
                next.push_back(to);
            }
        }
    }
    return reached;
}

inline std::string names(const std::vector<engine::GameObject*>& objects) {
    std::string out;
    for (const engine::GameObject* o : objects) {
        out += o->path() + "\n";
    }
    return out;
}

// The controls the focus may reach now that the arrows never do.
inline std::vector<engine::GameObject*> outOfArrowReach(engine::FrameLoop& loop) {
    engine::InputSystem& input = *engine::InputSystem::of(loop);
    const std::vector<engine::GameObject*> all = input.focusCandidates();
    const std::set<engine::GameObject*> reached = reachedByArrows(loop);
    std::vector<engine::GameObject*> missed;
    for (engine::GameObject* o : all) {
        if (!reached.contains(o)) {
            missed.push_back(o);
        }
    }
    return missed;
}

}  // namespace testing_support
