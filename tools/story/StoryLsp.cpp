// The story language server.
#include "tools/story/StoryLsp.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>

#include <unistd.h>

#include "engine/core/Files.h"
#include "script/CommandScriptInterpreter.h"
#include "script/CommandScript_cmdNames.h"
#include "script/ScriptSections.h"
#include "script/Utf8.h"
#include "tools/story/StoryLint.h"

namespace story {

namespace {

using Json = nlohmann::json;
using N = script::CommandScript_cmdNames;

// One message of the protocol: its header and its JSON body; none at the end of the input.
std::optional<Json> readMessage(std::istream& in) {
    // Zero means that no length has been read yet for this message.
    std::size_t length = 0;
    for (std::string header; std::getline(in, header);) {
        // `getline` cuts at the line feed, which leaves the carriage return of the header's line
        // end.
        if (!header.empty() && header.back() == '\r') {
            header.pop_back();
        }
        if (header.empty()) {
            // A blank line with no length before it is passed over, so stray line ends between
            // messages do no harm.
            if (length == 0) {
                continue;
            }
            std::string body(length, '\0');
            // Fewer bytes than announced means the input has ended, and the partial body is
            // dropped.
            if (!in.read(body.data(), static_cast<std::streamsize>(length))) {
                return std::nullopt;
            }
            // Parsing without exceptions: a bad body comes back as a discarded value, which
            // `serveLanguage` answers with an error, while an empty optional would end the loop.
            return Json::parse(body, nullptr, false);
        }
        constexpr std::string_view field = "Content-Length: ";
        // Other header fields fall through and are ignored. "Content-Length: 52" gives 52.
        if (header.starts_with(field)) {
            length = std::strtoul(header.c_str() + field.size(), nullptr, 10);
        }
    }
    return std::nullopt;
}

// The length is that of the dumped body in bytes, not characters. The flush matters because the
// client waits on the other end of the stream for a whole message.
void writeMessage(std::ostream& out, const Json& message) {
    const std::string body = message.dump();
    out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    out.flush();
}

std::string pathOf(const std::string& uri) {
    std::string path = uri.starts_with("file://") ? uri.substr(7) : uri;
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Both digits must be there, so a "%" or "%2" at the very end is copied as it stands.
        if (path[i] == '%' && i + 2 < path.size()) {
            decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    return decoded;
}

// A final line end adds no empty line: "a\n" gives one line, "a\n\n" two, and an empty text none.
// The callers therefore check the line number against the size.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Lines and characters count from 0 here, as the protocol has them, while the linter and
// `sectionEnds` count lines from 1. The end character is exclusive.
Json range(std::size_t line, std::size_t from, std::size_t endLine, std::size_t to) {
    return {{"start", {{"line", line}, {"character", from}}},
            {"end", {{"line", endLine}, {"character", to}}}};
}

// Answers one client. Opening and changing a document fill `documents_`, and the requests read
// their text from there, not from disk. The actor tags and command forms are read once at
// construction, so completion shows a changed scene file only after a restart.
class Server {
public:
    // The process number in the folder's name keeps two servers running at once from writing over
    // each other's copies.
    Server(const LspOptions& options, std::ostream& out)
        : options_{std::filesystem::absolute(options.dataDir).lexically_normal().string(),
                   options.sceneFile},
          out_(out),
          actorTags_(sceneActorTags(options.sceneFile)),
          commands_(commandForms()),
          scratch_(std::filesystem::temp_directory_path() /
                   fmt::format("kelvane-lsp-{}", ::getpid())) {
        std::filesystem::create_directories(scratch_);
    }
    ~Server() {
        // The overload with an error code, so that a failed removal cannot throw out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }
    // A copy would share the scratch folder, and the first one destroyed would remove it for both.
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // False once the client has said "exit".
    bool handle(const Json& message);
    int exitCode() const { return shutdown_ ? 0 : 1; }

private:
    std::string scripts() const { return options_.dataDir + "/CommandScripts/"; }
    // The name that the play command gets: a script in CommandScripts/ch1/a.txt becomes
    // "ch1/a.txt", and a file outside the folder only its file name. The prefix test relies on
    // `dataDir` having been made absolute and normalized.
    std::string relative(const std::string& uri) const {
        const std::string path = pathOf(uri);
        return path.starts_with(scripts()) ? path.substr(scripts().size())
                                           : std::filesystem::path(path).filename().string();
    }
    void reply(const Json& id, Json result) {
        writeMessage(out_, {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    }
    void publishDiagnostics(const std::string& uri);
    Json completion(const std::string& uri, std::size_t line, std::size_t character) const;
    Json hover(const std::string& uri, std::size_t line, std::size_t character) const;
    Json definition(const std::string& uri, std::size_t line) const;
    Json symbols(const std::string& uri) const;
    Json lenses(const std::string& uri) const;

    const LspOptions options_;  // the story's folder made absolute, as editors name files
    std::ostream& out_;
    std::vector<std::string> actorTags_;
    std::vector<CommandForms> commands_;
    std::filesystem::path scratch_;
    // The open documents by the URI the client uses, as lines without their ends; an entry goes
    // when its document is closed.
    std::map<std::string, std::vector<std::string>> documents_;
    // Set by "shutdown" and read at "exit", where it decides the exit code.
    bool shutdown_ = false;
};

// Writes the open text to the scratch folder under its own file name and runs the linter on that
// copy, so unsaved changes are checked and the author's file is not touched. `documents_` must
// hold the new text before this is called.
void Server::publishDiagnostics(const std::string& uri) {
    // The text as typed, linted as the file it will be: the rest of the story from disk.
    const std::filesystem::path copy = scratch_ / std::filesystem::path(pathOf(uri)).filename();
    std::string text;
    for (const std::string& line : documents_[uri]) {
        text += line + "\n";
    }
    Json diagnostics = Json::array();
    if (engine::atomicWrite(copy.string(), text)) {
        std::ostringstream found;
        LintOptions lintOptions;
        lintOptions.files = {copy.string()};
        lintOptions.format = LintOptions::Format::Json;
        lintStory(options_.dataDir, options_.sceneFile, found, lintOptions);
        const Json report = Json::parse(found.str(), nullptr, false);
        for (const Json& f : report.value("findings", Json::array())) {
            const std::size_t line = f.value("line", 1) - 1;
            const std::size_t column = f.value("column", 1) - 1;
            // The mark runs from the column to the end of the line and is at least one character
            // wide: on a line of 10 characters, a finding at character 10 is marked from 10 to 11.
            const std::size_t width =
                line < documents_[uri].size() ? documents_[uri][line].size() : column + 1;
            diagnostics.push_back(
                {{"range", range(line, column, line, std::max(width, column + 1))},
                 {"severity", f.value("severity", "") == "error" ? 1 : 2},
                 {"source", "kelvane-story"},
                 {"message", f.value("message", "")}});
        }
    }
    // Sent with an empty list too, since each publication replaces the document's earlier findings
    // and that is how fixed ones disappear.
    writeMessage(out_, {{"jsonrpc", "2.0"},
                        {"method", "textDocument/publishDiagnostics"},
                        {"params", {{"uri", uri}, {"diagnostics", diagnostics}}}});
}

// Only the text left of the cursor counts. Before a colon it offers actors, after the colon
// commands, and once a parenthesis is open nothing. A document or line that is not known counts as
// empty text and so gets the actors.
Json Server::completion(const std::string& uri, std::size_t line, std::size_t character) const {
    const auto doc = documents_.find(uri);
    std::string before;
    if (doc != documents_.end() && line < doc->second.size()) {
        before = doc->second[line].substr(0, std::min(character, doc->second[line].size()));
    }
    Json items = Json::array();
    const std::size_t colon = before.find(':');
    if (colon == std::string::npos) {
        for (const std::string& tag : actorTags_) {
            items.push_back({{"label", tag}, {"kind", 6}, {"detail", "actor"}});
        }
    } else if (before.find('(', colon) == std::string::npos) {
        // The commands of the kind of actor written before the colon.
        const std::string actor(script::trimWhiteSpace(std::string_view(before).substr(0, colon)));
        // These strings must match `who` in `commandForms()`: three actors have their own
        // commands, and any other name before the colon is treated as a character.
        const std::string who =
            actor == "GAME" || actor == "PLAYER" || actor == "SOUND" ? actor : "a character";
        for (const CommandForms& c : commands_) {
            if (c.who != who) {
                continue;
            }
            items.push_back({{"label", c.tag},
                             {"kind", 3},
                             {"detail", c.forms},
                             {"documentation", fmt::format("{} command{}: {} takes {}", c.who,
                                                           c.test ? " (a test: ends with '{')" : "",
                                                           c.tag, c.forms)}});
        }
    }
    return {{"isIncomplete", false}, {"items", items}};
}

// Finds the word around the cursor by walking left and then right. In "GAME:SLEEP(2)" with the
// cursor at 7, `from` stops at 5 behind the colon and `to` at 10 before the parenthesis, which
// gives SLEEP. A cursor just behind the word finds it too.
Json Server::hover(const std::string& uri, std::size_t line, std::size_t character) const {
    const auto doc = documents_.find(uri);
    if (doc == documents_.end() || line >= doc->second.size()) {
        return nullptr;
    }
    const std::string& text = doc->second[line];
    const auto isTagChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::size_t from = std::min(character, text.size());
    while (from > 0 && isTagChar(text[from - 1])) {
        --from;
    }
    std::size_t to = from;
    while (to < text.size() && isTagChar(text[to])) {
        ++to;
    }
    const std::string word = text.substr(from, to - from);
    std::string value;
    // Several kinds of actor can share a tag, so the search goes on after a match and sets the
    // entries apart with a blank line.
    for (const CommandForms& c : commands_) {
        if (c.tag == word) {
            value += fmt::format("{}`{}` ({}{}): takes {}", value.empty() ? "" : "\n\n", c.tag,
                                 c.who, c.test ? ", a test" : "", c.forms);
        }
    }
    if (value.empty()) {
        return nullptr;
    }
    return {{"contents", {{"kind", "markdown"}, {"value", value}}},
            {"range", range(line, from, line, to)}};
}

// Follows the two jumps of GAME lines, to another script and to a line of this one. Anything else,
// or a jump whose argument has the wrong type, gives null, meaning no target.
Json Server::definition(const std::string& uri, std::size_t line) const {
    const auto doc = documents_.find(uri);
    if (doc == documents_.end() || line >= doc->second.size()) {
        return nullptr;
    }
    const script::ScannedLine s = script::scanCommandLine(doc->second[line]);
    if (s.actorTag != N::ACTORTAG_GAME || s.args.empty()) {
        return nullptr;
    }
    if (s.commandTag == N::COMMANDTAG_JUMPTO_SCRIPT_FILE && script::isText(s.args[0])) {
        // The argument is taken as a path below CommandScripts/, and the target is the very start
        // of that file.
        return {{"uri", "file://" + scripts() + script::asText(s.args[0])},
                {"range", range(0, 0, 0, 0)}};
    }
    if (s.commandTag == N::COMMANDTAG_JUMP_CMDLINE && script::isInteger(s.args[0])) {
        // The runner reads on two lines past the number: line n + 2, counted from 1.
        const auto target = static_cast<std::size_t>(std::max(0, script::asInteger(s.args[0]) + 1));
        return {{"uri", uri}, {"range", range(target, 0, target, 0)}};
    }
    return nullptr;
}

// The list is flat: a section inside another one is listed beside it, and only their ranges show
// the nesting.
Json Server::symbols(const std::string& uri) const {
    Json list = Json::array();
    const auto doc = documents_.find(uri);
    if (doc == documents_.end()) {
        return list;
    }
    const std::vector<std::string>& lines = doc->second;
    // Keyed by the line of the test and holding the line that closes it, both counted from 1, with
    // 0 for a section that is never closed.
    const std::map<std::size_t, std::size_t> ends = script::sectionEnds(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const script::ScannedLine s = script::scanCommandLine(lines[i]);
        std::string name;
        int kind = 0;
        std::size_t last = i;
        if (s.conditionals > 0) {
            name = std::string(script::trimWhiteSpace(lines[i]));
            kind = 3;  // a namespace: the section the test opens
            const auto end = ends.find(i + 1);
            last = end == ends.end() || end->second == 0 ? lines.size() - 1 : end->second - 1;
        } else if (s.sends && s.commandTag == N::COMMANDTAG_CHOICE) {
            name = "CHOICE";
            // Starts at 1 because the first argument is the panel. Two answers read "CHOICE: Yes |
            // No", and an argument that is not text shows as "?".
            for (std::size_t a = 1; a < s.args.size(); ++a) {
                name += fmt::format("{} {}", a == 1 ? ":" : " |",
                                    script::isText(s.args[a]) ? script::asText(s.args[a]) : "?");
            }
            kind = 24;  // an event
        } else {
            continue;
        }
        list.push_back({{"name", name},
                        {"kind", kind},
                        {"range", range(i, 0, last, lines[last].size())},
                        {"selectionRange", range(i, 0, i, lines[i].size())}});
    }
    return list;
}

// Counts for each line how many sections hold it, then puts a lens on the first line and on the
// choices and tests that no section holds.
Json Server::lenses(const std::string& uri) const {
    Json list = Json::array();
    const auto doc = documents_.find(uri);
    if (doc == documents_.end()) {
        return list;
    }
    const std::vector<std::string>& lines = doc->second;
    // Indexed by lines counted from 1, hence the extra room beyond the number of lines.
    std::vector<int> depth(lines.size() + 2, 0);
    for (const auto& [test, end] : script::sectionEnds(lines)) {
        for (std::size_t l = test + 1; l <= (end == 0 ? lines.size() : end); ++l) {
            ++depth[l];
        }
    }
    const std::string file = relative(uri);
    // On the first line and each choice and test the story passes whatever was answered:
    // a warp can start there.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const script::ScannedLine s = script::scanCommandLine(lines[i]);
        const bool turn = s.conditionals > 0 || (s.sends && s.commandTag == N::COMMANDTAG_CHOICE);
        // The first line always passes, as no section can begin before it.
        if (depth[i + 1] != 0 || (i != 0 && !turn)) {
            continue;
        }
        // The range counts from 0, but the command's line argument counts from 1.
        list.push_back({{"range", range(i, 0, i, lines[i].size())},
                        {"command",
                         {{"title", "play from here"},
                          {"command", "kelvane-story.playFromHere"},
                          {"arguments", {file, i + 1}}}}});
    }
    return list;
}

bool Server::handle(const Json& message) {
    const std::string method = message.value("method", "");
    // Notifications carry no id. It stays null for them, which tells them from requests at the end
    // of the chain.
    const Json id = message.contains("id") ? message["id"] : Json();
    const Json params = message.value("params", Json::object());
    const auto position = [&](const char* what) -> std::size_t {
        return params.contains("position") ? params["position"].value(what, 0) : 0;
    };
    const std::string uri =
        params.contains("textDocument") ? params["textDocument"].value("uri", "") : "";
    if (method == "initialize") {
        // A sync kind of 1 asks the client for the whole text at every change; "didChange" below
        // depends on it.
        reply(id, {{"capabilities",
                    {{"textDocumentSync", 1},
                     {"completionProvider", {{"triggerCharacters", {":"}}}},
                     {"hoverProvider", true},
                     {"definitionProvider", true},
                     {"documentSymbolProvider", true},
                     {"codeLensProvider", {{"resolveProvider", false}}}}},
                   {"serverInfo", {{"name", "kelvane-story"}}}});
    } else if (method == "textDocument/didOpen") {
        // Stored first, because the diagnostics are made from the stored lines.
        documents_[uri] = splitLines(params["textDocument"].value("text", ""));
        publishDiagnostics(uri);
    } else if (method == "textDocument/didChange") {
        const Json changes = params.value("contentChanges", Json::array());
        if (!changes.empty()) {
            // Each change holds the full text, so the last one alone is the current state.
            documents_[uri] = splitLines(changes.back().value("text", ""));
        }
        publishDiagnostics(uri);
    } else if (method == "textDocument/didClose") {
        // The empty list takes the closed document's marks out of the editor.
        documents_.erase(uri);
        writeMessage(out_, {{"jsonrpc", "2.0"},
                            {"method", "textDocument/publishDiagnostics"},
                            {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
    } else if (method == "textDocument/completion") {
        reply(id, completion(uri, position("line"), position("character")));
    } else if (method == "textDocument/hover") {
        reply(id, hover(uri, position("line"), position("character")));
    } else if (method == "textDocument/definition") {
        reply(id, definition(uri, position("line")));
    } else if (method == "textDocument/documentSymbol") {
        reply(id, symbols(uri));
    } else if (method == "textDocument/codeLens") {
        reply(id, lenses(uri));
    } else if (method == "shutdown") {
        // Only noted here: the server goes on reading until "exit" arrives.
        shutdown_ = true;
        reply(id, nullptr);
    } else if (method == "exit") {
        return false;
    } else if (!id.is_null()) {
        // An unknown request gets an error so that the client does not wait for its answer.
        // Unknown notifications have no id and are passed over in silence.
        writeMessage(out_, {{"jsonrpc", "2.0"},
                            {"id", id},
                            {"error", {{"code", -32601}, {"message", "no method " + method}}}});
    }
    return true;
}

}  // namespace

// Handles one message at a time, so replies leave in the order of the requests. Both ways out
// destroy the server and with it the scratch folder.
int serveLanguage(const LspOptions& options, std::istream& in, std::ostream& out) {
    Server server(options, out);
    while (std::optional<Json> message = readMessage(in)) {
        // The id is null because none could be read. The faulty body has been consumed whole, so
        // reading goes on at the next header. Valid JSON that is not an object, such as an array,
        // is refused the same way.
        if (message->is_discarded() || !message->is_object()) {
            writeMessage(out, {{"jsonrpc", "2.0"},
                               {"id", nullptr},
                               {"error", {{"code", -32700}, {"message", "not JSON"}}}});
            continue;
        }
        if (!server.handle(*message)) {
            return server.exitCode();
        }
    }
    // The input ended without an "exit", which counts as a failure even after a "shutdown".
    return 1;
}

}  // namespace story
