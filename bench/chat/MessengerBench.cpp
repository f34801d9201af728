// The messenger's busiest screen: a conversation holding the pool's full 60 bubbles while a
// new message fades in and types out and the typing dots run, as a frame of the game (its
// updates, routines, layout and draw-list build, headless at 540 x 960 with the real font)
// and with the software draw of that list; a still conversation; and adding one message to
// a full panel (the oldest bubble taken, dressed and measured). Each reports its share of
// the 8.33 ms frame. And the busiest frame with the contact bar sliding, hearts beating and a
// typing member's background flashing over a group chat. And the screen effects over it.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "SoftwareWindow.h"
#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "engine/core/FrameLoop.h"
#include "engine/render/Compositor.h"
#include "fx/MainScreenFX.h"
#include "game/Game.h"
#include "host/null/NullHost.h"
#include "host/sdl/SdlDrawListRenderer.h"

namespace {

struct Messenger {
    std::unique_ptr<app::Booted> run;
    std::string error;
    int sent = 0;

    Messenger() {
        app::BootOptions options;
        const std::string project = KELVANE_PROJECT_DIR;
        const std::string user = "/tmp/kelvane-bench-messenger";
        options.paths = {project + "/tests/fixtures/stories/quiet", project + "/resources", user,
                         user, user};
        options.recordFrames = true;  // every frame builds its draw list, as a window does
        options.enterStoryAtStart = true;
        engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(options);
        if (!booted) {
            error = booted.error().message;
            return;
        }
        run = std::move(*booted);
        run->loop->loadSceneImmediate(app::gameScene);
        for (int i = 0; i < 300 && !ready(); ++i) {
            run->loop->runFrame();
        }
        chat::ChatApp& app = *chat::ChatApp::Instance();
        app.showChatPanel(actor("TAVIK"));
        for (int i = 0; i < 60; ++i) {
            send(i % 3 == 0 ? "PLAYER" : "TAVIK");
            frames(2);
        }
        frames(120);  // every entry over
    }
    static bool ready() {
        const chat::ChatApp* app = chat::ChatApp::Instance();
        return app != nullptr && app->isFullyLoaded() && app->currentlyOpenChatPanelOwner();
    }
    static script::I_CommandActor* actor(const char* tag) {
        return game::Game::Instance()->getActor(tag);
    }
    void send(const char* from) {
        ++sent;
        const std::string text = "Message " + std::to_string(sent) +
                                 ": the boathouse light was on again last night, long after "
                                 "midnight, and nobody had the key.";
        game::Game::Instance()->startRoutine(
            chat::ChatApp::Instance()->addChatMessage(actor("TAVIK"), actor(from), text),
            "bench message");
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            run->loop->runFrame();
        }
    }
    const engine::DrawList& lastFrame() const {
        return static_cast<host::NullHost&>(*run->host).lastFrame();
    }
};

void share(benchmark::State& state) {
    state.counters["share_of_8.33ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.00833,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A message arrives every 50 frames (fading in, then typing out); the dots run throughout.
// With `bloom`, under the glow a Logic Storm board leaves on.
void busy(benchmark::State& state, bool draw, float bloom = 0) {
    Messenger m;
    if (!m.run) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    if (bloom > 0) {
        fx::MainScreenFX::Instance()->changeBloomIntensity(bloom);
    }
    chat::ChatApp::Instance()->showIsTypingAMessage(Messenger::actor("TAVIK"),
                                                    Messenger::actor("TAVIK"));
    bench_support::SoftwareWindow window;
    if (!window.ready()) {
        state.SkipWithError(window.error());
        return;
    }
    {
        int frame = 0;
        for (auto _ : state) {
            if (frame++ % 50 == 0) {
                m.send("TAVIK");
                chat::ChatApp::Instance()->showIsTypingAMessage(Messenger::actor("TAVIK"),
                                                                Messenger::actor("TAVIK"));
            }
            m.run->loop->runFrame();
            if (draw) {
                window.draw(m.lastFrame());
            }
        }
        state.counters["quads"] = static_cast<double>(m.lastFrame().quads.size());
    }
    share(state);
}

void BM_MessengerFullPanelAnimatingFrame(benchmark::State& state) {
    busy(state, false);
}
void BM_MessengerFullPanelAnimatingFrameAndSoftwareDraw(benchmark::State& state) {
    busy(state, true);
}
void BM_MessengerFullPanelAnimatingFrameWithBloomAndSoftwareDraw(benchmark::State& state) {
    busy(state, true, 0.8f);
}

// Nothing moves: what a frame of a still conversation costs today.
void BM_MessengerStillConversationFrame(benchmark::State& state) {
    Messenger m;
    if (!m.run) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    for (auto _ : state) {
        m.run->loop->runFrame();
    }
    share(state);
}

// One message more for a full panel, until it stands measured in the list (its first frame).
void BM_MessengerAddOneMessageToFullPanel(benchmark::State& state) {
    Messenger m;
    if (!m.run) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    for (auto _ : state) {
        m.send("TAVIK");
        m.run->loop->runFrame();
        state.PauseTiming();
        m.frames(60);  // its entry ends out of the timing
        state.ResumeTiming();
    }
    share(state);
}

// The group chat open with its full panel of 60 messages.
chat::ChatApp& fillGroupChat(Messenger& m) {
    chat::ChatApp& app = *chat::ChatApp::Instance();
    app.showChatPanel(Messenger::actor("GROUPCHAT01"));
    for (int i = 0; i < 60; ++i) {
        game::Game::Instance()->startRoutine(
            app.addChatMessage(Messenger::actor("GROUPCHAT01"), Messenger::actor("MIRRA"),
                               "Message " + std::to_string(i) + ": has anyone heard from Ren?"),
            "bench message");
        m.frames(2);
    }
    return app;
}

// The busiest messenger frame of all: a group chat with its full panel, the contact bar
// sliding in and out, the hearts pulsing, a member's background flashing while they type, a
// message animating in.
// With `bloom`, the glow a Logic Storm board leaves on at 0.8 once it has closed.
void busiest(benchmark::State& state, bool draw, float bloom = 0) {
    Messenger m;
    if (!m.run) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    chat::ChatApp& app = fillGroupChat(m);
    if (bloom > 0) {
        fx::MainScreenFX::Instance()->changeBloomIntensity(bloom);
    }
    m.frames(120);
    bench_support::SoftwareWindow window;
    if (!window.ready()) {
        state.SkipWithError(window.error());
        return;
    }
    {
        int frame = 0;
        for (auto _ : state) {
            const int step = frame++ % 60;
            if (step == 0) {
                app.toggleOpenCloseRightBar();
                app.showIsTypingAMessage(Messenger::actor("GROUPCHAT01"),
                                         Messenger::actor("TAVIK"));
            } else if (step == 40) {
                game::Game::Instance()->startRoutine(
                    app.addChatMessage(Messenger::actor("GROUPCHAT01"), Messenger::actor("TAVIK"),
                                       "Not since the lake. The boathouse light was on again."),
                    "bench message");
            }
            m.run->loop->runFrame();
            if (draw) {
                window.draw(m.lastFrame());
            }
        }
    }
    share(state);
}

void BM_MessengerBusiestFrame(benchmark::State& state) {
    busiest(state, false);
}
// Its draw list composited whole into the 540 x 960 screen image, every quad drawn again
// (no part of the last frame kept), without the screen filters.
void BM_MessengerBusiestScreenFullRedraw(benchmark::State& state) {
    Messenger m;
    if (!m.run) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    chat::ChatApp& app = fillGroupChat(m);
    app.toggleOpenCloseRightBar();
    app.showIsTypingAMessage(Messenger::actor("GROUPCHAT01"), Messenger::actor("TAVIK"));
    m.frames(150);
    const engine::DrawList list = m.lastFrame();
    engine::QuadCompositor compositor;
    engine::PixelBuffer screen;
    screen.width = 540;
    screen.height = 960;
    screen.pixels.resize(540 * 960);
    engine::CanvasFit fit = host::DrawListRenderer::phoneFit(540, 960);
    fit.offset = {0, 0};
    for (auto _ : state) {
        compositor.clear(screen, nullptr);
        compositor.paint(list.quads, fit, screen, nullptr);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
    state.counters["quads"] = static_cast<double>(list.quads.size());
}
BENCHMARK(BM_MessengerBusiestScreenFullRedraw)->Unit(benchmark::kMicrosecond);
void BM_MessengerBusiestFrameAndSoftwareDraw(benchmark::State& state) {
    busiest(state, true);
}
void BM_MessengerBusiestFrameWithBloomAndSoftwareDraw(benchmark::State& state) {
    busiest(state, true, 0.8f);
}
// The effects over a full conversation, drawn in software at 540 x 960: the heaviest look
// (colour bleeding, corrupted video memory and tint stepping through the glitch tables,
// with bloom), and a fade to black half way, against the same still conversation drawn
// without them.
enum class Effect { None, Glitch, Fade };
void effects(benchmark::State& state, Effect effect) {
    Messenger m;
    if (!m.run) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    fx::MainScreenFX& screen = *fx::MainScreenFX::Instance();
    if (effect == Effect::Glitch) {
        screen.glitch(1e6f);
        screen.changeBloomIntensity(1);
    } else if (effect == Effect::Fade) {
        screen.fadeToBlack(1e6f);
        while (screen.fadeDtime < 0.5f) {
            m.run->loop->runFrame();
        }
    }
    m.frames(2);
    bench_support::SoftwareWindow window;
    if (!window.ready()) {
        state.SkipWithError(window.error());
        return;
    }
    {
        for (auto _ : state) {
            if (effect == Effect::Fade) {
                screen.fadeDtime = 0.5f;  // held half way: every frame a new alpha
            }
            m.run->loop->runFrame();
            window.draw(m.lastFrame());
        }
        const engine::ScreenFilterSettings& f = m.lastFrame().filters;
        state.counters["filters"] = f.bleeding + f.corruptedVram + f.tint + f.bloom;
    }
    share(state);
}
void BM_EffectsNoneFrameAndSoftwareDraw(benchmark::State& state) {
    effects(state, Effect::None);
}
void BM_EffectsHeaviestGlitchFrameAndSoftwareDraw(benchmark::State& state) {
    effects(state, Effect::Glitch);
}
void BM_EffectsFadeFrameAndSoftwareDraw(benchmark::State& state) {
    effects(state, Effect::Fade);
}
BENCHMARK(BM_EffectsNoneFrameAndSoftwareDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectsHeaviestGlitchFrameAndSoftwareDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectsFadeFrameAndSoftwareDraw)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_MessengerBusiestFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessengerBusiestFrameAndSoftwareDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessengerBusiestFrameWithBloomAndSoftwareDraw)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_MessengerFullPanelAnimatingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessengerFullPanelAnimatingFrameAndSoftwareDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessengerFullPanelAnimatingFrameWithBloomAndSoftwareDraw)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessengerStillConversationFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessengerAddOneMessageToFullPanel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
