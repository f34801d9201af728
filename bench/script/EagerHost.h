// A script host for benchmarks whose actors accept every command at once (answering
// conditionals by their integer argument): what the interpreter costs with nothing behind it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/CommandScriptController.h"
#include "script/CommandScriptHost.h"
#include "script/ScriptValues.h"
#include "support/TaggedActor.h"

namespace bench {

using script::asInteger;
using script::CommandScriptController;
using script::CommandScriptHost;
using script::I_CommandActor;
using script::isInteger;
using script::ScriptArgs;
using script::ScriptOutput;
using script::SkipSwitches;

// Accepts every command at once; answers conditionals by their integer argument.
class EagerActor final : public testing_support::TaggedActor {
public:
    using TaggedActor::TaggedActor;
    bool command(std::string_view cmd, const ScriptArgs& in, ScriptOutput& out) override {
        if (cmd == "FLAG_IFVALUE") {
            out.emplace_back(!in.empty() && isInteger(in.back()) && asInteger(in.back()) == 1);
        }
        if (release != nullptr) {
            release->unlockScript_NEXTLINE();
        }
        return true;
    }
    CommandScriptController* release = nullptr;
};

class BenchHost final : public CommandScriptHost {
public:
    I_CommandActor* getActor(std::string_view tag) override {
        for (EagerActor& a : actors) {
            if (a.getCmdNameTag() == tag) {
                return &a;
            }
        }
        return nullptr;
    }
    void writeToDebugConsole(std::string) override {}
    void requestNewGameFromTheStart(bool) override {}
    SkipSwitches& skipSwitches() override { return skip; }
    const std::string& assetFolderPath() const override { return asset; }
    bool shouldRunIntroOnStartUp() const override { return false; }

    std::vector<EagerActor> actors{EagerActor("GAME"), EagerActor("VELKO"), EagerActor("PLAYER")};
    SkipSwitches skip;
    std::string asset;
};

}  // namespace bench
