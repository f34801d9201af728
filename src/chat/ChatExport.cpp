// The export button: the open conversation into Exports/, and the line that says so.
#include "chat/ChatExport.h"

#include <fmt/format.h>

#include "chat/ChatApp.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "save/ConversationExport.h"

namespace chat {

namespace {

// The notice's looks: a raised line for a done export, the danger colour for a failure.
constexpr engine::Color32 doneBox{0x1F, 0x26, 0x30, 0xFF};
constexpr engine::Color32 doneText{0xE8, 0xED, 0xF2, 0xFF};
constexpr engine::Color32 failedBox{0xF8, 0x51, 0x49, 0xFF};
constexpr engine::Color32 failedText{0x0E, 0x11, 0x16, 0xFF};

}  // namespace

// Finds the notice and the button by their scene paths and keeps handles to the notice's parts.
// Either may be absent: without a notice say() returns at once, and without a button
// exportOpenConversation() still works when called directly.
void ChatExport::awake() {
    engine::GameObject& root = gameObject();
    if (engine::GameObject* notice = engine::referencedObject(root, noticePath)) {
        notice_ = notice->handle();
        noticeBox_ = notice->getComponent<engine::Image>();
        noticeLabel_ = engine::componentAt<engine::Text>(*notice, "Label");
        // The notice stays hidden until say() switches it on.
        notice->setActive(false);
    }
    if (auto* button = engine::componentAt<engine::Button>(root, buttonPath)) {
        // The listener holds a handle and resolves it at each press, so a press after this
        // component is gone does nothing.
        button->addListener([self = Self(this)] {
            if (ChatExport* exporter = self.get()) {
                exporter->exportOpenConversation();
            }
        });
    }
}

// True means the export was started, not that files were written: the outcome arrives later in the
// callback, which replaces the notice's text. Each early return has already shown its reason
// through say().
bool ChatExport::exportOpenConversation() {
    game::ScreenSeams* g = seams();
    ChatApp* app = ChatApp::Instance();
    // Null passes down this chain, so the single check below covers a missing app, no open
    // conversation and an owner without a panel.
    I_CommandActor* owner = app != nullptr ? app->currentlyOpenChatPanelOwner() : nullptr;
    const ChatPanel* panel = owner != nullptr ? app->panelOf(owner) : nullptr;
    if (g == nullptr || panel == nullptr) {
        say("No conversation is open to export", true);
        return false;
    }
    const game::ChatPanelSavedInfo info = panel->getInfoInSaveFormat();
    if (!info.ownerAndMessage || info.ownerAndMessage->empty()) {
        say("Nothing to export yet: this conversation has no messages", true);
        return false;
    }
    const game::NarrativeDateTime time =
        game::narrativeTimeFromFlags([g](std::string_view flagID) { return g->getFlag(flagID); });
    // The conversation is put together here, before the background work starts, because the actor
    // lookup goes through the game's seams.
    save::Conversation conversation = save::conversationFromSaved(
        *owner, *info.ownerAndMessage, [g](std::string_view tag) { return g->getActor(tag); },
        time);
    // The files are synced to the disk before the answer comes: on a slow disk that takes a
    // moment, and the press is seen at once.
    say("Exporting\xE2\x80\xA6", false);
    // The name has to be taken before the conversation is moved into the background call below.
    const std::string name = save::exportFileName(conversation, save::ExportFormat::Text);
    // Cuts the four characters of the text format's extension, so "talk.txt" gives "talk"; the
    // success line then lists the three extensions after this common stem.
    const std::string stem = name.substr(0, name.size() - 4);
    save::exportConversationInBackground(
        save::exportsFolderPath(g->persistantDataFolderPath()), std::move(conversation),
        {std::begin(save::allExportFormats), std::end(save::allExportFormats)},
        save::picturesOf(g->assetFolderPath() + "/CommandScriptsImages"),
        &engine::FrameLoop::current()->queue(),
        [self = Self(this), stem](const engine::Result<std::vector<std::string>>& paths) {
            // The component may have gone while the files were being written. A failure is still
            // logged then; only the notice is left out.
            ChatExport* exporter = self.get();
            if (!paths) {
                engine::EngineLog::error("The conversation could not be exported: " +
                                         paths.error().message);
            }
            if (exporter == nullptr) {
                return;
            }
            if (paths) {
                exporter->say(fmt::format("Exported to Exports/\n{} (.html, .md, .txt)", stem),
                              false);
            } else {
                exporter->say(paths.error().diskFull()
                                  ? "Could not export: the disk is full"
                                  : "Could not export: the Exports folder cannot be written",
                              true);
            }
        });
    return true;
}

// Shows one line and starts its display time afresh. The text and colours are set before the
// notice is switched on.
void ChatExport::say(const std::string& text, bool failure) {
    engine::GameObject* notice = notice_.get();
    if (notice == nullptr) {
        return;
    }
    if (engine::Image* box = noticeBox_.get()) {
        box->color = failure ? failedBox : doneBox;
    }
    if (engine::Text* label = noticeLabel_.get()) {
        label->text = text;
        label->color = failure ? failedText : doneText;
    }
    notice->setActive(true);
    // Without this stop, the timer of an earlier line would hide the new one too soon:
    // "Exporting…" at 0 s and the answer at 3 s would both vanish at 4 s, where the answer now
    // stays until 7 s.
    stopRoutine(hideRoutine_);
    hideRoutine_ = startRoutine(hideLater(Self(this)), "ChatExport.hideLater");
}

bool ChatExport::noticeShown() const {
    const engine::GameObject* notice = notice_.get();
    return notice != nullptr && notice->activeSelf();
}

// Hiding the notice leaves its text in place, so this still returns the last line after
// noticeShown() has turned false.
std::string ChatExport::noticeText() const {
    const engine::Text* label = noticeLabel_.get();
    return label != nullptr ? label->text : std::string();
}

// Static and given a handle, since the component can be destroyed during the wait; the handle is
// resolved only afterwards.
engine::Routine ChatExport::hideLater(Self self) {
    co_await engine::realSeconds(shownSeconds);
    if (ChatExport* exporter = self.get()) {
        if (engine::GameObject* notice = exporter->notice_.get()) {
            notice->setActive(false);
        }
    }
}

}  // namespace chat
