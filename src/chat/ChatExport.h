// ChatExport: the top bar's export button. It writes the open conversation, as far as the
// player has read it, into Exports/ in every format at once (a web page with its pictures,
// Markdown, plain text), off the frame loop, and says in a line under the top bar where the
// files went, or why they could not be written.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace chat {

class ChatExport final : public engine::Cloneable<ChatExport>, public game::UsesScreenSeams {
public:
    // How long the line stays, in seconds of real time.
    static constexpr double shownSeconds = 4.0;
    // Scene-set, below the messenger's object.
    std::string buttonPath = "TopBar_menu/exportBtn";
    std::string noticePath = "ExportNotice";

    // Writes the open conversation; false (and said) when there is nothing to write.
    bool exportOpenConversation();
    // The line under the top bar, for the tests.
    bool noticeShown() const;
    std::string noticeText() const;

protected:
    void awake() override;

private:
    using Self = engine::Handle<ChatExport>;
    void say(const std::string& text, bool failure);
    static engine::Routine hideLater(Self self);

    engine::Handle<engine::GameObject> notice_;
    engine::Handle<engine::Image> noticeBox_;
    engine::Handle<engine::Text> noticeLabel_;
    engine::RoutineId hideRoutine_ = 0;
};

}  // namespace chat
