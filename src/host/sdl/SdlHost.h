// SdlHost: the real window, its events and its renderer.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Host.h"
#include "engine/ui/Layout.h"

namespace host {

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    std::string title = "Kelvane";
};

class SdlHost final : public engine::Host {
public:
    // Opens the window; returns none (and logs why) when there is no display to open it on.
    static std::unique_ptr<SdlHost> open(const WindowOptions& options);
    ~SdlHost() override;

    void pollEvents(engine::FrameLoop& loop) override;
    void render(engine::FrameLoop& loop) override;
    void idle(double seconds) override;

    void toggleFullscreen();
    bool isFullscreen() const;
    // The drawable size in pixels (larger than the window size on high-DPI screens).
    void outputSize(int& width, int& height) const;
    // How the layout measures texts: with the window's font at the window's scale.
    engine::TextMeasure textMeasure() const;
    // The last frame drawn again by the window's renderer and written as PNG, at the
    // drawable size; false (and the reason) when it cannot be.
    bool captureWindow(const std::string& pngPath, std::string* error);

private:
    SdlHost() = default;
    struct Devices;
    std::unique_ptr<Devices> devices_;
};

}  // namespace host
