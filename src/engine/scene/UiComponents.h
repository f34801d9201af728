// The screen components that scene files can name.
#pragma once

namespace engine {

class ComponentRegistry;

// Into the given registry, the process's own by default.
void registerUiComponents(ComponentRegistry* registry = nullptr);

}  // namespace engine
