// The smallest text a screen draws: every label that shows (active, not see-through, with
// text, on the canvas), measured as its font size times its transform's scale, in canvas
// units. Times the phone's scale, it is the text's size in window pixels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/OverlayCanvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace testing_support {

struct DrawnText {
    float units = 0;
    std::string path;
    std::string text;
};

// Every label the phone's screen shows now (active, not see-through, with text, on the
// canvas; the desktop's overlay left out), with its path.
inline void forEachDrawnText(
    engine::FrameLoop& loop,
    const std::function<void(const engine::Text&, const std::string&)>& f) {
    const std::function<void(const engine::GameObject&)> visit = [&](const engine::GameObject& o) {
        if (!o.activeInHierarchy() || engine::effectiveAlpha(o) <= 0) {
            return;
        }
        const auto* label = o.getComponent<engine::Text>();
        const auto* rect = o.getComponent<engine::RectTransform>();
        if (label != nullptr && rect != nullptr && label->color.a > 0 &&
            label->text.find_first_not_of(" \n") != std::string::npos) {
            const engine::Rect r = rect->worldRect();
            const engine::Vec2 canvas = engine::RectTransform::canvasSize();
            if (r.x < canvas.x && r.x + r.width > 0 && r.y < canvas.y && r.y + r.height > 0) {
                f(*label, o.path());
            }
        }
        for (std::size_t i = 0; i < o.childCount(); ++i) {
            visit(o.child(i));
        }
    };
    for (engine::Scene* scene : {&loop.activeScene(), &loop.persistentScene()}) {
        for (std::size_t i = 0; i < scene->rootCount(); ++i) {
            if (!engine::isOverlayRoot(scene->root(i))) {
                visit(scene->root(i));
            }
        }
    }
}

// The smallest label the phone's screen shows now (the desktop's overlay left out).
inline std::optional<DrawnText> smallestDrawnText(engine::FrameLoop& loop) {
    std::optional<DrawnText> smallest;
    forEachDrawnText(loop, [&](const engine::Text& label, const std::string& path) {
        const engine::Affine2D m =
            label.gameObject().getComponent<engine::RectTransform>()->localToWorld();
        // The height a unit of the label's own frame takes on the canvas.
        const float units = static_cast<float>(label.fontSize) * std::hypot(m.c, m.d);
        if (units > 0 && (!smallest || units < smallest->units)) {
            smallest = DrawnText{units, path, label.text.substr(0, 40)};
        }
    });
    return smallest;
}

// Every label the screen shows now is at least the phone's smallest text.
inline void expectLegibleText(engine::FrameLoop& loop, const std::string& where) {
    if (const std::optional<DrawnText> t = smallestDrawnText(loop)) {
        EXPECT_GE(t->units, static_cast<float>(engine::smallestTextUnits) - 0.01f)
            << where << ": " << t->path << " \"" << t->text << "\"";
    }
}

}  // namespace testing_support
