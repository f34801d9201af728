// CommandRefusals: the texts that tell a story's author why a line was refused — the forms
// the command takes, the argument that did not fit and why, and the nearest tag where a
// tag was misspelt. The game's log and the story linter say the same words.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "script/ScriptValues.h"

namespace script {

// Edits (insert, delete, replace one byte) that turn one text into the other.
std::size_t editDistance(std::string_view a, std::string_view b);

// The name meant by a misspelt one: the same letters in another case first, else the one
// name a few edits away (more edits for longer names); none when nothing is that near.
std::optional<std::string> nearestName(std::string_view written,
                                       std::span<const std::string> names);

// " — did you mean TAVIK?" for a near name, else nothing.
std::string didYouMean(std::string_view written, std::span<const std::string> names);

// "(text) or (text, number)".
std::string formsText(const CommandSignature& signature);

// "(integer, text)": the kinds of the arguments a line gave.
std::string givenKinds(const ScriptArgs& args);

// Why arguments fit none of a command's forms, measured against the nearest form:
// `SAYS takes (text) or (text, number), not (integer): argument 1, 5, is an integer where a
// text goes`.
std::string argumentsRefusal(const CommandSignature& signature, const ScriptArgs& args);

// `VELKO does not know the command SAY — did you mean SAYS?`
std::string unknownCommandRefusal(std::string_view actorTag,
                                  std::span<const CommandSignature> commands,
                                  std::string_view command);

// `no actor bears the tag "Tavik" — did you mean TAVIK?`
std::string unknownActorRefusal(std::string_view tag, std::span<const std::string> actorTags);

// What an argument that should name an actor asks for.
enum class TagRole {
    Actor,       // an actor tag
    ActorOrAll,  // an actor tag, or ALL for every actor
    Panel,       // first, the tag of the conversation the line goes to
};
// `SET_ONLINE takes an actor tag; "Tavik" names none — did you mean TAVIK?`
std::string actorTagArgumentRefusal(std::string_view command, std::string_view tag,
                                    std::span<const std::string> actorTags,
                                    TagRole role = TagRole::Actor);

}  // namespace script
