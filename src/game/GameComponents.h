// The game's components that scene files can name: the director and the story's actors.
#pragma once

namespace game {

void registerGameComponents();

}  // namespace game
