// SdlInput: turns SDL's mouse, touch, wheel, keyboard and game-controller events into the
// engine's input records on the phone's canvas. Touch and mouse give the same pointer
// records (the mouse events SDL makes up from touches are ignored); two fingers pinch; the
// right button is the back action; triggers and sticks press and release as buttons.
#pragma once

#include <SDL.h>

#include <map>

#include "engine/core/InputEvent.h"
#include "engine/ui/RectTransform.h"

namespace host {

class SdlInput {
public:
    explicit SdlInput(engine::InputQueue& queue) : queue_(queue) {}
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // `fit` places the canvas in the output of `outputWidth` × `outputHeight` pixels;
    // `pixelsPerPoint` turns window coordinates (points) into output pixels. True when the
    // event was input.
    bool handle(const SDL_Event& event, const engine::CanvasFit& fit, int outputWidth,
                int outputHeight, float pixelsPerPoint);

private:
    void pointer(engine::InputEvent::Type type, engine::Vec2 at);
    void pad(engine::PadButton button, bool down);
    void axis(SDL_JoystickID controller, SDL_GameControllerAxis axis, Sint16 value);

    engine::InputQueue& queue_;
    engine::Vec2 mouse_{};
    // Fingers on the screen by id, in canvas units; the first one drives the pointer.
    std::map<SDL_FingerID, engine::Vec2> fingers_;
    SDL_FingerID pointerFinger_ = 0;
    bool fingerPointer_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    // Stick directions and triggers held past half their travel, by controller.
    std::map<SDL_JoystickID, std::map<engine::PadButton, bool>> axesHeld_;
};

}  // namespace host
