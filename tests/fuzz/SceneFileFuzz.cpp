// Feeds arbitrary bytes to the scene-file reader as a scene: none of it may crash, hang or
// read out of bounds, whatever an author's editor left in the file. Built as two targets:
// fuzz_scene_file reads and builds the scene only, as fast as the reader allows;
// fuzz_scene_draw (SCENE_FUZZ_DRAW) also lays it out, draws it with a block font, runs a
// frame and lays the bytes out as rich text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/render/DrawList.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Layout.h"
#include "support/TestFonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        engine::EngineLog::setEchoToStderr(false);
        engine::registerUiComponents();
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::loadSceneText(text, "fuzz.xml", loop.activeScene());
#if defined(SCENE_FUZZ_DRAW)
    static const testing_support::BlockFont font;
    {
        engine::runLayout(loop);
        engine::GlyphAtlas atlas(256);
        engine::DrawList list;
        engine::buildDrawList(loop, list, &font, &atlas, 0.37f);
        loop.runFrame();
    }
    const engine::TextLayoutResult laid = engine::layoutText(text, font, 20, 300);
    if (laid.advances.size() != laid.characters.size()) {
        __builtin_trap();
    }
#endif
    return 0;
}
