// How text labels and images read their scene-set properties.
#include "engine/scene/UiComponents.h"

#include <array>

#include "engine/core/Log.h"
#include "engine/render/ScreenFilters.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/OverlayCanvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoSurface.h"

namespace engine {

namespace {

// Fills a ComponentRegistry with factories for the screen components, one per name that a scene
// file may use. Each factory makes a component with its defaults, lets the PropertyReader
// overwrite the fields the scene sets, and returns it as an owning pointer. The helpers cover
// values that need more than a plain read: pairs, alignment names, fit names and the fields both
// layout groups share; where the reader gives them no value, the field stays as it was.
// Registering builds no component, so registerUiComponents has to run before a scene that names
// these components is loaded through the same registry.
void readVec2(const PropertyReader& p, std::string_view name, Vec2& out) {
    if (auto v = p.numbers(name, 2)) {
        out = {(*v)[0], (*v)[1]};
    }
}

// The order is part of the meaning: readAnchor casts a name's index straight to TextAnchor, so
// this list must follow the enum's values from 0 on. MiddleCenter stands at index 4 and becomes
// the TextAnchor with value 4. Reordering either side alone would silently change alignments.
constexpr std::array<const char*, 9> anchorNames = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                                    "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                    "LowerLeft",  "LowerCenter",  "LowerRight"};

// Looks the name up by an exact, case-sensitive comparison. A missing property returns early
// without a report, since leaving it out is a valid way to keep the default.
void readAnchor(const PropertyReader& p, std::string_view name, TextAnchor& out) {
    const std::optional<std::string> text = p.text(name);
    if (!text) {
        return;
    }
    for (std::size_t i = 0; i < anchorNames.size(); ++i) {
        if (*text == anchorNames[i]) {
            out = static_cast<TextAnchor>(i);
            return;
        }
    }
    // Reached only when the property is there but matches none of the nine names. The field is
    // left untouched, so the component keeps its default alignment and the rest of it still loads.
    p.reportBadValue(name, "an alignment such as UpperLeft or MiddleCenter");
}

// Works as readAnchor does: an absent property is silent, and an unknown word such as
// "preferredSize", with a small p, is reported and leaves the fit unchanged.
void readFit(const PropertyReader& p, std::string_view name, ContentSizeFitter::Fit& out) {
    if (const std::optional<std::string> text = p.text(name)) {
        if (*text == "PreferredSize") {
            out = ContentSizeFitter::Fit::PreferredSize;
        } else if (*text == "Unconstrained") {
            out = ContentSizeFitter::Fit::Unconstrained;
        } else {
            p.reportBadValue(name, "Unconstrained or PreferredSize");
        }
    }
}

// One factory body for both layout groups. Group must derive from Component and have every field
// named below; a field that only one group has cannot be read here, because the template would not
// compile for the other.
template <typename Group>
std::unique_ptr<Component> makeLayoutGroup(const PropertyReader& p) {
    auto group = std::make_unique<Group>();
    // The four sides are replaced together or not at all, so a group never ends up with part of
    // its padding from the scene and part from its defaults.
    if (auto v = p.numbers("padding", 4)) {  // left right top bottom
        group->padding = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    }
    p.read("spacing", group->spacing);
    readAnchor(p, "childAlignment", group->childAlignment);
    p.read("childControlWidth", group->childControlWidth);
    p.read("childControlHeight", group->childControlHeight);
    p.read("childForceExpandWidth", group->childForceExpandWidth);
    p.read("childForceExpandHeight", group->childForceExpandHeight);
    return group;
}

}  // namespace

// The lambdas below capture nothing, so the registered factories hold no reference to this call or
// to the registry and stay usable after it returns.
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
        p.read("rotation", rect->rotationDegrees);
        return rect;
    });
    registry.add("Text", [](const PropertyReader& p) {
        auto text = std::make_unique<Text>();
        p.read("text", text->text);
        p.read("fontSize", text->fontSize);
        p.read("color", text->color);
        readAnchor(p, "alignment", text->alignment);
        p.read("wrap", text->wrap);
        p.read("richText", text->richText);
        p.read("raycastTarget", text->raycastTarget);
        // Assigned only when the reader yields an integer; otherwise the label keeps the limit it
        // was constructed with.
        if (auto visible = p.integer("maxVisibleCharacters")) {
            text->maxVisibleCharacters = *visible;
        }
        p.read("outline", text->outline);
        p.read("outlineColor", text->outlineColor);
        readVec2(p, "outlineDistance", text->outlineDistance);
        return text;
    });
    registry.add("Image", [](const PropertyReader& p) {
        auto image = std::make_unique<Image>();
        p.read("color", image->color);
        p.read("sprite", image->sprite);
        p.read("preserveAspect", image->preserveAspect);
        p.read("raycastTarget", image->raycastTarget);
        p.read("sliceBorder", image->sliceBorder);
        p.read("sliceScale", image->sliceScale);
        return image;
    });
    // Only records the settings. Nothing starts playing here, because the loader wakes objects
    // after the whole tree is built.
    registry.add("VideoSurface", [](const PropertyReader& p) {
        auto video = std::make_unique<VideoSurface>();
        p.read("clip", video->clip);
        p.read("loop", video->loop);
        p.read("playOnAwake", video->playOnAwake);
        return video;
    });
    registry.add("RawImage", [](const PropertyReader& p) {
        auto raw = std::make_unique<RawImage>();
        p.read("color", raw->color);
        p.read("raycastTarget", raw->raycastTarget);
        if (auto v = p.numbers("uvRect", 4)) {
            raw->uvRect = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        }
        // The texture is fetched while the component is being built, unlike the sprite of an
        // Image, which is handed to the reader as a plain field. A failed fetch is logged as a
        // warning and the component is still returned, so a missing picture does not cost the
        // scene its object.
        if (auto name = p.text("texture")) {
            Result<std::shared_ptr<const Picture>> texture = PictureCache::resource(*name);
            if (texture) {
                // The picture is shared and const: the component becomes one of its owners and
                // cannot change its pixels.
                raw->texture = std::move(*texture);
            } else {
                EngineLog::warning("Scene property texture: " + texture.error().message);
            }
        }
        return raw;
    });
    registry.add("Button", [](const PropertyReader& p) {
        auto button = std::make_unique<Button>();
        p.read("interactable", button->interactable);
        p.read("normalColor", button->normalColor);
        p.read("highlightedColor", button->highlightedColor);
        p.read("pressedColor", button->pressedColor);
        p.read("disabledColor", button->disabledColor);
        // The factory is given properties and not the object tree, so it stores the path of the
        // target instead of a pointer to it. The same goes for the other path fields below.
        p.read("targetGraphic", button->targetGraphicPath);
        return button;
    });
    registry.add("Slider", [](const PropertyReader& p) {
        auto slider = std::make_unique<Slider>();
        p.read("minValue", slider->minValue);
        p.read("maxValue", slider->maxValue);
        p.read("wholeNumbers", slider->wholeNumbers);
        p.read("interactable", slider->interactable);
        p.read("fillRect", slider->fillRectPath);
        p.read("handleRect", slider->handleRectPath);
        // Read after the range and wholeNumbers, so the setter runs on a slider that already has
        // the scene's limits. With minValue 0, maxValue 10 and value 7, the 7 arrives when the
        // range is already 0 to 10; read first, it would meet the default range.
        if (auto value = p.number("value")) {
            slider->setValueWithoutNotify(*value);
        }
        return slider;
    });
    registry.add("Toggle", [](const PropertyReader& p) {
        auto toggle = std::make_unique<Toggle>();
        p.read("interactable", toggle->interactable);
        p.read("graphic", toggle->graphicPath);
        // The state goes in through the setter that does not notify, so loading a scene does not
        // count as a change of the toggle.
        if (auto on = p.boolean("isOn")) {
            toggle->setIsOnWithoutNotify(*on);
        }
        return toggle;
    });
    registry.add("ScrollRect", [](const PropertyReader& p) {
        auto scroll = std::make_unique<ScrollRect>();
        p.read("content", scroll->contentPath);
        p.read("vertical", scroll->vertical);
        p.read("clipsContent", scroll->clipsContent);
        p.read("scrollSensitivity", scroll->scrollSensitivity);
        return scroll;
    });
    registry.add("ZoomView", [](const PropertyReader& p) {
        auto zoom = std::make_unique<ZoomView>();
        p.read("content", zoom->contentPath);
        p.read("minZoom", zoom->minZoom);
        p.read("maxZoom", zoom->maxZoom);
        p.read("clipsContent", zoom->clipsContent);
        // Comes after minZoom and maxZoom for the same reason as the slider's value: a scene with
        // maxZoom 4 and zoom 3 has its limit of 4 in place before the 3 is set.
        if (auto z = p.number("zoom")) {
            zoom->setZoom(*z);
        }
        return zoom;
    });
    // Each instantiation is a plain function with the same signature as the lambdas, so it
    // registers in the same way.
    registry.add("HorizontalLayoutGroup", makeLayoutGroup<HorizontalLayoutGroup>);
    registry.add("VerticalLayoutGroup", makeLayoutGroup<VerticalLayoutGroup>);
    registry.add("ContentSizeFitter", [](const PropertyReader& p) {
        auto fitter = std::make_unique<ContentSizeFitter>();
        // The two axes are read separately, so a bad word for one does not disturb the other.
        readFit(p, "horizontalFit", fitter->horizontalFit);
        readFit(p, "verticalFit", fitter->verticalFit);
        return fitter;
    });
    registry.add("LayoutElement", [](const PropertyReader& p) {
        auto element = std::make_unique<LayoutElement>();
        p.read("ignoreLayout", element->ignoreLayout);
        p.read("minWidth", element->minWidth);
        p.read("minHeight", element->minHeight);
        p.read("preferredWidth", element->preferredWidth);
        p.read("preferredHeight", element->preferredHeight);
        p.read("flexibleWidth", element->flexibleWidth);
        p.read("flexibleHeight", element->flexibleHeight);
        return element;
    });
    registry.add("BleedingColorsFilter", [](const PropertyReader& p) {
        auto filter = std::make_unique<BleedingColorsFilter>();
        p.read("intensity", filter->intensity);
        p.read("shift", filter->shift);
        return filter;
    });
    registry.add("CorruptedVramFilter", [](const PropertyReader& p) {
        auto filter = std::make_unique<CorruptedVramFilter>();
        p.read("shift", filter->shift);
        return filter;
    });
    registry.add("TintFilter", [](const PropertyReader& p) {
        auto filter = std::make_unique<TintFilter>();
        p.read("y", filter->y);
        p.read("u", filter->u);
        p.read("v", filter->v);
        return filter;
    });
    registry.add("BloomFilter", [](const PropertyReader& p) {
        auto filter = std::make_unique<BloomFilter>();
        p.read("intensity", filter->intensity);
        return filter;
    });
    // The reader is ignored: the component's presence on an object is all that a scene can set,
    // and properties written on it are not read here.
    registry.add("OverlayCanvas",
                 [](const PropertyReader&) { return std::make_unique<OverlayCanvas>(); });
    registry.add("CanvasGroup", [](const PropertyReader& p) {
        auto group = std::make_unique<CanvasGroup>();
        p.read("alpha", group->alpha);
        p.read("interactable", group->interactable);
        p.read("blocksRaycasts", group->blocksRaycasts);
        return group;
    });
    // Takes no properties either, like OverlayCanvas.
    registry.add("ModalLayer",
                 [](const PropertyReader&) { return std::make_unique<ModalLayer>(); });
    registry.add("FocusOrder", [](const PropertyReader& p) {
        auto order = std::make_unique<FocusOrder>();
        p.read("order", order->order);
        return order;
    });
}

}  // namespace engine
