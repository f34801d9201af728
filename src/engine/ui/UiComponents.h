// The screen components that scene files can name.
#pragma once

namespace engine {

void registerUiComponents();

}  // namespace engine
