// CursorFollowerScript: on a wide (desktop) window, a soft cursor image trails the mouse
// over the phone, and both it and the system cursor hide once the mouse has been still for
// about 1.2 s; they come back when it moves. On an upright window it stays off and never
// hides the system cursor.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/ui/Image.h"

namespace ui {

class CursorFollowerScript final : public engine::Cloneable<CursorFollowerScript> {
public:
    std::string imagePath = "CursorFollowerImg";
    bool isActive() const { return isActive_; }
    bool isCursorVisible() const { return isCursorVisible_; }

protected:
    void awake() override;
    void update() override;

private:
    void setShown(bool shown);

    engine::Handle<engine::Image> CursorFollowerImg_;
    std::optional<engine::Vec2> lastRecorded_;
    bool isCursorVisible_ = true;
    bool isMouseMoving_ = false;
    bool isActive_ = true;
    double sinceCheck_ = 0;
    int idleChecks_ = 0;
};

void registerCursorFollowerComponents();

}  // namespace ui
