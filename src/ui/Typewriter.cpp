/*
 * Takes the character count from the first label and gives the same visible count to every label
 * still there, so the labels are expected to hold equally long texts.
 */
#include "ui/Typewriter.h"

#include <algorithm>

#include "engine/core/Clock.h"
#include "ui/TextMeasure.h"

namespace ui {

engine::Routine typeOut(std::vector<engine::Handle<engine::Text>> labels, double perChar) {
    // The reference stays valid across the waits because labels lives in the coroutine's frame.
    const auto show = [&labels](long shown) {
        bool any = false;
        for (const engine::Handle<engine::Text>& h : labels) {
            if (engine::Text* t = h.get()) {
                t->maxVisibleCharacters = shown;
                any = true;
            }
        }
        return any;
    };
    const engine::Text* first = labels.empty() ? nullptr : labels.front().get();
    const long count = first != nullptr ? characterCount(first->text) : 0;
    if (count == 0 || perChar <= 0) {
        show(-1);
        co_return;
    }
    show(0);
    for (double elapsed = 0;;) {
        co_await engine::nextFrame();
        elapsed += engine::Time::deltaTime();
        // A hair over, so that a whole number of steps is not lost to rounding.
        const long shown = std::min(count, static_cast<long>(elapsed / perChar + 1e-6));
        // Ends early when no label is left; -1 lifts the limit.
        if (!show(shown == count ? -1 : shown) || shown == count) {
            co_return;
        }
    }
}

}  // namespace ui
