// The cost of a busy screen: 400 text labels and 400 images, the layout pass and the draw
// list build each frame, static and with 10 labels changing every frame, measured with the
// real font (DejaVu Sans through SDL2_ttf).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"
#include "engine/render/GlyphAtlas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "host/sdl/SdlFont.h"

namespace {

using namespace engine;

struct BusyScreen {
    FrameLoop loop{ClockMode::Virtual};
    std::vector<Text*> labels;

    BusyScreen() {
        RectTransform::setCanvasSize({1440, 2560});
        GameObject& root = loop.activeScene().createRoot("Phone");
        auto& r = root.addComponent<RectTransform>();
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {0, 0};
        for (int i = 0; i < 400; ++i) {
            GameObject& bubble = root.createChild("Bubble");
            auto& t = bubble.addComponent<RectTransform>();
            t.anchorMin = t.anchorMax = t.pivot = {0, 0};
            t.anchoredPosition = {static_cast<float>(i % 4) * 360, static_cast<float>(i / 4) * 25};
            t.sizeDelta = {350, 24};
            bubble.addComponent<Image>().color = {40, 60, 80, 255};
            GameObject& label = bubble.createChild("Label");
            auto& lt = label.addComponent<RectTransform>();
            lt.anchorMin = {0, 0};
            lt.anchorMax = {1, 1};
            lt.sizeDelta = {0, 0};
            Text& text = label.addComponent<Text>();
            text.text = "Message " + std::to_string(i) + ": <b>Ren</b> is online";
            text.fontSize = 20;
            labels.push_back(&text);
        }
    }
};

void frame(benchmark::State& state, bool changing) {
    std::string error;
    const auto font = host::SdlFont::openDejaVuSans(&error);
    if (!font) {
        state.SkipWithError(error.c_str());
        return;
    }
    BusyScreen screen;
    GlyphAtlas atlas;
    DrawList list;
    buildDrawList(screen.loop, list, font.get(), &atlas);  // warm: glyphs, layouts
    int tick = 0;
    for (auto _ : state) {
        if (changing) {
            for (int i = 0; i < 10; ++i) {
                const int n = (tick * 10 + i) % 400;
                // Same length as the resting text, so the frame draws as many glyphs.
                screen.labels[static_cast<std::size_t>(n)]->text =
                    "Message " + std::to_string(n) + ": <b>Ren</b> is " +
                    (tick % 2 == 0 ? "typing" : "online");
            }
            ++tick;
        }
        runLayout(screen.loop);
        buildDrawList(screen.loop, list, font.get(), &atlas);
        benchmark::DoNotOptimize(list.quads.data());
    }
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

}  // namespace

BENCHMARK_MAIN();
