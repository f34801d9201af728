/*
 * Ties three component names to factories in the engine's shared registry, so that a component can
 * be made from its name.
 */
#include "platform/PlatformComponents.h"

#include <memory>

#include "engine/scene/ComponentRegistry.h"
#include "platform/DebugConsole.h"
#include "platform/PCSpecificCompController.h"

namespace platform {

void registerPlatformComponents() {
    engine::ComponentRegistry& registry = engine::ComponentRegistry::instance();
    // The factories ignore the reader they are handed, so each object starts out with its class's
    // default values.
    registry.add("DebugConsole",
                 [](const engine::PropertyReader&) { return std::make_unique<DebugConsole>(); });
    registry.add("DebugConsoleTapTarget", [](const engine::PropertyReader&) {
        return std::make_unique<DebugConsoleTapTarget>();
    });
    registry.add("PCSpecificCompController", [](const engine::PropertyReader&) {
        return std::make_unique<PCSpecificCompController>();
    });
}

}  // namespace platform
