// NullHost: runs the frames with no window and no devices, for tests and headless runs. It
// takes input records pushed to it as a window would deliver them, and keeps what the game
// asks of a window (fullscreen, cursor, a URL to open) so that tests can see it. Asked to,
// it records each frame's draw list, laid out with the font it is given (the real host's,
// so texts measure the same), for a capture after the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Host.h"
#include "engine/core/InputEvent.h"
#include "engine/render/DrawList.h"
#include "engine/text/GlyphAtlas.h"

namespace host {

// Draws a frame's list off screen at a size and writes it as PNG (the real host's
// renderer does this; the null host itself draws nothing).
using FrameWriter = std::function<engine::Result<void>(const engine::DrawList& list, int width,
                                                       int height, const std::string& pngPath)>;

class NullHost final : public engine::Host {
public:
    // A headless output of `width` × `height` pixels, as the window would be.
    explicit NullHost(int width = 540, int height = 960);

    void pollEvents(engine::FrameLoop& loop) override;
    void render(engine::FrameLoop& loop) override;
    void idle(double seconds, double stillSeconds) override;

    const engine::FontFace* font() const override { return font_; }
    float pixelsPerUnit() const override { return pixelsPerUnit_; }
    engine::Vec2 outputSize() const override;
    engine::Result<void> capture(const std::string& pngPath) override;
    bool isFullscreen() const override { return fullscreen_; }
    void setFullscreen(bool fullscreen) override { fullscreen_ = fullscreen; }
    void setCursorVisible(bool visible) override { cursorVisible_ = visible; }
    bool isCursorVisible() const override { return cursorVisible_; }
    void setScreenSleepAllowed(bool allowed) override { screenSleepAllowed_ = allowed; }
    bool isScreenSleepAllowed() const override { return screenSleepAllowed_; }
    void setVsync(bool on) override { vsync_ = on; }
    bool vsync() const override { return vsync_; }
    std::optional<WindowGeometry> windowGeometry() const override { return std::nullopt; }
    // Headless the mixer always renders into memory.
    bool hasAudioOutput() const override { return false; }
    // Headless there is no desktop to open anything with: the request is kept and refused.
    engine::Result<void> openExternal(const std::string& target) override;
    void showFatalError(const std::string& message) override;
    const std::vector<std::string>& externalRequests() const { return externalRequests_; }
    // What showFatalError was told, in order.
    const std::vector<std::string>& fatalErrors() const { return fatalErrors_; }

    // Input as the window would deliver it, taken by the next frame's input phase.
    void push(engine::InputEvent event) { pending_.push_back(std::move(event)); }

    long long framesRendered() const { return framesRendered_; }

    // Texts are measured with this font (kept by the caller) from now on.
    void setFont(const engine::FontFace* font) { font_ = font; }
    // From now on each frame's draw list is kept, for capture() through the writer.
    void recordFrames(FrameWriter writer) {
        recording_ = true;
        writer_ = std::move(writer);
    }
    // The list of the last frame rendered while recording.
    const engine::DrawList& lastFrame() const { return lastFrame_; }

private:
    int width_;
    int height_;
    float pixelsPerUnit_;
    long long framesRendered_ = 0;
    bool recording_ = false;
    const engine::FontFace* font_ = nullptr;
    FrameWriter writer_;
    engine::GlyphAtlas atlas_;
    engine::DrawList lastFrame_;
    std::vector<engine::InputEvent> pending_;
    std::vector<std::string> externalRequests_;
    std::vector<std::string> fatalErrors_;
    bool fullscreen_ = false;
    bool cursorVisible_ = true;
    bool screenSleepAllowed_ = true;
    bool vsync_ = true;
};

}  // namespace host
