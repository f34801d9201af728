// Writing and reading the XML of game records.
#include "save/GameSaveXml.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "engine/core/Numbers.h"
#include "save/SaveTime.h"
#include "script/Utf8.h"

namespace save {

namespace {

using game::AudioChannelInfo;
using game::AudioClipInfo;
using game::ChatPanelSavedInfo;
using game::GameSave;
using game::GameSaveDisplayInfo;
using game::KeyValuePair;

// Deeper than any record nests: GameSave/dialog/item/Value/ownerAndMessage/item/Key.
constexpr int maxDepth = 10;

// The first field that does not read ends the whole read: thrown from deep in the reader and
// the writer, it never leaves this file, where the two entry points turn it into a Result.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- writing ----

// A text holding characters XML cannot carry (a pasted vertical tab, U+FFFF) is written
// with each of them as _xHHHH_, its code in four hex digits, and the element marked
// escaped="true"; an underscore that would read as the start of such a code is written
// _x005F_. Any XML reader takes the element; this one turns the text back. Every other text
// is written as it is, so records without such characters come out as they always did.
constexpr const char* escapedMark = "escaped";

// An escape is exactly seven characters, as in _x000B_: underscore, x, four hex digits of either
// case, underscore. The length is tested first, so the indexes below stay inside the text.
bool startsAnEscape(std::string_view text, std::size_t at) {
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') {
        return false;
    }
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        // The cast is needed because isxdigit is undefined for negative values, which bytes above
        // 127 have where char is signed.
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

// Walks by code point, not by byte, so a character of several bytes is judged and copied whole.
// Use it only together with the escaped mark, without which the reader takes the codes as plain
// text.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size();) {
        const script::CodePoint c = script::decodeAt(text, at);
        if (!script::xmlCarries(c.value) || startsAnEscape(text, at)) {
            // Only the underscore of a lookalike is coded and the walk goes on right after it: the
            // literal text _x000B_ becomes _x005F_x000B_. Reading turns the first seven characters
            // back into an underscore and copies x000B_ as it stands.
            out += fmt::format("_x{:04X}_", static_cast<std::uint32_t>(c.value));
        } else {
            out.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    return out;
}

// The inverse of escaped, for marked elements only. Other bytes are copied one by one, which
// leaves UTF-8 intact because an underscore byte does not occur inside a longer character.
std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (startsAnEscape(text, at)) {
            // startsAnEscape has already found four hex digits, so stoul can neither throw nor go
            // beyond FFFF here.
            const auto code =
                static_cast<char32_t>(std::stoul(std::string(text.substr(at + 2, 4)), nullptr, 16));
            // A half of a surrogate pair is no character: a hand-made save gets U+FFFD.
            script::appendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? char32_t{0xFFFD} : code);
            at += 7;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// The other scalar writers end here, so escaping is decided in one place. An empty text gives an
// element without content, which reads back as an empty string and not as an absent value.
void text(pugi::xml_node parent, const char* name, std::string_view value) {
    pugi::xml_node node = parent.append_child(name);
    // The mark is set only when a character needs it. A text that merely looks like an escape
    // stays unmarked and untouched, and textOf then does not decode it.
    if (script::firstCharacterXmlCannotCarry(value)) {
        node.append_attribute(escapedMark) = "true";
        node.append_child(pugi::node_pcdata).set_value(escaped(value).c_str());
    } else if (!value.empty()) {
        // The view need not end in a zero byte, as set_value requires, hence the copy into a
        // string.
        node.append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
    }
}

// No value writes no element, which keeps it apart from an empty text; textField reads the
// difference back.
void optionalText(pugi::xml_node parent, const char* name, const std::optional<std::string>& v) {
    if (v) {
        text(parent, name, *v);
    }
}

// Widening to 64 bits lets one function serve all integer fields, and makes a byte print as a
// number: a flag of 65 is written as 65, not as the letter A.
void integer(pugi::xml_node parent, const char* name, std::int64_t value) {
    text(parent, name, std::to_string(value));
}

void boolean(pugi::xml_node parent, const char* name, bool value) {
    text(parent, name, value ? "true" : "false");
}

// The three special values use the XML Schema spellings that readFloat compares against exactly,
// so both functions have to change together.
std::string floatText(float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    return engine::formatFloat(value);
}

void number(pugi::xml_node parent, const char* name, float value) {
    text(parent, name, floatText(value));
}

// An absent list writes nothing and an empty one writes an empty element, so listField can tell
// them apart. Each item gets its own element, which writeItem fills.
template <typename T, typename WriteItem>
void list(pugi::xml_node parent, const char* name, const std::optional<std::vector<T>>& items,
          const char* itemName, WriteItem writeItem) {
    if (!items) {
        return;
    }
    pugi::xml_node node = parent.append_child(name);
    for (const T& item : *items) {
        writeItem(node.append_child(itemName), item);
    }
}

// The reader looks fields up by name, so their order here does not matter to it, but a renamed
// element would be passed over without an error and leave the default.
void writeInfo(pugi::xml_node node, const GameSaveDisplayInfo& info) {
    text(node, "timeStamp", formatIso8601(info.timeStamp));
    optionalText(node, "path", info.path);
    pugi::xml_node pos = node.append_child("pos");
    number(pos, "x", info.pos.x);
    number(pos, "y", info.pos.y);
    integer(node, "playtime_minutes", info.playtime_minutes);
    integer(node, "currChapter", info.currChapter);
    boolean(node, "autosave", info.autosave);
}

// Only what is needed to find the clip again is written; the loaded clip itself is not part of the
// file.
void writeClip(pugi::xml_node node, const AudioClipInfo& clip) {
    optionalText(node, "nameTag", clip.nameTag);
    optionalText(node, "path", clip.path);
    boolean(node, "isFromStreamingAssets", clip.isFromStreamingAssets);
}

void writeChannel(pugi::xml_node node, const AudioChannelInfo& c) {
    integer(node, "channelType", c.channelType);
    optionalText(node, "audioMixerGroup", c.audioMixerGroup);
    optionalText(node, "presentAudioClipTag", c.presentAudioClipTag);
    optionalText(node, "cmdNameTag", c.cmdNameTag);
    number(node, "pitch", c.pitch);
    number(node, "vol", c.vol);
    number(node, "currTime", c.currTime);
    boolean(node, "pitchIsMixerBased", c.pitchIsMixerBased);
    boolean(node, "loop", c.loop);
    boolean(node, "isPlaying", c.isPlaying);
    boolean(node, "isPaused", c.isPaused);
}

void writePanel(pugi::xml_node node, const ChatPanelSavedInfo& panel) {
    list(node, "ownerAndMessage", panel.ownerAndMessage, "KeyValuePairOfStringString",
         [](pugi::xml_node item, const KeyValuePair<std::string, std::string>& pair) {
             text(item, "Key", pair.Key);
             text(item, "Value", pair.Value);
         });
    // As with the other lists, bars that are present but empty still write their element, so they
    // come back as an empty list rather than none.
    if (panel.charCoverBars_activeBars) {
        pugi::xml_node bars = node.append_child("charCoverBars_activeBars");
        for (const bool bar : *panel.charCoverBars_activeBars) {
            text(bars, "boolean", bar ? "true" : "false");
        }
    }
    integer(node, "unreadMsgCount", panel.unreadMsgCount);
}

// Has to be kept in step with readRecord: a field written here and not read there is lost on
// loading without a message, as the reader ignores elements it does not know.
void writeRecord(pugi::xml_node root, const GameSave& save) {
    writeInfo(root.append_child("info"), save.info);
    list(root, "loadedAudio", save.loadedAudio, "AudioClipInfo", writeClip);
    list(root, "audioChannelsStatus", save.audioChannelsStatus, "AudioChannelInfo", writeChannel);
    list(root, "flags", save.flags, "KeyValuePairOfStringByte",
         [](pugi::xml_node item, const KeyValuePair<std::string, std::uint8_t>& flag) {
             text(item, "Key", flag.Key);
             integer(item, "Value", flag.Value);
         });
    list(root, "dialog", save.dialog, "KeyValuePairOfStringChatPanelSavedInfo",
         [](pugi::xml_node item, const KeyValuePair<std::string, ChatPanelSavedInfo>& panel) {
             text(item, "Key", panel.Key);
             writePanel(item.append_child("Value"), panel.Value);
         });
    list(root, "cmdScriptPositions", save.cmdScriptPositions, "cmdScriptPosition",
         [](pugi::xml_node item, const script::cmdScriptPosition& p) {
             text(item, "cmdScriptPath", p.cmdScriptPath);
             integer(item, "presentLine", p.presentLine);
             integer(item, "lineBeforePresent", p.lineBeforePresent);
         });
    pugi::xml_node state = root.append_child("cmdScriptInterpreterState");
    integer(state, "counter_InterpretedCommands",
            save.cmdScriptInterpreterState.counter_InterpretedCommands);
    integer(state, "curlyBracketsPairCounter",
            save.cmdScriptInterpreterState.curlyBracketsPairCounter);
    boolean(state, "jumpBracketedSection", save.cmdScriptInterpreterState.jumpBracketedSection);
    optionalText(root, "sendTextBarText", save.sendTextBarText);
    optionalText(root, "currentlyOpenChatPanelTag", save.currentlyOpenChatPanelTag);
    integer(root, "currentResultPlayerChoice", save.currentResultPlayerChoice);
    // Written only when set, so a record without them is written as it always was.
    if (save.resumesPastDelivered) {
        boolean(root, "resumesPastDelivered", true);
    }
    if (save.installerArmed) {
        boolean(root, "installerArmed", true);
    }
    if (save.openingCinematicPast) {
        boolean(root, "openingCinematicPast", true);
    }
}

// ---- reading ----

std::string where(pugi::xml_node node) {
    std::string path;
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        // Inserted in place: GCC 12 at -O3 warns falsely on a literal plus a temporary.
        path.insert(0, n.name());
        path.insert(0, 1, '/');
    }
    return path;
}

// The text of an element that holds no elements.
std::string textOf(pugi::xml_node node) {
    // Without this test, an element with nested ones would read as an empty or partial text, and
    // the damage would pass unnoticed.
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) {
            throw FormatError(where(node) + " holds elements where a value belongs");
        }
    }
    // A null node gives an empty string here, as pugixml returns empty values for it; callers that
    // need the element must test for it first, as requiredText does.
    return node.attribute(escapedMark).as_bool() ? unescaped(node.child_value())
                                                 : std::string(node.child_value());
}

// Returns a view into its argument, so the string must outlive it. Callers keep the text in a
// named variable first; a temporary passed here would leave the view dangling. A text of blanks
// alone gives an empty view.
std::string_view trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return {};
    }
    const std::size_t e = s.find_last_not_of(" \t\r\n");
    return std::string_view(s).substr(b, e - b + 1);
}

// Accepts surrounding blanks and one leading plus, so a padded +7 reads as 7. Everything else has
// to be a whole number within the limits; the error quotes the text as it was in the file, before
// trimming.
std::int64_t readInteger(pugi::xml_node node, std::int64_t low, std::int64_t high) {
    const std::string value = textOf(node);
    std::string_view t = trimmed(value);
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
    }
    const std::optional<std::int64_t> parsed = engine::parseInt64(t);
    if (!parsed || *parsed < low || *parsed > high) {
        throw FormatError(where(node) + " holds \"" + value + "\", not a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high));
    }
    return *parsed;
}

// Infinity and NaN are accepted in their exact spellings, because the writer can produce them;
// keepSaveNumbersInRange replaces them afterwards where it checks the field.
float readFloat(pugi::xml_node node) {
    const std::string value = textOf(node);
    const std::string_view t = trimmed(value);
    if (t == "INF") {
        return std::numeric_limits<float>::infinity();
    }
    if (t == "-INF") {
        return -std::numeric_limits<float>::infinity();
    }
    if (t == "NaN") {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const std::optional<float> parsed = engine::parseFloat(t);
    // An ordinary number that comes out as infinite is refused, so only the spellings above can
    // give one.
    if (!parsed || !std::isfinite(*parsed)) {
        throw FormatError(where(node) + " holds \"" + value + "\", not a number");
    }
    return *parsed;
}

// Takes the words the writer uses and the digits 1 and 0, in lower case only. An empty element
// throws rather than counting as false.
bool readBool(pugi::xml_node node) {
    const std::string value = textOf(node);
    const std::string_view t = trimmed(value);
    if (t == "true" || t == "1") {
        return true;
    }
    if (t == "false" || t == "0") {
        return false;
    }
    throw FormatError(where(node) + " holds \"" + value + "\", not true or false");
}

// Reads the field when its element is there; an absent element keeps the default.
template <typename Read>
void field(pugi::xml_node parent, const char* name, Read read) {
    // child returns the first element of that name, so a repeated one is ignored.
    if (pugi::xml_node node = parent.child(name)) {
        read(node);
    }
}

// The limits of the target type are checked before the cast, so a value that does not fit is an
// error and is not cut down: 300 for a byte flag throws instead of becoming 44.
template <typename T>
void intField(pugi::xml_node parent, const char* name, T& out) {
    field(parent, name, [&out](pugi::xml_node n) {
        out = static_cast<T>(
            readInteger(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    });
}

void floatField(pugi::xml_node parent, const char* name, float& out) {
    field(parent, name, [&out](pugi::xml_node n) { out = readFloat(n); });
}

void boolField(pugi::xml_node parent, const char* name, bool& out) {
    field(parent, name, [&out](pugi::xml_node n) { out = readBool(n); });
}

// The text is taken untrimmed, as blanks can be part of what a player typed; an empty element sets
// an empty string, not an absent one.
void textField(pugi::xml_node parent, const char* name, std::optional<std::string>& out) {
    field(parent, name, [&out](pugi::xml_node n) { out = textOf(n); });
}

// For keys and paths without which an item has no meaning. Only the element has to be there; an
// empty text passes.
std::string requiredText(pugi::xml_node parent, const char* name) {
    pugi::xml_node node = parent.child(name);
    if (!node) {
        throw FormatError(where(parent) + " lacks its " + name);
    }
    return textOf(node);
}

template <typename T, typename ReadItem>
void listField(pugi::xml_node parent, const char* name, const char* itemName,
               std::optional<std::vector<T>>& out, ReadItem readItem) {
    // Without the element the target keeps what it held, so a caller who wants none must reset it
    // first, as readPanel does.
    pugi::xml_node node = parent.child(name);
    if (!node) {
        return;
    }
    std::vector<T> items;
    // Only children with the item's name are read; others are skipped without an error.
    for (pugi::xml_node item : node.children(itemName)) {
        items.push_back(readItem(item));
    }
    out = std::move(items);
}

// Each missing field keeps its default, but one that is there and does not read ends the whole
// load. A damaged time stamp is therefore an error, not the default time.
GameSaveDisplayInfo readInfo(pugi::xml_node node) {
    GameSaveDisplayInfo info;
    field(node, "timeStamp", [&info](pugi::xml_node n) {
        const std::string value = textOf(n);
        const auto stamp = parseIso8601(trimmed(value));
        if (!stamp) {
            throw FormatError(where(n) + " holds \"" + value + "\", not a date and time");
        }
        info.timeStamp = *stamp;
    });
    textField(node, "path", info.path);
    field(node, "pos", [&info](pugi::xml_node n) {
        floatField(n, "x", info.pos.x);
        floatField(n, "y", info.pos.y);
    });
    intField(node, "playtime_minutes", info.playtime_minutes);
    intField(node, "currChapter", info.currChapter);
    boolField(node, "autosave", info.autosave);
    return info;
}

AudioClipInfo readClip(pugi::xml_node node) {
    AudioClipInfo clip;
    textField(node, "nameTag", clip.nameTag);
    textField(node, "path", clip.path);
    boolField(node, "isFromStreamingAssets", clip.isFromStreamingAssets);
    return clip;
}

AudioChannelInfo readChannel(pugi::xml_node node) {
    AudioChannelInfo c;
    intField(node, "channelType", c.channelType);
    textField(node, "audioMixerGroup", c.audioMixerGroup);
    textField(node, "presentAudioClipTag", c.presentAudioClipTag);
    textField(node, "cmdNameTag", c.cmdNameTag);
    floatField(node, "pitch", c.pitch);
    floatField(node, "vol", c.vol);
    floatField(node, "currTime", c.currTime);
    boolField(node, "pitchIsMixerBased", c.pitchIsMixerBased);
    boolField(node, "loop", c.loop);
    boolField(node, "isPlaying", c.isPlaying);
    boolField(node, "isPaused", c.isPaused);
    return c;
}

// Both lists are reset first because listField leaves its target alone when the element is
// missing; whatever a new panel starts with would otherwise pass for saved content.
ChatPanelSavedInfo readPanel(pugi::xml_node node) {
    // A record read from a file starts without lists, as every record read does.
    ChatPanelSavedInfo panel;
    panel.ownerAndMessage.reset();
    panel.charCoverBars_activeBars.reset();
    listField(node, "ownerAndMessage", "KeyValuePairOfStringString", panel.ownerAndMessage,
              [](pugi::xml_node item) {
                  // The key is required, while a missing value reads as an empty text through the
                  // null node.
                  return KeyValuePair<std::string, std::string>{requiredText(item, "Key"),
                                                                textOf(item.child("Value"))};
              });
    listField(node, "charCoverBars_activeBars", "boolean", panel.charCoverBars_activeBars,
              [](pugi::xml_node item) { return readBool(item); });
    intField(node, "unreadMsgCount", panel.unreadMsgCount);
    return panel;
}

// Starts from a default record and overwrites what the document holds, so an absent element is no
// error. Any FormatError from below passes through, and no partly read record reaches the caller.
GameSave readRecord(pugi::xml_node root) {
    GameSave save;
    field(root, "info", [&save](pugi::xml_node n) { save.info = readInfo(n); });
    listField(root, "loadedAudio", "AudioClipInfo", save.loadedAudio, readClip);
    listField(root, "audioChannelsStatus", "AudioChannelInfo", save.audioChannelsStatus,
              readChannel);
    listField(root, "flags", "KeyValuePairOfStringByte", save.flags, [](pugi::xml_node item) {
        // The zero stands when the item has no Value element, so a flag without a value is kept as
        // 0.
        KeyValuePair<std::string, std::uint8_t> flag{requiredText(item, "Key"), 0};
        intField(item, "Value", flag.Value);
        return flag;
    });
    listField(
        root, "dialog", "KeyValuePairOfStringChatPanelSavedInfo", save.dialog,
        [](pugi::xml_node item) {
            // An item without a Value keeps a default panel; readPanel, with its resets, runs only
            // when the element is there.
            KeyValuePair<std::string, ChatPanelSavedInfo> panel{requiredText(item, "Key"), {}};
            field(item, "Value", [&panel](pugi::xml_node n) { panel.Value = readPanel(n); });
            return panel;
        });
    listField(root, "cmdScriptPositions", "cmdScriptPosition", save.cmdScriptPositions,
              [](pugi::xml_node item) {
                  // Both lines start at 0 and keep it when their elements are missing; the script
                  // path alone is required.
                  script::cmdScriptPosition p{requiredText(item, "cmdScriptPath"), 0, 0};
                  intField(item, "presentLine", p.presentLine);
                  intField(item, "lineBeforePresent", p.lineBeforePresent);
                  return p;
              });
    field(root, "cmdScriptInterpreterState", [&save](pugi::xml_node n) {
        auto& state = save.cmdScriptInterpreterState;
        intField(n, "counter_InterpretedCommands", state.counter_InterpretedCommands);
        intField(n, "curlyBracketsPairCounter", state.curlyBracketsPairCounter);
        boolField(n, "jumpBracketedSection", state.jumpBracketedSection);
    });
    textField(root, "sendTextBarText", save.sendTextBarText);
    textField(root, "currentlyOpenChatPanelTag", save.currentlyOpenChatPanelTag);
    intField(root, "currentResultPlayerChoice", save.currentResultPlayerChoice);
    // The writer leaves these three out when they are false, so a missing element is normal here
    // and keeps the default.
    boolField(root, "resumesPastDelivered", save.resumesPastDelivered);
    boolField(root, "installerArmed", save.installerArmed);
    boolField(root, "openingCinematicPast", save.openingCinematicPast);
    return save;
}

// Walks the tree with its own stack instead of recursion, so a deeply nested document cannot
// exhaust the call stack here. The document counts as 0 and GameSave as 1, which puts the deepest
// Key at 7; an element at 11 throws.
void checkDepth(const pugi::xml_document& doc) {
    std::vector<std::pair<pugi::xml_node, int>> stack{{doc, 0}};
    while (!stack.empty()) {
        // Copied by value, since pop_back destroys the entry that a reference would point to.
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > maxDepth) {
            throw FormatError("the document nests deeper than a save does");
        }
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_element) {
                stack.emplace_back(child, depth + 1);
            }
        }
    }
}

}  // namespace

// Builds the whole document in memory and returns its text; nothing touches the disk, so it can
// run on the save writer or serve readBackGameSave alike.
engine::Result<std::string> serializeGameSaveXml(const GameSave& save) {
    try {
        pugi::xml_document doc;
        pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "utf-8";
        pugi::xml_node root = doc.append_child("GameSave");
        root.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
        root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
        writeRecord(root, save);
        std::ostringstream out;
        // The text starts with a UTF-8 byte order mark and is indented by two spaces. The parser
        // drops that indentation between elements again, so it does not end up in the fields.
        doc.save(out, "  ", pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf8);
        return out.str();
    } catch (const FormatError& e) {
        return engine::fail(e.what());
    }
}

// Checks in order that the text is XML, that its root is a GameSave and that it is not nested too
// deeply, and only then reads fields. Each failure comes back as a Result with its reason.
engine::Result<GameSave> parseGameSaveXml(std::string_view text) {
    using engine::fail;
    // The document owns its nodes, and the handles used below are valid only while it lives; the
    // record returned holds its own strings.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(
        text.data(), text.size(),
        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
        pugi::encoding_utf8);
    if (!parsed) {
        return fail(std::string("malformed XML at byte ") + std::to_string(parsed.offset) + ": " +
                    parsed.description());
    }
    // Skips the declaration, which is a node of its own here. Without a root element the name is
    // empty and the test below fails.
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "GameSave") {
        return fail("the document is not a GameSave");
    }
    try {
        // Inside the try block because checkDepth reports by throwing, and ahead of readRecord so
        // that no field is read from a document it refuses.
        checkDepth(doc);
        return readRecord(root);
    } catch (const FormatError& e) {
        return fail(e.what());
    }
}

}  // namespace save
