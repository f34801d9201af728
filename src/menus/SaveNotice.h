// SaveNotice: a line across the top of the phone that tells the player a save could not be
// written ("Could not save: the disk is full"), over whatever screen is up, for a few
// seconds. The saves menu says so once for a run of failures, not at every autosave.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Text.h"

namespace menus {

class SaveNotice final : public engine::Cloneable<SaveNotice> {
public:
    // How long the line stays, in seconds of real time (the game may be paused under it).
    static constexpr double shownSeconds = 5.0;

    // The notice of the present scene, or none.
    static SaveNotice* Instance();

    void say(const std::string& text);
    bool isShown() const;
    std::string text() const;

protected:
    void awake() override;

private:
    using Self = engine::Handle<SaveNotice>;
    static engine::Routine hideLater(Self self);

    engine::Handle<engine::GameObject> box_;
    engine::Handle<engine::Text> label_;
    engine::RoutineId hideRoutine_ = 0;
};

}  // namespace menus
