// How strongly each text of the phone's screen stands against what it stands on, from the
// frame the host drew last: every glyph's colour as drawn (theme, opacity and fades
// included) over the colour actually under each of its pixels, in the screen image drawn
// without any glyph. A glyph that a later quad lies over (a panel, a dialog's veil) is not
// being read and is left out. The worst pixel of a glyph counts, the worst glyph of a text.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Compositor.h"
#include "engine/render/DrawList.h"
#include "engine/render/DrawTheme.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/OverlayCanvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace testing_support {

struct TextContrast {
    double ratio = 21;
    std::string path;
    std::string text;
    engine::Color32 color;  // the glyph's colour as drawn, its opacity blended in
    engine::Color32 under;  // the colour under the worst pixel
};

namespace detail {

struct Bounds {
    float x0, y0, x1, y1;
    bool contains(engine::Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

inline Bounds boundsOf(const engine::DrawQuad& q) {
    Bounds b{q.corners[0].x, q.corners[0].y, q.corners[0].x, q.corners[0].y};
    for (const engine::Vec2& c : q.corners) {
        b.x0 = std::min(b.x0, c.x);
        b.y0 = std::min(b.y0, c.y);
        b.x1 = std::max(b.x1, c.x);
        b.y1 = std::max(b.y1, c.y);
    }
    if (q.clip) {
        b.x0 = std::max(b.x0, q.clip->x);
        b.y0 = std::max(b.y0, q.clip->y);
        b.x1 = std::min(b.x1, q.clip->x + q.clip->width);
        b.y1 = std::min(b.y1, q.clip->y + q.clip->height);
    }
    return b;
}

inline engine::Color32 pixelColor(std::uint32_t p) {
    return {static_cast<std::uint8_t>(p & 0xff), static_cast<std::uint8_t>((p >> 8) & 0xff),
            static_cast<std::uint8_t>((p >> 16) & 0xff), 255};
}

struct ShownText {
    Bounds area;
    const engine::Text* text;
    std::string path;
};

inline void shownTexts(const engine::GameObject& object, std::vector<ShownText>& out) {
    if (!object.activeInHierarchy() || engine::effectiveAlpha(object) <= 0) {
        return;
    }
    const auto* label = object.getComponent<engine::Text>();
    const auto* rect = object.getComponent<engine::RectTransform>();
    if (label != nullptr && rect != nullptr && label->enabled() && label->color.a > 0) {
        const engine::Rect r = rect->worldRect();
        out.push_back({{r.x, r.y, r.x + r.width, r.y + r.height}, label, object.path()});
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        shownTexts(object.child(i), out);
    }
}

}  // namespace detail

// Every text the phone's screen shows in `frame` (the host's last draw list), with its
// weakest contrast, weakest first. `scale`: pixels per canvas unit the screen is drawn at.
inline std::vector<TextContrast> textContrasts(engine::FrameLoop& loop,
                                               const engine::DrawList& frame,
                                               float scale = 0.375f) {
    const engine::Vec2 canvas = engine::RectTransform::canvasSize();
    const int width = static_cast<int>(std::lround(canvas.x * scale));
    const int height = static_cast<int>(std::lround(canvas.y * scale));
    // Glyphs are the quads that show the atlas (coverage; colour emoji too).
    std::set<const engine::Picture*> atlases;
    for (const engine::DrawQuad& q : frame.quads) {
        if (q.coverage && q.picture) {
            atlases.insert(q.picture.get());
        }
    }
    const auto isGlyph = [&](const engine::DrawQuad& q) {
        return q.picture && atlases.count(q.picture.get()) > 0;
    };
    engine::DrawList bare;
    bare.filters = frame.filters;
    for (const engine::DrawQuad& q : frame.quads) {
        if (!isGlyph(q)) {
            bare.quads.push_back(q);
        }
    }
    engine::ScreenCompositor withText;
    engine::ScreenCompositor withoutText;
    const engine::PixelBuffer drawn = *withText.compose(frame, width, height, scale).image;
    const engine::PixelBuffer under = *withoutText.compose(bare, width, height, scale).image;

    std::vector<detail::ShownText> texts;
    for (engine::Scene* scene : {&loop.activeScene(), &loop.persistentScene()}) {
        for (std::size_t i = 0; i < scene->rootCount(); ++i) {
            if (!engine::isOverlayRoot(scene->root(i))) {
                detail::shownTexts(scene->root(i), texts);
            }
        }
    }
    // A text drawn again a few units off by a later copy of the same words and size is the
    // copy's shadow: the copy on top is what is read, so the shadow is left out.
    std::set<const engine::Text*> shadows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const detail::ShownText& a = texts[i];
            const detail::ShownText& b = texts[j];
            if (!a.text->text.empty() && a.text->text == b.text->text &&
                a.text->fontSize == b.text->fontSize && std::abs(a.area.x0 - b.area.x0) <= 8 &&
                std::abs(a.area.y0 - b.area.y0) <= 8 &&
                std::abs((a.area.x1 - a.area.x0) - (b.area.x1 - b.area.x0)) <= 1 &&
                std::abs((a.area.y1 - a.area.y0) - (b.area.y1 - b.area.y0)) <= 1) {
                shadows.insert(a.text);
            }
        }
    }
    // The text a glyph belongs to: the last drawn whose rectangle holds the glyph's middle,
    // one of its own colour first.
    const engine::DrawTheme* theme = engine::drawTheme();
    const auto owner = [&](const engine::DrawQuad& g) -> const detail::ShownText* {
        const detail::Bounds b = detail::boundsOf(g);
        const engine::Vec2 middle{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
        const detail::ShownText* found = nullptr;
        for (const detail::ShownText& t : texts) {
            if (!t.area.contains(middle)) {
                continue;
            }
            const engine::Color32 own =
                theme != nullptr ? theme->text(t.text->color) : t.text->color;
            if (found == nullptr ||
                (own.r == g.color.r && own.g == g.color.g && own.b == g.color.b)) {
                found = &t;
            }
        }
        return found;
    };

    std::map<std::string, TextContrast> worst;
    for (std::size_t i = 0; i < frame.quads.size(); ++i) {
        const engine::DrawQuad& g = frame.quads[i];
        if (!g.coverage || g.color.a == 0) {
            continue;
        }
        const detail::Bounds b = detail::boundsOf(g);
        if (b.x1 <= b.x0 || b.y1 <= b.y0) {
            continue;
        }
        const engine::Vec2 middle{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
        const bool covered = std::any_of(frame.quads.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                         frame.quads.end(), [&](const engine::DrawQuad& q) {
                                             return !isGlyph(q) && q.color.a > 0 &&
                                                    detail::boundsOf(q).contains(middle);
                                         });
        if (covered) {
            continue;
        }
        // The glyph's own pixels: where the screen with text differs from the one without.
        const int px0 = std::max(0, static_cast<int>(std::floor(b.x0 * scale)));
        const int px1 = std::min(width, static_cast<int>(std::ceil(b.x1 * scale)));
        const int py0 = std::max(0, static_cast<int>(std::floor((canvas.y - b.y1) * scale)));
        const int py1 = std::min(height, static_cast<int>(std::ceil((canvas.y - b.y0) * scale)));
        const engine::Color32 ink{g.color.r, g.color.g, g.color.b, 255};
        double ratio = 21;
        engine::Color32 seen{};
        engine::Color32 inked{};
        bool any = false;
        for (int y = py0; y < py1; ++y) {
            for (int x = px0; x < px1; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * under.width + x;
                if (drawn.pixels[at] == under.pixels[at]) {
                    continue;
                }
                const engine::Color32 back = detail::pixelColor(under.pixels[at]);
                const engine::Color32 shown =
                    engine::blendOver({ink.r, ink.g, ink.b, g.color.a}, back);
                const double r = engine::contrastRatio(shown, back);
                if (!any || r < ratio) {
                    ratio = r;
                    seen = back;
                    inked = shown;
                }
                any = true;
            }
        }
        if (!any) {
            continue;
        }
        const detail::ShownText* t = owner(g);
        if (t != nullptr && shadows.count(t->text) > 0) {
            continue;
        }
        const std::string path = t != nullptr ? t->path : "(a glyph of no text)";
        auto [it, fresh] = worst.try_emplace(path);
        if (fresh || ratio < it->second.ratio) {
            it->second = {ratio, path, t != nullptr ? t->text->text.substr(0, 40) : "", inked,
                          seen};
        }
    }
    std::vector<TextContrast> out;
    for (auto& [path, c] : worst) {
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](const TextContrast& a, const TextContrast& b) { return a.ratio < b.ratio; });
    return out;
}

}  // namespace testing_support
