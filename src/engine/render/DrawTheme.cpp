// The theme the frame is drawn in.
#include "engine/render/DrawTheme.h"

namespace engine {

namespace {

std::shared_ptr<const DrawTheme>& current() {
    static std::shared_ptr<const DrawTheme> theme;
    return theme;
}

}  // namespace

void setDrawTheme(std::shared_ptr<const DrawTheme> theme) {
    current() = std::move(theme);
}

const DrawTheme* drawTheme() {
    return current().get();
}

}  // namespace engine
