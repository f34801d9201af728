// Feeds arbitrary bytes as a whole script, line by line, through one interpreter whose actors
// accept every command: conditions answer by the first argument, so the braces, the skipped
// sections, the counters and every argument form are walked with state carried from line
// to line, as a story runs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "script/CommandScriptInterpreter.h"
#include "support/TaggedActor.h"

namespace {

class Accepting final : public testing_support::TaggedActor {
public:
    using TaggedActor::TaggedActor;
    bool command(std::string_view cmdName, const script::ScriptArgs& input,
                 script::ScriptOutput& output) override {
        // A test command answers; which way depends on the input, so both branches run.
        if (cmdName.find("IF") != std::string_view::npos) {
            output.emplace_back(input.size() % 2 == 0);
        }
        return true;
    }
};

class Actors final : public script::ActorDirectory {
public:
    script::I_CommandActor* getActor(std::string_view tag) override {
        for (Accepting* a : {&game, &player, &tavik}) {
            if (a->getCmdNameTag() == tag) {
                return a;
            }
        }
        return nullptr;
    }
    Accepting game{"GAME"};
    Accepting player{"PLAYER"};
    Accepting tavik{"TAVIK"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Actors actors;
    script::CommandScriptInterpreter interpreter(actors);
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        interpreter.processTextLine(text.substr(at, end - at));
        at = end + 1;
    }
    return 0;
}
