// SDL events to engine events.
#include "host/sdl/SdlInput.h"

#include <cmath>

namespace host {

namespace {

engine::Key keyFor(SDL_Keycode code) {
    switch (code) {
        case SDLK_UP:
            return engine::Key::Up;
        case SDLK_DOWN:
            return engine::Key::Down;
        case SDLK_LEFT:
            return engine::Key::Left;
        case SDLK_RIGHT:
            return engine::Key::Right;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return engine::Key::Submit;
        case SDLK_ESCAPE:
            return engine::Key::Cancel;
        case SDLK_BACKSPACE:
            return engine::Key::Backspace;
        case SDLK_TAB:
            return engine::Key::Tab;
        case SDLK_PAGEUP:
            return engine::Key::PageUp;
        case SDLK_PAGEDOWN:
            return engine::Key::PageDown;
        default:
            return engine::Key::Other;
    }
}

engine::Key keyFor(SDL_GameControllerButton button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return engine::Key::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return engine::Key::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return engine::Key::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return engine::Key::Right;
        case SDL_CONTROLLER_BUTTON_A:
            return engine::Key::Submit;
        case SDL_CONTROLLER_BUTTON_B:
            return engine::Key::Cancel;
        case SDL_CONTROLLER_BUTTON_START:
            return engine::Key::Menu;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return engine::Key::PageUp;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return engine::Key::PageDown;
        default:
            return engine::Key::Other;
    }
}

float distance(engine::Vec2 a, engine::Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

SdlInput::~SdlInput() {
    for (auto& [id, controller] : controllers_) {
        SDL_GameControllerClose(controller);
    }
}

void SdlInput::deliverKey(engine::Key key, bool down, bool repeat) {
    engine::KeyEvent event;
    event.key = key;
    event.down = down;
    event.repeat = repeat;
    dispatch_.key(event);
}

bool SdlInput::handle(const SDL_Event& event, const engine::CanvasFit& fit, int outputWidth,
                      int outputHeight, float pixelsPerPoint) {
    const auto fromWindow = [&](int x, int y) {
        return fit.toCanvas(
            {static_cast<float>(x) * pixelsPerPoint, static_cast<float>(y) * pixelsPerPoint},
            static_cast<float>(outputHeight));
    };
    const auto fromTouch = [&](float x, float y) {
        return fit.toCanvas(
            {x * static_cast<float>(outputWidth), y * static_cast<float>(outputHeight)},
            static_cast<float>(outputHeight));
    };
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
                return true;
            }
            mouse_ = fromWindow(event.button.x, event.button.y);
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                dispatch_.pointerDown(mouse_);
            } else {
                dispatch_.pointerUp(mouse_);
            }
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            mouse_ = fromWindow(event.motion.x, event.motion.y);
            dispatch_.pointerMove(mouse_);
            return true;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            // Where the pointer is now, though it may not have moved since the game started.
            mouse_ = fromWindow(event.wheel.mouseX, event.wheel.mouseY);
            float steps = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                steps = -steps;
            }
            if ((SDL_GetModState() & KMOD_CTRL) != 0) {
                // Ctrl and the wheel zoom, as a pinch does: a step is a tenth.
                dispatch_.pinch(mouse_, std::pow(1.1f, steps));
            } else {
                dispatch_.wheel(mouse_, steps);
            }
            return true;
        }
        case SDL_FINGERDOWN: {
            const engine::Vec2 p = fromTouch(event.tfinger.x, event.tfinger.y);
            fingers_[event.tfinger.fingerId] = p;
            if (!fingerPointer_) {
                fingerPointer_ = true;
                pointerFinger_ = event.tfinger.fingerId;
                dispatch_.pointerDown(p);
            }
            return true;
        }
        case SDL_FINGERMOTION: {
            auto it = fingers_.find(event.tfinger.fingerId);
            if (it == fingers_.end()) {
                return true;
            }
            const engine::Vec2 p = fromTouch(event.tfinger.x, event.tfinger.y);
            if (fingers_.size() == 2) {
                // The two fingers' distance grows or shrinks: a pinch about their middle.
                const engine::Vec2 other = std::next(fingers_.begin()) == it
                                               ? fingers_.begin()->second
                                               : std::next(fingers_.begin())->second;
                const float before = distance(it->second, other);
                const float after = distance(p, other);
                if (before > 1 && after > 1) {
                    dispatch_.pinch({(p.x + other.x) / 2, (p.y + other.y) / 2}, after / before);
                }
            } else if (fingerPointer_ && event.tfinger.fingerId == pointerFinger_) {
                dispatch_.pointerMove(p);
            }
            it->second = p;
            return true;
        }
        case SDL_FINGERUP: {
            const engine::Vec2 p = fromTouch(event.tfinger.x, event.tfinger.y);
            fingers_.erase(event.tfinger.fingerId);
            if (fingerPointer_ && event.tfinger.fingerId == pointerFinger_) {
                fingerPointer_ = false;
                dispatch_.pointerUp(p);
            }
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            deliverKey(keyFor(event.key.keysym.sym), event.type == SDL_KEYDOWN,
                       event.key.repeat != 0);
            return true;
        case SDL_TEXTINPUT: {
            engine::KeyEvent typed;
            typed.text = event.text.text;
            dispatch_.key(typed);
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))] =
                    controller;
            }
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = controllers_.find(event.cdevice.which); it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
            }
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            deliverKey(keyFor(static_cast<SDL_GameControllerButton>(event.cbutton.button)),
                       event.type == SDL_CONTROLLERBUTTONDOWN, false);
            return true;
        default:
            return false;
    }
}

}  // namespace host
