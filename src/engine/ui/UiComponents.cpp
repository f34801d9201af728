// How text labels and images read their scene-set properties.
#include "engine/ui/UiComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// Stores the pair only when numbers() yields one for that name. Otherwise `out` is left alone, so
// a property without a usable pair keeps the default its component was built with.
void readVec2(const PropertyReader& p, std::string_view name, Vec2& out) {
    if (auto v = p.numbers(name, 2)) {
        out = {(*v)[0], (*v)[1]};
    }
}

}  // namespace

// A null `into` selects the shared registry; a caller with a registry of its own fills that one
// instead. The factories capture nothing, so they do not depend on this call's locals when they
// run later. They hand back a new component with ownership.
void registerUiComponents(ComponentRegistry* into) {
    ComponentRegistry& registry = into != nullptr ? *into : ComponentRegistry::instance();
    registry.add("RectTransform", [](const PropertyReader& p) {
        auto rect = std::make_unique<RectTransform>();
        readVec2(p, "anchorMin", rect->anchorMin);
        readVec2(p, "anchorMax", rect->anchorMax);
        readVec2(p, "pivot", rect->pivot);
        readVec2(p, "anchoredPosition", rect->anchoredPosition);
        readVec2(p, "sizeDelta", rect->sizeDelta);
        readVec2(p, "localScale", rect->localScale);
        // A single number in degrees, so it goes through read() and not through readVec2().
        p.read("rotation", rect->rotationDegrees);
        return rect;
    });
    registry.add("Text", [](const PropertyReader& p) {
        auto text = std::make_unique<Text>();
        p.read("text", text->text);
        p.read("fontSize", text->fontSize);
        p.read("color", text->color);
        return text;
    });
    registry.add("Image", [](const PropertyReader& p) {
        auto image = std::make_unique<Image>();
        p.read("color", image->color);
        p.read("sprite", image->sprite);
        p.read("preserveAspect", image->preserveAspect);
        p.read("raycastTarget", image->raycastTarget);
        return image;
    });
}

}  // namespace engine
