// The cost of a busy screen: 400 text labels and 400 images, the layout pass and the draw
// list build each frame, static and with 10 labels changing every frame, measured with the
// real font (DejaVu Sans through SDL2_ttf); the allocations of a steady frame; the software
// draw of the list into a 540 x 960 picture, with and without the screen filters; and the
// filters' own work on the pixels.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "SoftwareWindow.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/ShapingFont.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "host/sdl/SdlDrawListRenderer.h"

// Every allocation of the process is counted, so a frame can show that it makes none.
namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// The compiler sees malloc behind this file's own operator new and free behind its delete,
// and cannot tell that they are the pair they are.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace engine;

struct BusyScreen {
    FrameLoop loop{ClockMode::Virtual};
    std::vector<Text*> labels;
    engine::Result<std::unique_ptr<engine::ShapingFont>> opened =
        engine::ShapingFont::open(KELVANE_PROJECT_DIR "/resources/Fonts");
    std::string fontError = opened ? std::string() : opened.error().message;
    std::unique_ptr<engine::ShapingFont> font = std::move(opened).value_or(nullptr);
    GlyphAtlas atlas;
    DrawList list;

    // False (and the benchmark skipped) without the font.
    bool ready(benchmark::State& state) {
        if (!font) {
            state.SkipWithError(fontError.c_str());
            return false;
        }
        runLayout(loop);
        build();  // warm: glyphs, layouts
        return true;
    }
    // At 540 x 960 output pixels, as the window host builds it: glyphs made at that size.
    void build() {
        buildDrawList(loop, list, font.get(), &atlas,
                      host::DrawListRenderer::phoneFit(540, 960).scale);
    }
    // Ten labels a frame take new texts, going round all 400.
    void changeTenLabels(int tick) {
        for (int i = 0; i < 10; ++i) {
            const int n = (tick * 10 + i) % 400;
            // Same length as the resting text, so the frame draws as many glyphs; each round
            // of the 400 labels flips the word, so every change is a real one.
            const bool typing = (tick * 10 / 400) % 2 == 0;
            labels[static_cast<std::size_t>(n)]->text = "Message " + std::to_string(n) +
                                                        ": <b>Ren</b> is " +
                                                        (typing ? "typing" : "online");
        }
    }

    // The content a scroll moves: the root itself, or the content of a scroll view.
    RectTransform* content = nullptr;

    // A rectangle of the object between the parent's fractions `bottom` and `top`.
    static RectTransform& spanned(GameObject& object, float bottom = 0, float top = 1) {
        auto& r = object.addComponent<RectTransform>();
        r.anchorMin = {0, bottom};
        r.anchorMax = {1, top};
        r.sizeDelta = {0, 0};
        return r;
    }

    // With `inScrollView`, the bubbles are the content of a scroll view over most of the
    // screen, on a background of one colour, as the messenger's are.
    explicit BusyScreen(bool inScrollView = false) {
        RectTransform::setCanvasSize({1440, 2560});
        GameObject& root = loop.activeScene().createRoot("Phone");
        content = &spanned(root);
        GameObject* parent = &root;
        if (inScrollView) {
            root.addComponent<Image>().color = {18, 22, 30, 255};
            GameObject& view = root.createChild("View");
            spanned(view, 0.1f, 0.9f);
            view.addComponent<Image>().color = {24, 28, 36, 255};
            view.addComponent<ScrollRect>();
            GameObject& inside = view.createChild("Content");
            content = &spanned(inside);
            parent = &inside;
        }
        for (int i = 0; i < 400; ++i) {
            GameObject& bubble = parent->createChild("Bubble");
            auto& t = bubble.addComponent<RectTransform>();
            t.anchorMin = t.anchorMax = t.pivot = {0, 0};
            t.anchoredPosition = {static_cast<float>(i % 4) * 360, static_cast<float>(i / 4) * 25};
            t.sizeDelta = {350, 24};
            bubble.addComponent<Image>().color = {40, 60, 80, 255};
            GameObject& label = bubble.createChild("Label");
            spanned(label);
            Text& text = label.addComponent<Text>();
            text.text = "Message " + std::to_string(i) + ": <b>Ren</b> is online";
            text.fontSize = 20;
            labels.push_back(&text);
        }
    }
};

void frame(benchmark::State& state, bool changing) {
    BusyScreen screen;
    if (!screen.ready(state)) {
        return;
    }
    DrawList& list = screen.list;
    int tick = 0;
    const long allocationsBefore = allocations.load();
    for (auto _ : state) {
        if (changing) {
            screen.changeTenLabels(tick++);
        }
        runLayout(screen.loop);
        screen.build();
        benchmark::DoNotOptimize(list.quads.data());
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations.load() - allocationsBefore) /
        static_cast<double>(state.iterations());
    state.counters["quads"] = static_cast<double>(list.quads.size());
    state.counters["share_of_8.33ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.00833,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BusyScreenStatic(benchmark::State& state) {
    frame(state, false);
}
void BM_BusyScreenTenLabelsChanging(benchmark::State& state) {
    frame(state, true);
}
BENCHMARK(BM_BusyScreenStatic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyScreenTenLabelsChanging)->Unit(benchmark::kMicrosecond);

ScreenFilterSettings glitchFilters() {
    ScreenFilterSettings s;
    s.bleeding = true;
    s.bleedingIntensity = 300;
    s.bleedingShift = 2;
    s.corruptedVram = true;
    s.vramShift = 16;
    s.tint = true;
    s.tintU = 2;
    s.tintV = 10;
    s.bloom = true;
    s.bloomIntensity = 0.8f;
    return s;
}

// The busy screen's list drawn in software into a 540 x 960 window: a screen
// where ten labels change every frame (only their region is drawn again), one that scrolls
// (every quad moves by three eighths of a pixel, all of it is drawn), a scroll view whose
// content a wheel step moves each frame (40 units, 15 pixels: the view's pixels shift and the
// strip uncovered is drawn), or a steady one that is only set in the output.
enum class Change { None, TenLabels, Scroll, WheelInView };

void draw(benchmark::State& state, bool filters, Change change) {
    BusyScreen screen(change == Change::WheelInView);
    if (!screen.ready(state)) {
        return;
    }
    DrawList& list = screen.list;
    if (filters) {
        list.filters = glitchFilters();
    }
    bench_support::SoftwareWindow window;
    if (!window.ready()) {
        state.SkipWithError(window.error());
        return;
    }
    {
        window.draw(list);  // warm: textures, the off-screen image
        int tick = 0;
        const long allocationsBefore = allocations.load();
        for (auto _ : state) {
            if (change != Change::None) {
                if (change == Change::TenLabels) {
                    screen.changeTenLabels(tick++);
                } else if (change == Change::Scroll) {
                    screen.content->anchoredPosition.y = static_cast<float>(tick++ % 2);
                    screen.content->markChanged();
                } else {
                    // Ten wheel steps down, ten back up.
                    const int step = tick++ % 20;
                    screen.content->anchoredPosition.y =
                        40.0f * static_cast<float>(step < 10 ? step : 20 - step);
                    screen.content->markChanged();
                }
                screen.build();
                if (filters) {
                    list.filters = glitchFilters();
                }
            }
            window.draw(list);
        }
        state.counters["allocations_per_frame"] =
            static_cast<double>(allocations.load() - allocationsBefore) /
            static_cast<double>(state.iterations());
    }
    state.counters["share_of_8.33ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.00833,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SoftwareDraw540x960Changing(benchmark::State& state) {
    draw(state, false, Change::TenLabels);
}
void BM_SoftwareDraw540x960ChangingWithAllFilters(benchmark::State& state) {
    draw(state, true, Change::TenLabels);
}
void BM_SoftwareDraw540x960Scrolling(benchmark::State& state) {
    draw(state, false, Change::Scroll);
}
void BM_SoftwareDraw540x960ScrollViewWheel(benchmark::State& state) {
    draw(state, false, Change::WheelInView);
}
void BM_SoftwareDraw540x960Steady(benchmark::State& state) {
    draw(state, true, Change::None);
}
BENCHMARK(BM_SoftwareDraw540x960Changing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareDraw540x960ChangingWithAllFilters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareDraw540x960Scrolling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareDraw540x960ScrollViewWheel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareDraw540x960Steady)->Unit(benchmark::kMicrosecond);

// The filters' work alone on a 540 x 960 screen, one kind at a time and all four.
void BM_ScreenFilters540x960(benchmark::State& state) {
    const ScreenFilterSettings all = glitchFilters();
    ScreenFilterSettings s;
    switch (state.range(0)) {
        case 0:
            s.bleeding = true;
            s.bleedingIntensity = all.bleedingIntensity;
            s.bleedingShift = all.bleedingShift;
            break;
        case 1:
            s.corruptedVram = true;
            s.vramShift = all.vramShift;
            break;
        case 2:
            s.tint = true;
            s.tintU = all.tintU;
            s.tintV = all.tintV;
            break;
        case 3:
            s.bloom = true;
            s.bloomIntensity = all.bloomIntensity;
            break;
        default:
            s = all;
    }
    std::vector<std::uint8_t> pixels(540 * 960 * 4, 128);
    ScreenFilterScratch scratch;
    applyScreenFilters(s, pixels.data(), 540, 960, 540 * 4, scratch);
    const long allocationsBefore = allocations.load();
    for (auto _ : state) {
        applyScreenFilters(s, pixels.data(), 540, 960, 540 * 4, scratch);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations.load() - allocationsBefore) /
        static_cast<double>(state.iterations());
    static const char* names[] = {"bleeding", "vram", "tint", "bloom", "all"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_ScreenFilters540x960)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// A chat of 200 message bubbles sized by their words (each a group around a wrapped text,
// in a list with a fitter), measured with the real font at the 540 x 960 window's scale;
// each frame one message changes and the layout pass sizes the list again.
void BM_ChatListRelayoutAfterOneMessage(benchmark::State& state) {
    const auto opened = engine::ShapingFont::open(KELVANE_PROJECT_DIR "/resources/Fonts");
    if (!opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    const std::unique_ptr<engine::ShapingFont>& font = *opened;
    FrameLoop loop{ClockMode::Virtual};
    RectTransform::setCanvasSize({1440, 2560});
    GameObject& list = loop.activeScene().createRoot("Messages");
    auto& listRect = list.addComponent<RectTransform>();
    listRect.anchorMin = listRect.anchorMax = listRect.pivot = {0, 1};
    listRect.sizeDelta = {1440, 0};
    auto& group = list.addComponent<VerticalLayoutGroup>();
    group.spacing = 12;
    group.childControlWidth = group.childControlHeight = group.childForceExpandWidth = true;
    list.addComponent<ContentSizeFitter>().verticalFit = ContentSizeFitter::Fit::PreferredSize;
    std::vector<Text*> texts;
    for (int i = 0; i < 200; ++i) {
        GameObject& bubble = list.createChild("Bubble");
        bubble.addComponent<RectTransform>();
        bubble.addComponent<Image>();
        auto& inner = bubble.addComponent<VerticalLayoutGroup>();
        inner.padding = {30, 30, 20, 20};
        inner.childControlWidth = inner.childControlHeight = inner.childForceExpandWidth = true;
        GameObject& label = bubble.createChild("Label");
        label.addComponent<RectTransform>();
        Text& text = label.addComponent<Text>();
        text.fontSize = 44;
        text.text = std::string(static_cast<std::size_t>(10 + (i * 37) % 150), 'a');
        for (std::size_t k = 7; k < text.text.size(); k += 8) {
            text.text[k] = ' ';
        }
        texts.push_back(&text);
    }
    const TextMeasure measure{font.get(), host::DrawListRenderer::phoneFit(540, 960).scale};
    runLayout(loop, measure);
    int tick = 0;
    for (auto _ : state) {
        // Every frame a real change: a round of the list adds words, the next takes them off.
        std::string& words = texts[static_cast<std::size_t>(tick % 200)]->text;
        if ((tick / 200) % 2 == 0) {
            words += " more";
        } else {
            words.resize(words.size() - 5);
        }
        ++tick;
        benchmark::DoNotOptimize(runLayout(loop, measure));
    }
    state.counters["list_height"] = listRect.sizeDelta.y;
}
BENCHMARK(BM_ChatListRelayoutAfterOneMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
