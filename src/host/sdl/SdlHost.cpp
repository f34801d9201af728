// SdlHost: SDL2 window, renderer and event translation.
#include "host/sdl/SdlHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/render/DrawList.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/ShapingFont.h"
#include "host/sdl/FramePacing.h"
#include "host/sdl/SdlDrawListRenderer.h"
#include "host/sdl/SdlInput.h"

namespace host {

struct SdlHost::Devices {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_AudioDeviceID audio = 0;
    bool fullscreen = false;
    bool cursorVisible = true;
    bool screenSleepAllowed = true;
    bool vsync = false;
    engine::DrawList drawList;
    std::unique_ptr<DrawListRenderer> drawer;
    std::unique_ptr<engine::ShapingFont> font;
    engine::GlyphAtlas atlas;
    // Input goes to the queue of the loop that polls; made on the first poll.
    engine::FrameLoop* inputLoop = nullptr;
    std::unique_ptr<SdlInput> input;
    // Uncovered or changed: drawn and presented whole, even where it shows the same.
    bool exposed = true;
    int stillFrames = 0;        // frames in a row that showed nothing new
    bool audioResting = false;  // the device paused while nothing plays on a still screen
    // Resting long, the device's thread is held as well (see idle); since when it rests.
    bool audioHeld = false;
    std::chrono::steady_clock::time_point restingSince;
    double audioHoldAfterSeconds = 2;
    std::uint64_t presented = 0;
    // Pacing in real time (see FramePacing.h): how often the display shows a frame, when the
    // last frame was drawn, how long after the one before, and how its colours moved.
    double displaySeconds = 1.0 / 120;
    std::chrono::steady_clock::time_point lastFrameAt;
    double lastInterval = 0;
    int colourStep = -1;

    // The drawable size in pixels: the renderer's output, or the window's surface.
    void outputPixels(int* width, int* height) const {
        if (renderer != nullptr) {
            SDL_GetRendererOutputSize(renderer, width, height);
        } else if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
            // The surface is made anew at the window's size after a resize.
            *width = surface->w;
            *height = surface->h;
        } else {
            SDL_GetWindowSizeInPixels(window, width, height);
        }
    }
};

namespace {

// The sound library's own error printer writes a dozen "ALSA lib" lines to the terminal on a
// machine without a sound card before the game can say "No sound" once. The library is
// found at run time (SDL loads it the same way), and its printer is replaced by one that says
// nothing; without the library there is nothing to quieten.
extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void quietenAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) {
        return;
    }
    if (auto* setHandler =
            reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        setHandler(&ignoreAlsaMessage);
    }
    // Kept open: SDL opens the same library and the printer must stay set.
}

}  // namespace

namespace {

// An event of our own that only wakes the frame loop's wait (work queued by another thread).
Uint32 wakeEvent() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

void wakeFrameLoop() {
    SDL_Event event{};
    event.type = wakeEvent();
    SDL_PushEvent(&event);
}

// Frames after which a screen that has not changed is drawn at the power-saving rate.
constexpr int steadyBeforeSaving = 60;
constexpr double savingFrameSeconds = 1.0 / 30;

// The device's thread: mixes the engine's voices, or plays silence without an engine.
void mixIntoDevice(void* user, Uint8* stream, int bytes) {
    (void)user;
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (engine::AudioEngine* audio = engine::AudioEngine::current()) {
        audio->render(out, frames);
    } else {
        SDL_memset(stream, 0, static_cast<std::size_t>(bytes));
    }
}

// Whether the machine has a graphics device a GL renderer would run on (a render node of the
// kernel's direct rendering manager); without one GL falls back to software rasterising.
bool hasGraphicsDevice() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) {
            return true;
        }
    }
    return false;
}

// How long after the process started its first frame showed, for the log: what a player
// waits for between starting the game and seeing it.
void logFirstFrame() {
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (stat == nullptr) {
        return;
    }
    char buffer[1024] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    // The start time is the 22nd field, counted after the command's closing parenthesis.
    const char* p = std::strrchr(buffer, ')');
    if (p == nullptr || n == 0) {
        return;
    }
    unsigned long long start = 0;
    int field = 2;
    for (const char* c = p + 1; *c != '\0'; ++c) {
        if (*c == ' ' && ++field == 22) {
            start = std::strtoull(c + 1, nullptr, 10);
            break;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double since = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
                         static_cast<double>(start) / ticks;
    engine::EngineLog::log("The first frame showed " + std::to_string(std::lround(since * 1000)) +
                           " ms after the start");
}

struct WindowPlace {
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int width = 540;
    int height = 960;
};

// The first window fits the display it opens on: the phone's shape, as tall as 90 % of the
// usable height allows (at most 960 points). A remembered or asked-for size is kept, but
// never larger than the usable area, and a remembered place stays on the display.
WindowPlace placeWindow(const WindowOptions& options) {
    WindowPlace place;
    SDL_Rect usable{0, 0, 0, 0};
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    if (options.width && options.height) {
        place.width = *options.width;
        place.height = *options.height;
    } else if (known) {
        place.height = std::min(960, usable.h * 9 / 10);
        place.width = place.height * 9 / 16;
    }
    if (known) {
        place.width =
            std::clamp(place.width, minimumWindowWidth, std::max(minimumWindowWidth, usable.w));
        place.height =
            std::clamp(place.height, minimumWindowHeight, std::max(minimumWindowHeight, usable.h));
        if (options.x && options.y) {
            place.x =
                std::clamp(*options.x, usable.x, usable.x + std::max(0, usable.w - place.width));
            place.y =
                std::clamp(*options.y, usable.y, usable.y + std::max(0, usable.h - place.height));
        }
    }
    return place;
}

}  // namespace

std::unique_ptr<engine::Host> openSdlWindow(const WindowOptions& options) {
    return SdlHost::open(options);
}

std::unique_ptr<SdlHost> SdlHost::open(const WindowOptions& options) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (!hasGraphicsDevice()) {
        // The window's surface is presented as it is, not through GL.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    }
    // Pictures and glyphs drawn smaller or larger than their pixels are filtered, not
    // picked pixel by pixel: text and pictures stay smooth at any window size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        engine::EngineLog::error(std::string("Cannot start the video system: ") + SDL_GetError());
        return nullptr;
    }
    // Without a display SDL may pick a driver that draws nowhere, and the game would run
    // unseen for ever. A driver asked for by name (as the tests do) is honoured.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (asked == nullptr || *asked == '\0') &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        engine::EngineLog::error(std::string("No display to open a window on (SDL chose its \"") +
                                 driver + "\" driver)");
        SDL_Quit();
        return nullptr;
    }
    std::unique_ptr<SdlHost> host(new SdlHost());
    host->devices_ = std::make_unique<Devices>();
    Devices& d = *host->devices_;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        d.fullscreen = true;
    }
    const WindowPlace place = placeWindow(options);
    d.window =
        SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.width, place.height, flags);
    if (d.window == nullptr) {
        engine::EngineLog::error(std::string("Cannot open the window: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetWindowMinimumSize(d.window, minimumWindowWidth, minimumWindowHeight);
    // Frames never come faster than the display shows them (its rate, when it tells one).
    if (SDL_DisplayMode mode{};
        SDL_GetWindowDisplayMode(d.window, &mode) == 0 && mode.refresh_rate > 0) {
        d.displaySeconds = std::max(d.displaySeconds, 1.0 / mode.refresh_rate);
    }
    // Without a graphics device, GL would only be a software rasteriser between our frame and
    // the window (a slower start, every frame and idle dearer): the frame goes into the
    // window's own surface instead, only where it changed. A renderer the player names in
    // SDL_RENDER_DRIVER wins.
    if (!hasGraphicsDevice() && SDL_getenv("SDL_RENDER_DRIVER") == nullptr &&
        SDL_GetWindowSurface(d.window) != nullptr) {
        d.drawer = std::make_unique<DrawListRenderer>(d.window);
    } else {
        d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED);
        if (d.renderer == nullptr) {
            d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (d.renderer == nullptr) {
            engine::EngineLog::error(std::string("Cannot create a renderer: ") + SDL_GetError());
            return nullptr;
        }
        d.drawer = std::make_unique<DrawListRenderer>(d.renderer);
    }
    // The game does not let the display sleep while it runs; a screen may allow it.
    SDL_DisableScreenSaver();
    d.screenSleepAllowed = false;
    d.audioHoldAfterSeconds = options.audioHoldAfterSeconds;
    quietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::EngineLog::warning(std::string("No sound: ") + SDL_GetError());
    } else {
        host->openAudioDevice();
    }
    // The font comes last: it starts a thread, and the session bus SDL reaches above may
    // start its daemon by forking, which is safe only while no other thread runs.
    if (auto font = engine::ShapingFont::open(options.fontsFolder)) {
        d.font = std::move(*font);
    } else {
        engine::EngineLog::error("No text can be drawn: " + font.error().message);
    }
    return host;
}

void SdlHost::openAudioDevice() {
    Devices& d = *devices_;
    SDL_AudioSpec want{};
    want.freq = engine::AudioEngine::outputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = mixIntoDevice;
    SDL_AudioSpec have{};
    d.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (d.audio == 0) {
        engine::EngineLog::warning(std::string("No sound: ") + SDL_GetError());
        return;
    }
    if (engine::AudioEngine* audio = engine::AudioEngine::current()) {
        audio->setDeviceRendering(true);
    }
    // What the device plays at, and how much it takes a time (the delay a sound has), said
    // once for each device that opens.
    char named[160];
    std::snprintf(named, sizeof named,
                  "Sound device: %d Hz, %d channels, %d frames a buffer (%.1f ms)", have.freq,
                  have.channels, have.samples,
                  have.freq > 0 ? 1000.0 * have.samples / have.freq : 0.0);
    engine::EngineLog::log(named);
    SDL_PauseAudioDevice(d.audio, 0);
    d.audioResting = false;
}

void SdlHost::closeAudioDevice() {
    Devices& d = *devices_;
    if (d.audio == 0) {
        return;
    }
    // Closing waits for the device's thread, which must be let go first.
    if (d.audioHeld) {
        SDL_UnlockAudioDevice(d.audio);
        d.audioHeld = false;
    }
    SDL_CloseAudioDevice(d.audio);
    d.audio = 0;
    d.audioResting = false;
    // The mixer goes on without a device, so fades and positions keep their time.
    if (engine::AudioEngine* audio = engine::AudioEngine::current()) {
        audio->setDeviceRendering(false);
    }
}

SdlHost::AudioRest SdlHost::audioRest() const {
    const Devices& d = *devices_;
    return d.audioHeld ? AudioRest::Held : d.audioResting ? AudioRest::Paused : AudioRest::Playing;
}

void SdlHost::wakeAudioDevice() {
    Devices& d = *devices_;
    if (d.audioHeld) {
        SDL_UnlockAudioDevice(d.audio);
        d.audioHeld = false;
    }
    if (d.audioResting) {
        SDL_PauseAudioDevice(d.audio, 0);
        d.audioResting = false;
    }
}

SdlHost::~SdlHost() {
    if (devices_) {
        // The window goes first: closing the sound device waits for its thread to play out
        // its last buffers (tens of milliseconds), which the player need not watch.
        devices_->drawer.reset();
        if (devices_->renderer != nullptr) {
            SDL_DestroyRenderer(devices_->renderer);
        }
        if (devices_->window != nullptr) {
            SDL_DestroyWindow(devices_->window);
            SDL_PumpEvents();  // the window system hears of it now, not at SDL_Quit
        }
        closeAudioDevice();
    }
    SDL_Quit();
}

bool SdlHost::isFullscreen() const {
    return devices_->fullscreen;
}

void SdlHost::setFullscreen(bool fullscreen) {
    if (SDL_SetWindowFullscreen(devices_->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) ==
        0) {
        devices_->fullscreen = fullscreen;
    } else {
        engine::EngineLog::warning(std::string("Fullscreen not changed: ") + SDL_GetError());
    }
}

void SdlHost::setCursorVisible(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    devices_->cursorVisible = visible;
}

bool SdlHost::isCursorVisible() const {
    return devices_->cursorVisible;
}

void SdlHost::setScreenSleepAllowed(bool allowed) {
    allowed ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
    devices_->screenSleepAllowed = allowed;
}

bool SdlHost::isScreenSleepAllowed() const {
    return devices_->screenSleepAllowed;
}

void SdlHost::setVsync(bool on) {
    if (devices_->renderer == nullptr) {
        // Drawn into the window's surface there is no renderer to wait for the display: the
        // frame loop paces the frames. The choice is kept, and a renderer uses it.
        devices_->vsync = on;
        return;
    }
    if (SDL_RenderSetVSync(devices_->renderer, on ? 1 : 0) == 0) {
        devices_->vsync = on;
    } else {
        engine::EngineLog::warning(std::string("Vsync not changed: ") + SDL_GetError());
    }
}

bool SdlHost::vsync() const {
    return devices_->vsync;
}

std::optional<engine::Host::WindowGeometry> SdlHost::windowGeometry() const {
    WindowGeometry g;
    g.fullscreen = devices_->fullscreen;
    SDL_GetWindowPosition(devices_->window, &g.x, &g.y);
    SDL_GetWindowSize(devices_->window, &g.width, &g.height);
    return g;
}

bool SdlHost::hasAudioOutput() const {
    return devices_->audio != 0;
}

unsigned SdlHost::audioDeviceId() const {
    return devices_->audio;
}

engine::Result<void> SdlHost::openExternal(const std::string& target) {
    const std::string address = engine::externalAddress(target);
    if (address.empty()) {
        return engine::fail("\"" + target + "\" is neither a web address nor a file");
    }
    if (SDL_OpenURL(address.c_str()) != 0) {
        return engine::fail(std::string("the desktop did not open it: ") + SDL_GetError());
    }
    return {};
}

std::uint64_t SdlHost::presentedFrames() const {
    return devices_->presented;
}

void SdlHost::showFatalError(const std::string& message) {
    std::fprintf(stderr, "kelvane: %s\n", message.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kelvane cannot go on", message.c_str(),
                             devices_->window);
}

engine::Vec2 SdlHost::outputSize() const {
    int width = 0;
    int height = 0;
    devices_->outputPixels(&width, &height);
    return {static_cast<float>(width), static_cast<float>(height)};
}

const engine::FontFace* SdlHost::font() const {
    return devices_->font.get();
}

float SdlHost::pixelsPerUnit() const {
    const engine::Vec2 size = outputSize();
    return DrawListRenderer::phoneFit(static_cast<int>(size.x), static_cast<int>(size.y)).scale;
}

void SdlHost::pollEvents(engine::FrameLoop& loop) {
    Devices& d = *devices_;
    if (d.inputLoop != &loop) {
        d.input = std::make_unique<SdlInput>(loop.input());
        d.inputLoop = &loop;
        loop.queue().setWakeUp(&wakeFrameLoop);
    }
    int width = 0;
    int height = 0;
    d.outputPixels(&width, &height);
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(d.window, &windowWidth, &windowHeight);
    const float pixelsPerPoint =
        windowWidth > 0 ? static_cast<float>(width) / static_cast<float>(windowWidth) : 1.0f;
    const engine::CanvasFit fit = d.drawer->phoneFit(width, height);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            loop.requestQuit(0);
            continue;
        }
        if (event.type == wakeEvent()) {
            continue;
        }
        if (event.type == SDL_AUDIODEVICEREMOVED && event.adevice.iscapture == 0 &&
            event.adevice.which == d.audio) {
            // The output went away (headphones pulled): the mixer goes on silent until one
            // returns.
            engine::EngineLog::warning("The sound device was lost; the game goes on silent");
            closeAudioDevice();
            engine::InputEvent lost;
            lost.type = engine::InputEvent::Type::AudioDeviceLost;
            loop.input().push(lost);
            continue;
        }
        if (event.type == SDL_AUDIODEVICEADDED && event.adevice.iscapture == 0) {
            if (d.audio == 0) {
                openAudioDevice();
                if (d.audio != 0) {
                    engine::EngineLog::log("A sound device returned; the game plays on it");
                }
            }
            engine::InputEvent added;
            added.type = engine::InputEvent::Type::AudioDeviceAdded;
            loop.input().push(added);
            continue;
        }
        if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                              event.window.event == SDL_WINDOWEVENT_SHOWN ||
                                              event.window.event == SDL_WINDOWEVENT_RESTORED ||
                                              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            d.exposed = true;  // drawn again, whatever it showed
        }
        if (event.type == SDL_DISPLAYEVENT ||
            (event.type == SDL_WINDOWEVENT &&
             event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)) {
            engine::InputEvent changed;
            changed.type = engine::InputEvent::Type::DisplayChanged;
            loop.input().push(changed);
            continue;
        }
        d.input->handle(event, fit, width, height, pixelsPerPoint);
    }
}

void SdlHost::render(engine::FrameLoop& loop) {
    Devices& d = *devices_;
    int width = 0;
    int height = 0;
    d.outputPixels(&width, &height);
    // A voice started: the device plays again, from the voice's first sample.
    if (d.audioResting) {
        const engine::AudioEngine* audio = engine::AudioEngine::current();
        if (audio == nullptr || audio->anyPlaying()) {
            wakeAudioDevice();
        }
    }
    engine::buildDrawList(loop, d.drawList, d.font.get(), &d.atlas,
                          DrawListRenderer::phoneFit(width, height).scale);
    const auto now = std::chrono::steady_clock::now();
    d.lastInterval =
        d.presented > 0 ? std::chrono::duration<double>(now - d.lastFrameAt).count() : 0;
    d.lastFrameAt = now;
    // A frame that draws what the window already shows is neither drawn nor presented.
    const bool drawn = d.drawer->draw(d.drawList, width, height, d.exposed);
    d.colourStep = d.drawer->lastColourStep();
    if (!drawn) {
        ++d.stillFrames;
        return;
    }
    d.drawer->present();
    if (++d.presented == 1) {
        logFirstFrame();
    }
    d.exposed = false;
    d.stillFrames = 0;
}

engine::Result<void> SdlHost::capture(const std::string& pngPath) {
    Devices& d = *devices_;
    int width = 0;
    int height = 0;
    d.outputPixels(&width, &height);
    d.drawer->draw(d.drawList, width, height);
    if (d.drawer->image() == nullptr) {
        return engine::fail("the window has no frame to write");
    }
    return savePng(*d.drawer->image(), pngPath);
}

void SdlHost::idle(double seconds, double stillSeconds) {
    Devices& d = *devices_;
    if (d.stillFrames >= steadyBeforeSaving) {
        // Silence on a still screen: the device rests rather than mixing nothing; the
        // frame that starts a voice wakes it before the voice is heard.
        const engine::AudioEngine* audio = engine::AudioEngine::current();
        if (d.audio != 0 && !d.audioResting && audio != nullptr && !audio->anyPlaying()) {
            SDL_PauseAudioDevice(d.audio, 1);
            d.audioResting = true;
            d.restingSince = std::chrono::steady_clock::now();
        }
        // A paused device's thread still wakes for every buffer to play silence. Resting
        // long, it is held at its lock, where it sleeps until the device wakes; the output
        // then plays its own silence.
        if (d.audioResting && !d.audioHeld &&
            std::chrono::steady_clock::now() - d.restingSince >=
                std::chrono::duration<double>(d.audioHoldAfterSeconds)) {
            SDL_LockAudioDevice(d.audio);
            d.audioHeld = true;
        }
        // Nothing on the screen has changed for a while: frames come at the power-saving
        // rate, or as rarely as the routines allow, until input or queued work arrives,
        // which wakes the wait at once. A change on the screen ends it at the next frame.
        seconds = std::max({seconds, savingFrameSeconds, stillSeconds});
    }
    // Never sooner than the display's next frame; after a frame that changed colours alone
    // (a blink, a slow fade), when they will have moved by some levels again, unless a
    // routine waits for the very next frame (`stillSeconds` 0): a fade that counts frames
    // (the title cards') keeps every frame, and its time.
    const double wanted =
        nextFrameSeconds(stillSeconds > 0 ? d.colourStep : -1, d.lastInterval, d.displaySeconds);
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - d.lastFrameAt).count();
    seconds = std::max(seconds, wanted - since);
    if (seconds <= 0) {
        return;
    }
    // Returns early when an event arrives; the event stays queued for the next frame. Whole
    // milliseconds rounded up: rounded down, frames came faster than asked (130 a second
    // for 120).
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(seconds * 1000)));
}

}  // namespace host
