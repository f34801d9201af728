// SdlHost: the real window, its events and its renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Host.h"
#include "engine/ui/RectTransform.h"

namespace host {

struct WindowOptions {
    // Without a size the window is made as tall as 90 % of the display's usable height
    // allows (at most 960 points), at the phone's shape.
    std::optional<int> width;
    std::optional<int> height;
    // Where a remembered window stood; kept inside the display's usable area.
    std::optional<int> x;
    std::optional<int> y;
    bool fullscreen = false;
    std::string title = "Kelvane";
    // The game's fonts (resources/Fonts).
    std::string fontsFolder;
    // Silent on a still screen, the sound device is paused; after this many seconds of it
    // its thread is held as well, since a paused device still wakes for every buffer.
    double audioHoldAfterSeconds = 2;
};

// The smallest window the phone stays legible in: the phone at its smallest scale, upright.
inline constexpr int minimumWindowWidth = 396;
inline constexpr int minimumWindowHeight = 704;

// The game's window as a host, or none when there is no display (SdlHost::open).
std::unique_ptr<engine::Host> openSdlWindow(const WindowOptions& options);
static_assert(minimumWindowWidth >= 1440 * engine::smallestPhoneScale &&
              minimumWindowHeight >= 2560 * engine::smallestPhoneScale);

class SdlHost final : public engine::Host {
public:
    // Opens the window; returns none (and logs why) when there is no display to open it on.
    static std::unique_ptr<SdlHost> open(const WindowOptions& options);
    ~SdlHost() override;

    void pollEvents(engine::FrameLoop& loop) override;
    void render(engine::FrameLoop& loop) override;
    void idle(double seconds, double stillSeconds) override;

    // The window's font at the window's scale.
    const engine::FontFace* font() const override;
    float pixelsPerUnit() const override;
    // The drawable size in pixels (larger than the window size on high-DPI screens).
    engine::Vec2 outputSize() const override;
    // The last frame drawn again by the window's renderer and written as PNG, at the
    // drawable size.
    engine::Result<void> capture(const std::string& pngPath) override;
    bool isFullscreen() const override;
    void setFullscreen(bool fullscreen) override;
    void setCursorVisible(bool visible) override;
    bool isCursorVisible() const override;
    void setScreenSleepAllowed(bool allowed) override;
    bool isScreenSleepAllowed() const override;
    void setVsync(bool on) override;
    bool vsync() const override;
    bool hasAudioOutput() const override;
    std::optional<WindowGeometry> windowGeometry() const override;
    // The open output device, or 0; the device events name it.
    unsigned audioDeviceId() const;
    // How the device rests while nothing plays on a still screen.
    enum class AudioRest { Playing, Paused, Held };
    AudioRest audioRest() const;
    engine::Result<void> openExternal(const std::string& target) override;
    void showFatalError(const std::string& message) override;
    // How many frames were drawn and presented: a frame that shows what the window already
    // shows is not.
    std::uint64_t presentedFrames() const;

private:
    SdlHost() = default;
    void openAudioDevice();
    void closeAudioDevice();
    // Lets a resting device's thread go and plays on.
    void wakeAudioDevice();
    struct Devices;
    std::unique_ptr<Devices> devices_;
};

}  // namespace host
