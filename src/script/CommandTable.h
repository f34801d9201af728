// CommandTable: an actor's commands as one table of tag, argument forms and handler. The
// actor runs each line through it; the story linter reads the same forms. Adding a command
// is one row.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "script/CommandRefusals.h"
#include "script/ScriptValues.h"

namespace script {

template <typename Actor>
struct ActorCommand {
    CommandSignature signature;
    // Runs a line whose arguments fit one of the forms; true when the line was accepted.
    bool (*handler)(Actor& actor, std::string_view cmd, const ScriptArgs& in, ScriptOutput& out);
};

template <typename Actor>
class CommandTable {
public:
    CommandTable(std::initializer_list<ActorCommand<Actor>> commands) : commands_(commands) {
        for (const ActorCommand<Actor>& command : commands_) {
            signatures_.push_back(command.signature);
        }
    }

    // False for a tag the actor does not know and for arguments that fit none of its forms;
    // then the reason, for the author, is the text `out` holds.
    bool run(Actor& actor, std::string_view cmd, const ScriptArgs& in, ScriptOutput& out) const {
        for (const ActorCommand<Actor>& command : commands_) {
            if (command.signature.tag == cmd) {
                if (!argsMatchAny(command.signature.forms, in)) {
                    out.emplace_back(argumentsRefusal(command.signature, in));
                    return false;
                }
                return command.handler(actor, cmd, in, out);
            }
        }
        out.emplace_back(unknownCommandRefusal(actor.getCmdNameTag(), signatures_, cmd));
        return false;
    }

    std::span<const CommandSignature> signatures() const { return signatures_; }

private:
    std::vector<ActorCommand<Actor>> commands_;
    std::vector<CommandSignature> signatures_;
};

}  // namespace script
