// The platform's components, by the names scene files give them.
#pragma once

namespace platform {

void registerPlatformComponents();

}  // namespace platform
