// Building the frame's quads.
#include "engine/render/DrawList.h"

#include <algorithm>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"

namespace engine {

namespace {

std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
}

std::optional<Rect> intersect(const std::optional<Rect>& a, const Rect& b) {
    if (!a) {
        return b;
    }
    const float x0 = std::max(a->x, b.x);
    const float y0 = std::max(a->y, b.y);
    const float x1 = std::min(a->x + a->width, b.x + b.width);
    const float y1 = std::min(a->y + a->height, b.y + b.height);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

void addObject(const GameObject& object, float alpha, std::optional<Rect> clip, DrawList& list) {
    if (!object.activeInHierarchy()) {
        return;
    }
    if (const auto* group = object.getComponent<CanvasGroup>();
        group != nullptr && group->enabled()) {
        alpha *= group->alpha;
    }
    if (alpha <= 0) {
        return;  // nothing below a transparent group shows
    }
    const auto* rect = object.getComponent<RectTransform>();
    const auto* image = object.getComponent<Image>();
    if (rect != nullptr && image != nullptr && image->enabled()) {
        Color32 color{
            multiply(image->color.r, image->tint.r), multiply(image->color.g, image->tint.g),
            multiply(image->color.b, image->tint.b), multiply(image->color.a, image->tint.a)};
        color.a = static_cast<std::uint8_t>(static_cast<float>(color.a) * alpha + 0.5f);
        if (color.a > 0) {
            list.quads.push_back({rect->worldCorners(), color, image->picture, clip});
        }
    }
    if (const auto* scroll = object.getComponent<ScrollRect>();
        scroll != nullptr && scroll->enabled() && scroll->clipsContent && rect != nullptr) {
        clip = intersect(clip, rect->worldRect());
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        addObject(object.child(i), alpha, clip, list);
    }
}

}  // namespace

void buildDrawList(FrameLoop& loop, DrawList& list) {
    list.clear();
    for (Scene* scene : {&loop.activeScene(), &loop.persistentScene()}) {
        for (std::size_t i = 0; i < scene->rootCount(); ++i) {
            addObject(scene->root(i), 1.0f, std::nullopt, list);
        }
    }
}

}  // namespace engine
