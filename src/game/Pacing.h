// How long the chat takes over a message: the typing delay before a character's automatic
// message and the reading delay a message is given before the story moves on. The chat
// bridge paces the story with them, and the story linter checks a script's waits against
// the same numbers.
#pragma once

#include <string_view>

namespace game {

// The reading speed a new player starts with (the quick settings' slider).
inline constexpr float defaultReadTimeSpeed = 1.25f;

// 400 characters a minute at speed 1, from 0.6 to 4 seconds.
float typingDelay(std::string_view text, float readTimeSpeed);
// 600 characters a minute at speed 1, at least 1 second.
float readingDelay(std::string_view text, float readTimeSpeed);

}  // namespace game
