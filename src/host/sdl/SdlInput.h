// SdlInput: turns SDL's mouse, touch, wheel, keyboard and game-controller events into the
// engine's pointer and key events on the phone's canvas. Touch and mouse give the same
// pointer events (the mouse events SDL makes up from touches are ignored); two fingers pinch.
#pragma once

#include <SDL.h>

#include <map>

#include "engine/ui/InputDispatch.h"
#include "engine/ui/RectTransform.h"

namespace host {

class SdlInput {
public:
    explicit SdlInput(engine::InputDispatch& dispatch) : dispatch_(dispatch) {}
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // `fit` places the canvas in the output of `outputWidth` × `outputHeight` pixels;
    // `pixelsPerPoint` turns window coordinates (points) into output pixels. True when the
    // event was input.
    bool handle(const SDL_Event& event, const engine::CanvasFit& fit, int outputWidth,
                int outputHeight, float pixelsPerPoint);

private:
    void deliverKey(engine::Key key, bool down, bool repeat);

    engine::InputDispatch& dispatch_;
    engine::Vec2 mouse_{};
    // Fingers on the screen by id, in canvas units; the first one drives the pointer.
    std::map<SDL_FingerID, engine::Vec2> fingers_;
    SDL_FingerID pointerFinger_ = 0;
    bool fingerPointer_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};

}  // namespace host
