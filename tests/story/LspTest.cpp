// The story language server, one JSON-RPC conversation checked message by message:
// initialize, a broken file opened (its diagnostics), completion, hover, go to definition,
// symbols, the "play from here" lenses, shutdown and exit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "tools/story/StoryLsp.h"

namespace {

using Json = nlohmann::json;

const std::string story = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/lsp";
const std::string uri = "file://" + story + "/CommandScripts/MAIN/MainScript01.cMsg";

// Frames one message as the protocol's base layer does: a length header, an empty line, the JSON.
// The length counts the bytes of the dumped text, not its characters, so size() is the right
// measure for UTF-8 too.
std::string framed(const Json& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Cuts the server's output back into messages, the reverse of framed(). After each body the search
// goes on from the body's end, so a header-like text inside a message is not taken for the next
// header.
std::vector<Json> answers(const std::string& stream) {
    std::vector<Json> out;
    std::size_t at = 0;
    while ((at = stream.find("Content-Length: ", at)) != std::string::npos) {
        // 16 is the length of "Content-Length: "; stoul reads the digits and stops at the carriage
        // return.
        const std::size_t length = std::stoul(stream.substr(at + 16));
        const std::size_t body = stream.find("\r\n\r\n", at) + 4;
        out.push_back(Json::parse(stream.substr(body, length)));
        at = body + length;
    }
    return out;
}

Json request(int id, const std::string& method, Json params) {
    // nlohmann makes an object of a braced list when every element is a pair that starts with a
    // string.
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// Parameters for a place in the open file. Both numbers count from 0, so at(6, 8) is just behind
// "VELKO:SA" on the seventh line and at(6, 2) is inside the actor's tag.
Json at(int line, int character) {
    return {{"textDocument", {{"uri", uri}}},
            {"position", {{"line", line}, {"character", character}}}};
}

TEST(StoryLsp, AConversationWithAnEditor) {
    // The file as typed: a misspelt tag on line 1, a command being written on line 7.
    const std::string typed =
        "GAME:CHANGECHATPANEL(\"Velko\");\n"
        "PLAYER:CHOICE(\"VELKO\", \"Stay\", \"Go\");\n"
        "PLAYER:CHOICE_IFRESULT(1){\n"
        "    GAME:JUMPTO_SCRIPT_FILE(\"MAIN/Target.cMsg\");\n"
        "}\n"
        "GAME:GAMEOVER(\"over\");\n"
        "VELKO:SA\n";
    std::string in;
    // The messages without an id are notifications and get no response. The whole conversation is
    // queued before the server starts, so it reads one finished stream.
    for (const Json& m :
         {request(1, "initialize", Json::object()),
          Json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}},
          Json{{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params",
                {{"textDocument",
                  {{"uri", uri}, {"languageId", "cmsg"}, {"version", 1}, {"text", typed}}}}}},
          request(2, "textDocument/completion", at(6, 8)),
          request(3, "textDocument/completion", at(6, 2)),
          request(4, "textDocument/hover", at(1, 10)),
          request(5, "textDocument/definition", at(3, 12)),
          request(6, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}),
          request(7, "textDocument/codeLens", {{"textDocument", {{"uri", uri}}}}),
          request(8, "textDocument/formatting", {{"textDocument", {{"uri", uri}}}}),
          request(9, "shutdown", nullptr), Json{{"jsonrpc", "2.0"}, {"method", "exit"}}}) {
        in += framed(m);
    }
    std::istringstream input(in);
    std::ostringstream output;
    // In the protocol an exit that follows a shutdown is the orderly end, hence code 0.
    EXPECT_EQ(story::serveLanguage(
                  {story, std::string(KELVANE_RESOURCES_DIR) + "/Scenes/Scene_01_Smartphone.xml"},
                  input, output),
              0);
    const std::vector<Json> got = answers(output.str());
    // Nine requests give nine responses and the opened file one notification. That one comes
    // second, so from 2 on request n is answered in got[n]. The assertion stops the test before a
    // shorter list is indexed.
    ASSERT_EQ(got.size(), 10u) << output.str();

    EXPECT_EQ(got[0]["id"], 1);
    // 1 is full synchronisation: the client sends the whole text at each change.
    EXPECT_EQ(got[0]["result"]["capabilities"]["textDocumentSync"], 1);
    EXPECT_TRUE(got[0]["result"]["capabilities"]["definitionProvider"]);

    EXPECT_EQ(got[1]["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(got[1]["params"]["uri"], uri);
    const Json& diagnostics = got[1]["params"]["diagnostics"];
    // The misspelt tag is the one finding; the unfinished VELKO:SA on the last line brings no
    // diagnostic.
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump(2);
    EXPECT_EQ(diagnostics[0]["severity"], 1);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 0);
    EXPECT_EQ(
        diagnostics[0]["message"],
        "GAME:CHANGECHATPANEL takes an actor tag; \"Velko\" names none — did you mean VELKO?");

    // After "VELKO:" the commands with their forms; before the colon the actors.
    const auto labels = [](const Json& answer) {
        std::map<std::string, std::string> out;
        for (const Json& item : answer["result"]["items"]) {
            out[item["label"]] = item.value("detail", "");
        }
        return out;
    };
    EXPECT_EQ(got[2]["id"], 2);
    EXPECT_EQ(labels(got[2]).at("SAYS"),
              "(text) or (text, number) or (text, text) or (text, text, number)");
    EXPECT_TRUE(labels(got[3]).contains("VELKO"));
    EXPECT_FALSE(labels(got[3]).contains("SAYS"));

    EXPECT_EQ(got[4]["result"]["contents"]["value"],
              "`CHOICE` (PLAYER): takes (text, text, text, ...)");

    EXPECT_EQ(got[5]["result"]["uri"], "file://" + story + "/CommandScripts/MAIN/Target.cMsg");
    EXPECT_EQ(got[5]["result"]["range"]["start"]["line"], 0);

    const Json& symbols = got[6]["result"];
    // The choice and its test become symbols; the panel change, the jump and the GAMEOVER do not.
    ASSERT_EQ(symbols.size(), 2u) << symbols.dump(2);
    EXPECT_EQ(symbols[0]["name"], "CHOICE: Stay | Go");
    EXPECT_EQ(symbols[1]["name"], "PLAYER:CHOICE_IFRESULT(1){");
    EXPECT_EQ(symbols[1]["range"]["end"]["line"], 4) << "the section ends at its '}'";

    // Lenses where a warp may start: the first line, the choice and the test; none inside
    // the section.
    std::vector<Json> lensArguments;
    for (const Json& lens : got[7]["result"]) {
        EXPECT_EQ(lens["command"]["command"], "kelvane-story.playFromHere");
        lensArguments.push_back(lens["command"]["arguments"]);
    }
    EXPECT_EQ(lensArguments, (std::vector<Json>{{"MAIN/MainScript01.cMsg", 1},
                                                {"MAIN/MainScript01.cMsg", 2},
                                                {"MAIN/MainScript01.cMsg", 3}}));

    // The JSON-RPC code for an unknown method. The conversation goes on after it, as the shutdown
    // is still answered.
    EXPECT_EQ(got[8]["error"]["code"], -32601) << "a method the server does not offer";
    EXPECT_EQ(got[9]["id"], 9);
    EXPECT_TRUE(got[9]["result"].is_null());
}

}  // namespace
