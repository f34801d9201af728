// Argument forms and value access for script commands.
#include "script/ScriptValues.h"

namespace script {

// Checks a command's arguments against its accepted forms and reads the typed values out of them.
// A caller finds the entry for a tag with findSignature, and argsMatchAny then tries its forms
// through argsMatch and argMatches. The accessors do no checking of their own beyond the
// variant's, so a match has to come first: std::get throws on the wrong kind.
bool isText(const ScriptValue& v) {
    return std::holds_alternative<std::string>(v);
}
bool isInteger(const ScriptValue& v) {
    return std::holds_alternative<std::int32_t>(v);
}
// The reference points into the variant, so it must not outlive the value or a change to it.
const std::string& asText(const ScriptValue& v) {
    return std::get<std::string>(v);
}
std::int32_t asInteger(const ScriptValue& v) {
    return std::get<std::int32_t>(v);
}

// A float holds integers exactly only up to 16777216 in size; 16777217 comes back as 16777216.
float asNumber(const ScriptValue& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return static_cast<float>(*i);
    }
    return std::get<float>(v);
}

const CommandSignature* findSignature(std::span<const CommandSignature> table,
                                      std::string_view tag) {
    for (const CommandSignature& signature : table) {
        if (signature.tag == tag) {
            return &signature;
        }
    }
    return nullptr;
}

bool argMatches(ArgKind kind, const ScriptValue& value) {
    switch (kind) {
        case ArgKind::Text:
            return isText(value);
        case ArgKind::Integer:
            return isInteger(value);
        case ArgKind::Number:
            // With three kinds in the variant, not being text means integer or float.
            return !isText(value);
        case ArgKind::Any:
            return true;
    }
    return false;
}

bool argsMatch(const ArgForm& form, const ScriptArgs& args) {
    // The length test must precede the loop, which indexes args by the form's length. Two kinds
    // accept exactly two arguments, or two and more with anyMore.
    if (args.size() < form.kinds.size() || (!form.anyMore && args.size() > form.kinds.size())) {
        return false;
    }
    for (std::size_t i = 0; i < form.kinds.size(); ++i) {
        if (!argMatches(form.kinds[i], args[i])) {
            return false;
        }
    }
    return true;
}

bool argsMatchAny(std::span<const ArgForm> forms, const ScriptArgs& args) {
    for (const ArgForm& form : forms) {
        if (argsMatch(form, args)) {
            return true;
        }
    }
    // An empty list of forms rejects even an empty argument list; a command without arguments
    // needs a form with no kinds.
    return false;
}

const char* kindName(const ScriptValue& v) {
    if (isText(v)) {
        return "text";
    }
    return isInteger(v) ? "integer" : "float";
}

std::string describeForm(const ArgForm& form) {
    std::string out = "(";
    for (std::size_t i = 0; i < form.kinds.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        switch (form.kinds[i]) {
            case ArgKind::Text:
                out += "text";
                break;
            case ArgKind::Integer:
                out += "integer";
                break;
            case ArgKind::Number:
                out += "number";
                break;
            case ArgKind::Any:
                out += "any";
                break;
        }
    }
    if (form.anyMore) {
        out += form.kinds.empty() ? "..." : ", ...";
    }
    return out + ")";
}

}  // namespace script
