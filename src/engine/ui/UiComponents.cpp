// How text labels and images read their scene-set properties.
#include "engine/ui/UiComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {

void registerUiComponents(ComponentRegistry* into) {
    ComponentRegistry& registry = into != nullptr ? *into : ComponentRegistry::instance();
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
