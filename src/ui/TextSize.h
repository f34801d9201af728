// The player's text size on every text of a screen: each text at the size its screen gave
// it times the setting's share of the standard size (112), never below the phone's smallest
// text, and as large as its box holds: a text that would run out of its box at the full
// size takes the largest size that fits, and never less than its screen's own.
#pragma once

#include <functional>

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace ui {

// The setting's standard size: the screens' own sizes.
inline constexpr int standardTextSize = 112;

// The size of a text its screen gives `sceneSize` at the player's `fontPreferedSize`.
int textSizeFor(int sceneSize, int fontPreferedSize);
// Whether the text at `fontSize` stays inside its box (its lines within the box's height,
// and within its width where it cannot wrap).
bool textFits(const engine::Text& text, int fontSize);
// Every text below `root` (inactive ones too) at the player's size. Subtrees `sizedByOwner`
// picks (bubbles that size themselves around their texts) are left to their owners.
void applyTextSize(engine::GameObject& root, int fontPreferedSize,
                   const std::function<bool(const engine::GameObject&)>& sizedByOwner = {});

}  // namespace ui
