// ConversationExport: one conversation of the messenger, as far as the player has read it,
// written for the player to keep: a web page with its pictures inside, Markdown, or plain
// text, in Exports/ beside Saves/, named by the conversation and the story's date and time.
// The game's top bar and the story tool both export through here, from the record a save
// keeps of each conversation, so the two write the same file for the same story.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"
#include "game/GameSave.h"
#include "game/NarrativeTime.h"
#include "script/I_CommandActor.h"

namespace engine {
class MainThreadQueue;
}

namespace save {

enum class ExportFormat { Html, Markdown, Text };

// Every format, in the order the game writes them.
inline constexpr ExportFormat allExportFormats[] = {ExportFormat::Html, ExportFormat::Markdown,
                                                    ExportFormat::Text};

// "html", "md" or "txt" (the file's extension), or none.
std::optional<ExportFormat> parseExportFormat(std::string_view name);
std::string_view extensionOf(ExportFormat format);

struct ExportedMessage {
    enum class Kind { Text, Picture, NewSeparator, OldSeparator };
    Kind kind = Kind::Text;
    std::string sender;  // the name its bubble shows; empty for a separator
    bool fromPlayer = false;
    std::string text;  // the message, or the picture's file name below CommandScriptsImages/
};

struct Conversation {
    std::string tag;    // the owner's actor tag
    std::string title;  // what the top bar shows over it
    game::NarrativeDateTime time;
    std::vector<ExportedMessage> messages;
};

// A picture's file as the player saw it: its bytes and its media type.
struct EmbeddedPicture {
    std::string bytes;
    std::string mediaType;  // "image/png" or "image/jpeg"
};
// The picture of a message by its file name, or none when it cannot be had.
using PictureSource = std::function<std::optional<EmbeddedPicture>(const std::string& name)>;

// The pictures of the story's CommandScriptsImages/ folder, read beneath it; only PNG and
// JPEG files (by their signature) are embedded.
PictureSource picturesOf(std::string imagesFolder);

using ActorLookup = std::function<script::I_CommandActor*(std::string_view tag)>;

// The conversation of `owner` from its saved messages (owner tag and text, oldest first).
// Messages of a sender the story does not have keep the tag as the name.
Conversation conversationFromSaved(
    const script::I_CommandActor& owner,
    const std::vector<game::KeyValuePair<std::string, std::string>>& saved,
    const ActorLookup& actors, const game::NarrativeDateTime& time);

// The whole file's text. Every text of the story is escaped for the format; pictures go into
// a web page as data: addresses, into Markdown and text as their names.
std::string renderConversation(const Conversation& conversation, ExportFormat format,
                               const PictureSource& pictures);

// The file's name: the title and the narrative time ("Tavik Orrel 2021-02-12 09.03.html"),
// with every character a file name may not hold replaced, so it never leaves its folder.
std::string exportFileName(const Conversation& conversation, ExportFormat format);

// The file's path in `exportsFolder`.
std::string exportFilePath(const std::string& exportsFolder, const Conversation& conversation,
                           ExportFormat format);

std::string exportsFolderPath(const std::string& persistantDataFolderPath);

// Writes the file into `exportsFolder` (made when missing) at once, atomically, as saves are
// written: the new file stands whole or not at all. Its path, or why not.
engine::Result<std::string> writeConversationExport(const std::string& exportsFolder,
                                                    const Conversation& conversation,
                                                    ExportFormat format,
                                                    const PictureSource& pictures);

// The same for several formats on the save writer's thread (the pictures are read and encoded
// there, never on the frame loop), in order; `done` hears once, on the frame loop of `queue`
// (without one, on the writer's thread), the paths written or the first failure. Each file
// stands whole or not at all.
using ExportDone = std::function<void(const engine::Result<std::vector<std::string>>& paths)>;
void exportConversationInBackground(const std::string& exportsFolder, Conversation conversation,
                                    const std::vector<ExportFormat>& formats,
                                    PictureSource pictures, engine::MainThreadQueue* queue,
                                    ExportDone done);

}  // namespace save
