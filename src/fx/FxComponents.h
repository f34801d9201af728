// How the screen effects' parts read their scene-set properties.
#pragma once

namespace fx {

void registerFxComponents();

}  // namespace fx
