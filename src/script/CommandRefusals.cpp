// The explaining texts of refused script lines.
#include "script/CommandRefusals.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

namespace script {

namespace {

bool sameLettersAnyCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// A value as the author wrote it, short enough for one log line.
std::string shown(const ScriptValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        constexpr std::size_t most = 32;
        return "\"" + (text->size() > most ? text->substr(0, most) + "..." : *text) + "\"";
    }
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*integer);
    }
    std::string number = std::to_string(std::get<float>(value));
    // "1.500000" reads as "1.5".
    while (number.size() > 1 && number.back() == '0') {
        number.pop_back();
    }
    if (number.back() == '.') {
        number += '0';
    }
    return number;
}

const char* kindWithArticle(ArgKind kind) {
    switch (kind) {
        case ArgKind::Text:
            return "a text";
        case ArgKind::Integer:
            return "an integer";
        case ArgKind::Number:
            return "a number";
        case ArgKind::Any:
            break;
    }
    return "anything";
}

std::string valueWithArticle(const ScriptValue& value) {
    return std::string(isInteger(value) ? "an " : "a ") + kindName(value);
}

// How far a list is from fitting a form: how many leading arguments fit (more is nearer),
// then how many arguments too many or too few (fewer is nearer).
struct Nearness {
    std::size_t fitting = 0;
    std::size_t countOff = 0;

    bool nearerThan(const Nearness& other) const {
        return fitting != other.fitting ? fitting > other.fitting : countOff < other.countOff;
    }
};

Nearness nearness(const ArgForm& form, const ScriptArgs& args) {
    Nearness n;
    const std::size_t both = std::min(form.kinds.size(), args.size());
    while (n.fitting < both && argMatches(form.kinds[n.fitting], args[n.fitting])) {
        ++n.fitting;
    }
    if (args.size() < form.kinds.size()) {
        n.countOff = form.kinds.size() - args.size();
    } else if (!form.anyMore) {
        n.countOff = args.size() - form.kinds.size();
    }
    return n;
}

// What of the list does not fit this form, the first fault only.
std::string misfit(const ArgForm& form, const ScriptArgs& args) {
    const std::size_t both = std::min(form.kinds.size(), args.size());
    for (std::size_t i = 0; i < both; ++i) {
        if (!argMatches(form.kinds[i], args[i])) {
            return "argument " + std::to_string(i + 1) + ", " + shown(args[i]) + ", is " +
                   valueWithArticle(args[i]) + " where " + kindWithArticle(form.kinds[i]) + " goes";
        }
    }
    if (args.size() < form.kinds.size()) {
        const std::size_t missing = args.size();
        return "argument " + std::to_string(missing + 1) + ", " +
               kindWithArticle(form.kinds[missing]) + ", is missing";
    }
    const std::size_t most = form.kinds.size();
    return std::to_string(args.size()) + " arguments where " + std::to_string(most) +
           (most == 1 ? " goes" : " go") + ": from " + shown(args[most]) + " on, one too many";
}

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::optional<std::string> nearestName(std::string_view written,
                                       std::span<const std::string> names) {
    if (written.empty()) {
        return std::nullopt;
    }
    for (const std::string& name : names) {
        if (name != written && sameLettersAnyCase(name, written)) {
            return name;
        }
    }
    // Tags are upper case: "Sayz" is measured as "SAYZ". One edit for short names, up to
    // three for long ones; a tie between two names suggests neither.
    const std::string asTag = upper(written);
    const std::size_t allowed = std::clamp<std::size_t>(written.size() / 4, 1, 3);
    std::size_t best = std::numeric_limits<std::size_t>::max();
    std::optional<std::string> found;
    bool tie = false;
    for (const std::string& name : names) {
        if (name == written) {
            continue;
        }
        const std::size_t d = std::min(editDistance(name, written), editDistance(name, asTag));
        if (d < best) {
            best = d;
            found = name;
            tie = false;
        } else if (d == best && found != name) {
            tie = true;
        }
    }
    return best <= allowed && !tie ? found : std::nullopt;
}

std::string didYouMean(std::string_view written, std::span<const std::string> names) {
    const std::optional<std::string> near = nearestName(written, names);
    return near ? " — did you mean " + *near + "?" : std::string();
}

std::string formsText(const CommandSignature& signature) {
    std::string text;
    for (const ArgForm& form : signature.forms) {
        if (!text.empty()) {
            text += " or ";
        }
        text += describeForm(form);
    }
    return text;
}

std::string givenKinds(const ScriptArgs& args) {
    std::string given = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            given += ", ";
        }
        given += kindName(args[i]);
    }
    return given + ")";
}

std::string argumentsRefusal(const CommandSignature& signature, const ScriptArgs& args) {
    std::string text =
        std::string(signature.tag) + " takes " + formsText(signature) + ", not " + givenKinds(args);
    if (signature.forms.empty()) {
        return text;
    }
    const ArgForm* nearest = &signature.forms.front();
    Nearness best = nearness(*nearest, args);
    for (const ArgForm& form : signature.forms) {
        if (const Nearness n = nearness(form, args); n.nearerThan(best)) {
            best = n;
            nearest = &form;
        }
    }
    text += ": ";
    if (signature.forms.size() > 1) {
        text += "against the nearest, " + describeForm(*nearest) + ", ";
    }
    return text + misfit(*nearest, args);
}

std::string unknownCommandRefusal(std::string_view actorTag,
                                  std::span<const CommandSignature> commands,
                                  std::string_view command) {
    std::vector<std::string> tags;
    tags.reserve(commands.size());
    for (const CommandSignature& signature : commands) {
        tags.emplace_back(signature.tag);
    }
    const std::string hint = didYouMean(command, tags);
    return std::string(actorTag) + " does not know the command " + std::string(command) +
           (hint.empty() ? " (`kelvane-story commands` lists what it knows)" : hint);
}

std::string unknownActorRefusal(std::string_view tag, std::span<const std::string> actorTags) {
    return "no actor bears the tag \"" + std::string(tag) + "\"" + didYouMean(tag, actorTags);
}

std::string actorTagArgumentRefusal(std::string_view command, std::string_view tag,
                                    std::span<const std::string> actorTags, TagRole role) {
    const char* wants = role == TagRole::Panel        ? " takes first the tag of a conversation"
                        : role == TagRole::ActorOrAll ? " takes an actor tag or ALL"
                                                      : " takes an actor tag";
    return std::string(command) + wants + "; \"" + std::string(tag) + "\" names none" +
           didYouMean(tag, actorTags);
}

}  // namespace script
