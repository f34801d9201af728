// Host: what the game needs of the platform it runs on. The SDL host has a window and
// devices; the null host runs the same frames with neither, and keeps what it is asked for
// (fullscreen, cursor, a URL to open) so that tests can see it. Nothing above the hosts
// needs to know which one it has.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Geometry.h"
#include "engine/core/Result.h"

namespace engine {

class FontFace;
class FrameLoop;

class Host {
public:
    virtual ~Host() = default;

    // Input phase: turns device events into input records on the loop's queue. A request
    // to close the window asks the loop to quit.
    virtual void pollEvents(FrameLoop& loop) = 0;
    // Render phase.
    virtual void render(FrameLoop& loop) = 0;
    // Waits up to `seconds` of wall time; returns early when input arrives. While the screen
    // stands still a host may wait longer, up to `stillSeconds`: as long as nothing the
    // frame loop runs needs a frame sooner (input and queued work still wake it at once).
    virtual void idle(double seconds, double stillSeconds) = 0;

    // Texts are measured and drawn with this font (none: texts take no room and draw
    // nothing), rasterised at this many output pixels per canvas unit.
    virtual const FontFace* font() const = 0;
    virtual float pixelsPerUnit() const = 0;
    // The output in pixels (the window's drawable size, or the headless frame's size).
    virtual Vec2 outputSize() const = 0;
    // The last frame rendered, as a PNG file at the output size, or the reason it cannot be
    // written.
    virtual Result<void> capture(const std::string& pngPath) = 0;

    virtual bool isFullscreen() const = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual void setCursorVisible(bool visible) = 0;
    virtual bool isCursorVisible() const = 0;
    // Whether the display may sleep while the game runs (it may not during a story).
    virtual void setScreenSleepAllowed(bool allowed) = 0;
    virtual bool isScreenSleepAllowed() const = 0;
    // Presents in step with the display's refresh, where the platform lets it.
    virtual void setVsync(bool on) = 0;
    virtual bool vsync() const = 0;
    // Where the window stands (position, size in points, fullscreen), so the next run opens
    // it there; none without a window.
    struct WindowGeometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool fullscreen = false;
    };
    virtual std::optional<WindowGeometry> windowGeometry() const = 0;
    // Whether sound reaches a device now. Without one (headless, or the device was lost)
    // the mixer goes on in memory, so nothing the game plays loses its time.
    virtual bool hasAudioOutput() const = 0;
    // Opens a web address (http or https) or an existing local file with the desktop's own
    // handler; anything else is refused. The reason when nothing was opened.
    virtual Result<void> openExternal(const std::string& target) = 0;
    // Tells the player why the game cannot go on (a window's message box, or stderr), and
    // returns once it has been read.
    virtual void showFatalError(const std::string& message) = 0;
};

// What openExternal accepts: "http://" or "https://" followed by an address without spaces or
// control characters, or an absolute path; the address the desktop is given ("file://" for a
// path), or empty when the target is refused.
std::string externalAddress(const std::string& target);

}  // namespace engine
