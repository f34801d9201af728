// The panels of the main menu (saves, settings) come in from the right edge over the menu
// and go back out: a third of a second each way. While one is open the keyboard and
// controller stay inside it; a closed panel is inactive, so nothing of it is drawn or
// reachable.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/ScreenParts.h"

namespace menus {

// Slides the panel's object in (activating it first) or out (deactivating it at the end).
// The routine runs on `owner`, which must stay active while it does; `running` holds the
// panel's slide, stopped when the next one starts, so the latest request decides. The
// slide glitches the screen through the director's seams, when there are some.
void slidePanel(engine::GameObject& panel, bool open, engine::Component& owner,
                engine::RoutineId& running, const game::ScreenSeams* seams);

// Puts the focus on the first control a player would use in a panel just opened.
void focusFirst(engine::GameObject* control);

}  // namespace menus
