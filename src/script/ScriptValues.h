// The values a script line hands to its actor: an ordered argument list of texts, 32-bit
// integers and 32-bit floats, and the output list through which a conditional answers.
// Also the argument forms with which actors check what they were given, kept as data so
// that the story linter checks a line by the very rules the game applies.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace script {

using ScriptValue = std::variant<std::string, std::int32_t, float>;
using ScriptArgs = std::vector<ScriptValue>;
// What a command may leave for its caller; a conditional puts a boolean first.
using ScriptOutputValue = std::variant<bool, std::string, std::int32_t, float>;
using ScriptOutput = std::vector<ScriptOutputValue>;

// What one argument position accepts. Number takes an integer or a float.
enum class ArgKind { Text, Integer, Number, Any };

// One accepted shape of an argument list: the kinds of the leading arguments and whether
// any further arguments of any kind may follow.
struct ArgForm {
    std::vector<ArgKind> kinds;
    bool anyMore = false;
};

// The accepted forms of one command of an actor.
struct CommandSignature {
    std::string_view tag;
    std::vector<ArgForm> forms;
};

// The signature of the tag in an actor's table, or none for a tag the actor does not know.
const CommandSignature* findSignature(std::span<const CommandSignature> table,
                                      std::string_view tag);

bool argMatches(ArgKind kind, const ScriptValue& value);
bool argsMatch(const ArgForm& form, const ScriptArgs& args);
// True when the list fits one of the forms.
bool argsMatchAny(std::span<const ArgForm> forms, const ScriptArgs& args);

bool isText(const ScriptValue& v);
bool isInteger(const ScriptValue& v);
const std::string& asText(const ScriptValue& v);
std::int32_t asInteger(const ScriptValue& v);
// An integer or a float as a float.
float asNumber(const ScriptValue& v);

// "text", "integer" or "float", for messages.
const char* kindName(const ScriptValue& v);
// The form as an author reads it, e.g. "(text, integer)" or "(number, ...)".
std::string describeForm(const ArgForm& form);

}  // namespace script
