// ModalLayer and FocusOrder: how a screen shapes keyboard and controller focus. While a
// modal layer is active (a dialog, the picture viewer, a full-screen blocker), the focus and
// the actions stay inside the topmost one. A focus order puts a control before others in
// the Tab order; controls without one follow reading order (top to bottom, left to right).
#pragma once

#include "engine/core/Component.h"

namespace engine {

class ModalLayer final : public Cloneable<ModalLayer> {};

class FocusOrder final : public Cloneable<FocusOrder> {
public:
    int order = 0;  // lower first; controls without a focus order count as 0
};

}  // namespace engine
