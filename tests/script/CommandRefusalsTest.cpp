// The texts of refused lines: the forms, the argument that did not fit and why, and the tag
// that was meant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/CommandRefusals.h"

namespace {

using script::ArgForm;
using script::ArgKind;
using script::CommandSignature;
using script::ScriptArgs;

constexpr ArgKind T = ArgKind::Text;
constexpr ArgKind I = ArgKind::Integer;
constexpr ArgKind Num = ArgKind::Number;

TEST(CommandRefusals, NameTheFormsAndTheArgumentThatDidNotFit) {
    // Three forms of different length, so that a refusal has to choose the nearest. The true in
    // CHOICE's form lets its last kind repeat, which the refusal prints as "text, text, text,
    // ...".
    const CommandSignature says{"SAYS", {ArgForm{{T}}, ArgForm{{T, Num}}, ArgForm{{T, T, Num}}}};
    const CommandSignature chapter{"NEWCHAPTER", {ArgForm{{I}}}};
    const CommandSignature choice{"CHOICE", {ArgForm{{T, T, T}, true}}};
    // For "VELKO", "hi", "soon" the forms fit 1, 1 and 2 leading arguments, so the third is the
    // nearest. For "hi", 1, 2 they fit 1, 2 and 1, so (text, number) is, with one argument left
    // over. In "from 2 on" the 2 is the value of the first surplus argument, not its position,
    // just like the 2.5 above.
    const struct {
        const CommandSignature& signature;
        ScriptArgs args;
        const char* expected;
    } cases[] = {
        {chapter,
         {std::string("one")},
         R"(NEWCHAPTER takes (integer), not (text): argument 1, "one", is a text where an integer goes)"},
        {chapter, {}, "NEWCHAPTER takes (integer), not (): argument 1, an integer, is missing"},
        {chapter,
         {1, 2.5f},
         "NEWCHAPTER takes (integer), not (integer, float): 2 arguments where 1 goes: from 2.5 "
         "on, one too many"},
        {choice,
         {std::string("VELKO"), std::string("a")},
         "CHOICE takes (text, text, text, ...), not (text, text): argument 3, a text, is "
         "missing"},
        // The nearest form is the one that fits the most leading arguments.
        {says,
         {std::string("VELKO"), std::string("hi"), std::string("soon")},
         "SAYS takes (text) or (text, number) or (text, text, number), not (text, text, text): "
         "against the nearest, (text, text, number), argument 3, \"soon\", is a text where a "
         "number goes"},
        {says,
         {std::string("hi"), 1, 2},
         "against the nearest, (text, number), 3 arguments where 2 go: from 2 on, one too "
         "many"},
    };
    for (const auto& c : cases) {
        const std::string text = script::argumentsRefusal(c.signature, c.args);
        // Searches for the expected words within the refusal, since the last case gives only its
        // ending.
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

// A difference in case alone still finds the tag, as does one wrong or missing letter: "velco" has
// both another case and a wrong letter. An empty text or a tag that is already right yields no
// suggestion.
TEST(CommandRefusals, SuggestTheTagThatWasMeant) {
    const std::vector<std::string> tags{"GAME", "TAVIK", "MIRRA", "VELKO", "GROUPCHAT01"};
    const struct {
        const char* written;
        const char* meant;  // empty: nothing near enough, or two as near
    } cases[] = {
        {"Tavik", "TAVIK"}, {"TAVIC", "TAVIK"}, {"GROUPCHAT1", "GROUPCHAT01"},
        {"velco", "VELKO"}, {"NOBODY", ""},     {"", ""},
        {"TAVIK", ""},  // the tag itself is no misspelling
    };
    for (const auto& c : cases) {
        EXPECT_EQ(script::nearestName(c.written, tags).value_or(""), c.meant) << c.written;
    }
    // MIRRO is one letter away from both names, so picking either would be a guess.
    EXPECT_EQ(script::nearestName("MIRRO", std::vector<std::string>{"MIRRA", "MIRRE"}),
              std::nullopt)
        << "a tie suggests neither";
    EXPECT_EQ(script::actorTagArgumentRefusal("SET_ONLINE", "Tavik", tags),
              "SET_ONLINE takes an actor tag; \"Tavik\" names none — did you mean TAVIK?");
    // With no tag near enough, the refusal ends without a question.
    EXPECT_EQ(script::unknownActorRefusal("NOBODY", tags), "no actor bears the tag \"NOBODY\"");
    // The signatures have no forms because only the command names matter to this refusal.
    const CommandSignature commands[] = {{"SAYS", {}}, {"TYPING", {}}};
    EXPECT_EQ(script::unknownCommandRefusal("VELKO", commands, "SAY"),
              "VELKO does not know the command SAY — did you mean SAYS?");
}

}  // namespace
