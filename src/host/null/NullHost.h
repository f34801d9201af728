// NullHost: runs the frames with no window and no devices, for tests and headless runs.
// Asked to, it records each frame's draw list, laid out with the font it is given (the
// real host's, so texts measure the same), for a capture after the run.
#pragma once

#include "engine/core/Host.h"
#include "engine/render/DrawList.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Layout.h"

namespace engine {
class FontFace;
}

namespace host {

class NullHost final : public engine::Host {
public:
    void pollEvents(engine::FrameLoop& loop) override;
    void render(engine::FrameLoop& loop) override;
    void idle(double seconds) override;

    long long framesRendered() const { return framesRendered_; }

    // From now on each frame's draw list is kept; texts need the font (kept by the caller)
    // and are rasterised for an output of `pixelsPerUnit` pixels per canvas unit.
    void recordFrames(const engine::FontFace* font, float pixelsPerUnit) {
        recording_ = true;
        font_ = font;
        pixelsPerUnit_ = pixelsPerUnit;
    }
    // The list of the last frame rendered while recording.
    const engine::DrawList& lastFrame() const { return lastFrame_; }
    // How the layout measures texts: with the recording's font, or not at all.
    engine::TextMeasure textMeasure() const { return {font_, pixelsPerUnit_}; }

private:
    long long framesRendered_ = 0;
    bool recording_ = false;
    const engine::FontFace* font_ = nullptr;
    float pixelsPerUnit_ = 1;
    engine::GlyphAtlas atlas_;
    engine::DrawList lastFrame_;
};

}  // namespace host
