// Texts at the player's size.
#include "ui/TextSize.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "ui/TextMeasure.h"

namespace ui {

int textSizeFor(int sceneSize, int fontPreferedSize) {
    const double share = static_cast<double>(std::clamp(fontPreferedSize, 50, 300)) /
                         static_cast<double>(standardTextSize);
    return std::max(engine::smallestTextUnits, static_cast<int>(std::lround(sceneSize * share)));
}

namespace {

// A text that runs on in a scroll view that moves it sideways (a save's line, a song's
// title) may be wider than its box: only its height counts.
bool runsOnSideways(const engine::GameObject& object) {
    const engine::GameObject* parent = object.parent();
    const auto* view = parent != nullptr ? parent->getComponent<engine::ScrollRect>() : nullptr;
    return view != nullptr && !view->vertical;
}

}  // namespace

bool textFits(const engine::Text& text, int fontSize) {
    const auto* rect = text.gameObject().getComponent<engine::RectTransform>();
    if (rect == nullptr) {
        return true;
    }
    const engine::Rect box = rect->rect();
    if (box.width <= 0 || box.height <= 0) {
        return true;  // sized by a layout around it
    }
    // An empty text is measured as a line of tall letters, the text it will be given.
    const std::string_view shown = text.text.empty() ? std::string_view("Hg") : text.text;
    const bool sideways = runsOnSideways(text.gameObject());
    const float width = text.wrap ? box.width : std::numeric_limits<float>::max();
    const TextSize size = measureText(shown, fontSize, width, text.richText);
    constexpr float slack = 0.5f;
    return size.height <= box.height + slack && (sideways || size.width <= box.width + slack);
}

namespace {

void applyTo(engine::Text& text, int fontPreferedSize) {
    if (text.sceneFontSize <= 0) {
        text.sceneFontSize = text.fontSize;
    }
    const int full = textSizeFor(text.sceneFontSize, fontPreferedSize);
    const int least = std::min(full, text.sceneFontSize);
    if (full <= least || textFits(text, full)) {
        text.fontSize = full;
        return;
    }
    // The largest size between the screen's own and the full one that fits.
    int low = least;
    int high = full;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (textFits(text, middle) ? low : high) = middle;
    }
    text.fontSize = low;
}

void walk(engine::GameObject& object, int fontPreferedSize,
          const std::function<bool(const engine::GameObject&)>& sizedByOwner) {
    if (sizedByOwner && sizedByOwner(object)) {
        return;
    }
    if (auto* text = object.getComponent<engine::Text>()) {
        applyTo(*text, fontPreferedSize);
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        walk(object.child(i), fontPreferedSize, sizedByOwner);
    }
}

}  // namespace

void applyTextSize(engine::GameObject& root, int fontPreferedSize,
                   const std::function<bool(const engine::GameObject&)>& sizedByOwner) {
    walk(root, fontPreferedSize, sizedByOwner);
}

}  // namespace ui
