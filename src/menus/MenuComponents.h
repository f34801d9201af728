// The menus' components, by the names the scene files use.
#pragma once

namespace menus {

void registerMenuComponents();

}  // namespace menus
