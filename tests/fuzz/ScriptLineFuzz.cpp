// Feeds arbitrary bytes to the script line scanner and the interpreter's skip mode.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/CommandScriptInterpreter.h"

namespace {

class NoActors final : public script::ActorDirectory {
public:
    script::I_CommandActor* getActor(std::string_view) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    script::scanCommandLine(line);
    NoActors actors;
    script::CommandScriptInterpreter interpreter(actors, {0, 1, true});
    interpreter.processTextLine(line);
    interpreter.processTextLine(line);
    return 0;
}
