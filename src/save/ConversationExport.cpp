// Conversation exports: the three formats, the file's name and its atomic write.
#include "save/ConversationExport.h"

#include <memory>

#include <fmt/format.h>

#include "engine/core/Files.h"
#include "engine/ui/Text.h"
#include "save/GameSaveFiles.h"
#include "save/SaveWriter.h"
#include "script/CommandScript_cmdNames.h"

namespace save {

namespace {

// A saved entry that starts with this is a picture or a separator, never message text;
// conversationFromSaved strips the prefix, and what is left is the picture's file name.
constexpr std::string_view imagePrefix = "IMAGE@";
// The separators a panel keeps, as its save writes them after the picture prefix.
constexpr std::string_view newSeparatorMark = "#NewMsgSeparator";
constexpr std::string_view oldSeparatorMark = "#OldMsgSeparator";
// What the separators say on screen.
constexpr std::string_view newSeparatorText = "New messages";
constexpr std::string_view oldSeparatorText = "Earlier messages";
// No picture of a story is this large; a bigger file is named, not embedded.
constexpr std::size_t maxEmbeddedBytes = 32 * 1024 * 1024;
// Bytes of a file name before its extension: well inside every file system's limit.
constexpr std::size_t maxNameBytes = 120;

// Control characters have no place in any of the three (a web page refuses most of them):
// every one but the line break and the tab goes.
std::string printable(std::string_view text) {
    // Works byte by byte, so the bytes of a multi-byte UTF-8 character, all 0x80 or above, pass
    // through unchanged. A carriage return is dropped: "a\r\nb" comes out as "a\nb".
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // and be dropped as control characters.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
            continue;
        }
        out += c;
    }
    return out;
}

// Text for both element content and double-quoted attributes such as alt, hence the quotes as well
// as the angle brackets. Each input character is replaced once in a single pass, so the "&" of an
// entity just written is not escaped again: "a<b & c" gives "a&lt;b &amp; c".
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : printable(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Markdown: a backslash before every mark that could start emphasis, code, a link, a
// picture, raw HTML or a table cell, and before what would make a line a heading, a list
// item or a quote; each line break of a message stays a line break.
std::string escapeMarkdown(std::string_view text) {
    // Marks that get a backslash wherever they stand in a line; those that matter only at the
    // start of a line are handled separately below.
    constexpr std::string_view marks = "\\`*_{}[]<>&|~!";
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // True until the first non-blank character of a line has been handled. Skipped blanks leave it
    // true, so "  - x" is still recognised as a list item and becomes "\- x".
    bool lineStart = true;
    const std::string clean = printable(text);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const char c = clean[i];
        if (c == '\n') {
            // A backslash before the line break is Markdown's hard break. An empty line in a
            // message becomes a line holding only a backslash, so it does not end the paragraph.
            out += "\\\n";
            lineStart = true;
            continue;
        }
        if (lineStart) {
            // Leading blanks would make a code block.
            if (c == ' ' || c == '\t') {
                continue;
            }
            // A leading "#" would make a heading, "+" or "-" a list item, and a row of "=" would
            // turn the line above into a heading. In mid-line these are ordinary text and stay
            // bare.
            if (c == '#' || c == '+' || c == '-' || c == '=' || c == '>') {
                out += '\\';
            } else if (c >= '0' && c <= '9') {
                // A number starts an ordered list only when "." or ")" follows it, so the whole
                // run of digits is scanned before deciding. "12. Go" becomes "12\. Go", while
                // "2021 was long" falls through and is copied digit by digit.
                std::size_t end = i;
                while (end < clean.size() && clean[end] >= '0' && clean[end] <= '9') {
                    ++end;
                }
                if (end < clean.size() && (clean[end] == '.' || clean[end] == ')')) {
                    out.append(clean, i, end - i);
                    out += '\\';
                    // The loop's own increment then lands on the "." or ")", which is not among
                    // the marks and is copied right after the backslash.
                    i = end - 1;
                    lineStart = false;
                    continue;
                }
            }
        }
        lineStart = false;
        if (marks.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// Plain text: the lines after a message's first stand under its first, indented.
std::string indentText(std::string_view text, std::size_t indent) {
    // The first line gets no indent, because the caller puts the sender's name in front of it.
    std::string out;
    for (const char c : printable(text)) {
        out += c;
        if (c == '\n') {
            out.append(indent, ' ');
        }
    }
    return out;
}

// Standard base64 with padding: three bytes make a 24-bit number that is read off as four 6-bit
// digits. "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ=="; empty input gives an empty
// string.
std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The exact final length, with a partial group counted as a whole one: 4 bytes give (4 + 2) /
    // 3 * 4 = 8 characters. A picture can be many megabytes, so this spares repeated regrowth.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size rather than i < size - 2, since the unsigned subtraction would wrap
    // around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 2]));
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += digits[n >> 6 & 63];
        out += digits[n & 63];
    }
    // One or two bytes are left. They fill the high end of the 24-bit number and the rest stays
    // zero; one byte yields two digits and "==", two bytes yield three digits and "=".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += rest == 2 ? digits[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Goes by the leading bytes and not by the file's extension, so a misnamed picture still gets the
// right media type. Files shorter than a signature simply do not match.
std::optional<std::string_view> mediaTypeOf(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) {
        return "image/png";
    }
    if (bytes.starts_with("\xFF\xD8\xFF")) {
        return "image/jpeg";
    }
    return std::nullopt;
}

// Meant for the two separator kinds only: whatever is not NewSeparator gets the text of the old
// one. The renderers check the kind before they call it.
std::string_view separatorText(ExportedMessage::Kind kind) {
    return kind == ExportedMessage::Kind::NewSeparator ? newSeparatorText : oldSeparatorText;
}

// renderHtml passes this as an argument and not as part of the format string, so its braces need
// no doubling for fmt. The pre-wrap rule is what shows a message's line breaks, as the HTML
// renderer writes no <br> for them.
constexpr std::string_view htmlStyle =
    "body{margin:0;background:#0E1116;color:#E8EDF2;font:16px/1.3 'DejaVu Sans',sans-serif}"
    "header{background:#161B22;border-bottom:2px solid #2A323D;padding:16px 24px}"
    "h1{margin:0;font-size:22px}"
    "header p{margin:4px 0 0;color:#9AA5B1;font-size:14px}"
    "main{display:flex;flex-direction:column;gap:8px;padding:16px;max-width:720px;margin:auto}"
    ".msg{max-width:78%;background:#1F2630;border-radius:14px;padding:8px 12px;"
    "align-self:flex-start}"
    ".msg.player{background:#2563C9;color:#FFFFFF;align-self:flex-end}"
    ".from{display:block;color:#9AA5B1;font-size:13px;margin-bottom:2px}"
    ".msg.player .from,.msg.player .missing{color:#DCE6F5}"
    ".msg p{margin:0;white-space:pre-wrap;overflow-wrap:anywhere}"
    ".msg img{display:block;max-width:100%;border-radius:8px}"
    ".missing{color:#9AA5B1;font-style:italic}"
    ".separator{align-self:stretch;text-align:center;color:#9AA5B1;font-size:13px;"
    "border-top:1px solid #2A323D;padding-top:4px}";

// Builds one self-contained page: the style is inline and pictures are embedded as base64, so it
// needs no other file beside it. Story text goes through escapeHtml before it is inserted.
std::string renderHtml(const Conversation& c, const PictureSource& pictures) {
    const std::string time = game::formatNarrativeTime(c.time);
    std::string out = fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>{0} \xE2\x80\x94 {1}</title>\n<style>{2}</style>\n</head>\n<body>\n"
        "<header><h1>{0}</h1><p>{1}</p></header>\n<main>\n",
        escapeHtml(c.title), time, htmlStyle);
    for (const ExportedMessage& m : c.messages) {
        using Kind = ExportedMessage::Kind;
        // Separators come first because they have no sender and no bubble.
        if (m.kind == Kind::NewSeparator || m.kind == Kind::OldSeparator) {
            out += fmt::format("<div class=\"separator\">{}</div>\n", separatorText(m.kind));
            continue;
        }
        out += fmt::format("<div class=\"msg{}\"><span class=\"from\">{}</span>",
                           m.fromPlayer ? " player" : "", escapeHtml(m.sender));
        if (m.kind == Kind::Text) {
            // An empty PictureSource is allowed and counts as having no pictures. A picture that
            // cannot be had leaves a visible note with its name, so the message keeps its place
            // and the export goes on.
            out += fmt::format("<p>{}</p>", escapeHtml(m.text));
        } else if (std::optional<EmbeddedPicture> picture =
                       pictures ? pictures(m.text) : std::nullopt) {
            out += fmt::format("<img src=\"data:{};base64,{}\" alt=\"{}\">", picture->mediaType,
                               base64(picture->bytes), escapeHtml(m.text));
        } else {
            out += fmt::format("<p class=\"missing\">Picture missing: {}</p>", escapeHtml(m.text));
        }
        out += "</div>\n";
    }
    out += "</main>\n</body>\n</html>\n";
    return out;
}

// Each message is a paragraph of its own, set apart by the line break that starts and the one that
// ends its format string; without the blank line between them, Markdown would join neighbouring
// messages.
std::string renderMarkdown(const Conversation& c) {
    std::string out =
        fmt::format("# {}\n\n*{}*\n", escapeMarkdown(c.title), game::formatNarrativeTime(c.time));
    for (const ExportedMessage& m : c.messages) {
        using Kind = ExportedMessage::Kind;
        if (m.kind == Kind::NewSeparator || m.kind == Kind::OldSeparator) {
            // The blank line before "---" matters: directly under a line of text it would turn
            // that text into a heading instead of drawing a rule.
            out += fmt::format("\n---\n\n*{}*\n", separatorText(m.kind));
            continue;
        }
        // The outer asterisks are deliberate emphasis and stay unescaped; the brackets are escaped
        // so that the name is not taken for a link.
        const std::string body = m.kind == Kind::Text
                                     ? escapeMarkdown(m.text)
                                     : "*\\[picture: " + escapeMarkdown(m.text) + "\\]*";
        out += fmt::format("\n**{}:** {}\n", escapeMarkdown(m.sender), body);
    }
    return out;
}

std::string renderText(const Conversation& c) {
    std::string out =
        fmt::format("{}\n{}\n\n", printable(c.title), game::formatNarrativeTime(c.time));
    for (const ExportedMessage& m : c.messages) {
        using Kind = ExportedMessage::Kind;
        if (m.kind == Kind::NewSeparator || m.kind == Kind::OldSeparator) {
            out += fmt::format("--- {} ---\n", separatorText(m.kind));
            continue;
        }
        const std::string sender = printable(m.sender);
        // The indent is the sender's length in bytes plus two for ": ", so continuation lines
        // start below the first line's text: "Ana" gives 3 + 2 = 5 blanks.
        const std::string body = m.kind == Kind::Text ? indentText(m.text, sender.size() + 2)
                                                      : "[picture: " + printable(m.text) + "]";
        out += fmt::format("{}: {}\n", sender, body);
    }
    return out;
}

// The length of the well-formed UTF-8 character at the start of `s`, or 0.
std::size_t utf8Length(std::string_view s) {
    // Reads without a bounds check. The checks below call tail(1) first, and the short-circuit &&
    // keeps b(1) from being read past the end.
    const auto b = [&](std::size_t i) {
        return static_cast<unsigned char>(s[i]);
    };
    const auto tail = [&](std::size_t i) {
        return i < s.size() && (b(i) & 0xC0) == 0x80;
    };
    // The view must not be empty. Plain ASCII bytes also give 0 here, so the caller handles those
    // itself.
    const unsigned char lead = b(0);
    // Leads 0xC0 and 0xC1 are left out because they could only encode ASCII in two bytes, an
    // overlong form that UTF-8 forbids.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return tail(1) ? 1 + 1 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be overlong, and after 0xED one from 0xA0 up
        // would encode a UTF-16 surrogate; neither is well-formed.
        const bool ok =
            tail(1) && tail(2) && !(lead == 0xE0 && b(1) < 0xA0) && !(lead == 0xED && b(1) >= 0xA0);
        return ok ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one from 0x90 up
        // would lie beyond U+10FFFF, the last code point.
        const bool ok = tail(1) && tail(2) && tail(3) && !(lead == 0xF0 && b(1) < 0x90) &&
                        !(lead == 0xF4 && b(1) >= 0x90);
        return ok ? 4 : 0;
    }
    return 0;
}

// A name made of letters, digits, spaces and a few harmless marks: path separators,
// wildcards, quotes, control characters and broken UTF-8 become "_"; no leading dot or
// blank, no trailing dot or blank (which some systems drop), never empty.
std::string sanitisedName(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < maxNameBytes;) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x80) {
            const std::size_t n = utf8Length(text.substr(i));
            // A broken byte is replaced alone, so decoding can pick up again at the next one. A
            // character that would pass the limit is not cut in half either; it is replaced rather
            // than copied in part.
            if (n == 0 || out.size() + n > maxNameBytes) {
                out += '_';
                i += 1;
            } else {
                out.append(text, i, n);
                i += n;
            }
            continue;
        }
        // The index moves on here, before the test for runs can skip the character, so the loop
        // always advances.
        const char c = text[i++];
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') ||
                          std::string_view(" -_.,()+'&").find(c) != std::string_view::npos;
        // "A/B" becomes "A_B" and "a//b" becomes "a_b". Only equal neighbours merge: an underscore
        // followed by a blank keeps both.
        const char kept = safe ? c : '_';
        // Runs of replaced characters and blanks are one.
        if ((kept == '_' || kept == ' ') && !out.empty() && out.back() == kept) {
            continue;
        }
        out += kept;
    }
    // Trimming comes after the replacement and the length cut, as the cut itself can leave a blank
    // at the end. "../x" is first ".._x" and ends as "_x"; "..." is trimmed to nothing and takes
    // the fallback name.
    while (!out.empty() && (out.front() == '.' || out.front() == ' ')) {
        out.erase(0, 1);
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) {
        out.pop_back();
    }
    return out.empty() ? std::string("Conversation") : out;
}

}  // namespace

// The inverse of extensionOf, by comparing with each format's extension, so a new format needs
// only its entry in allExportFormats and its case there. The match is exact: "HTML" and ".html"
// give none.
std::optional<ExportFormat> parseExportFormat(std::string_view name) {
    for (const ExportFormat format : allExportFormats) {
        if (name == extensionOf(format)) {
            return format;
        }
    }
    return std::nullopt;
}

std::string_view extensionOf(ExportFormat format) {
    switch (format) {
        case ExportFormat::Html:
            return "html";
        case ExportFormat::Markdown:
            return "md";
        case ExportFormat::Text:
            return "txt";
    }
    // Reached only by a value outside the enumerators; renderConversation falls back to plain text
    // in the same way, so name and content agree.
    return "txt";
}

PictureSource picturesOf(std::string imagesFolder) {
    // The folder's name is moved into the function object, so the source can outlive the caller's
    // string and be run later on another thread.
    return [folder = std::move(imagesFolder)](
               const std::string& name) -> std::optional<EmbeddedPicture> {
        engine::Result<std::string> bytes =
            engine::readWholeFileBeneath(folder, name, maxEmbeddedBytes);
        // A failed read, whatever its cause, and an unknown signature both come back as none; the
        // web page then shows the picture as missing and the export does not fail.
        if (!bytes) {
            return std::nullopt;
        }
        const std::optional<std::string_view> type = mediaTypeOf(*bytes);
        if (!type) {
            return std::nullopt;
        }
        return EmbeddedPicture{std::move(*bytes), std::string(*type)};
    };
}

Conversation conversationFromSaved(
    const script::I_CommandActor& owner,
    const std::vector<game::KeyValuePair<std::string, std::string>>& saved,
    const ActorLookup& actors, const game::NarrativeDateTime& time) {
    Conversation c;
    c.tag = owner.getCmdNameTag();
    const engine::Text* title = owner.getChatPanelTitle();
    // Falls back to the owner's first name when there is no panel title or the title is empty.
    c.title = title != nullptr && !title->text.empty() ? title->text : owner.getFirstName();
    c.time = time;
    c.messages.reserve(saved.size());
    for (const auto& [tag, value] : saved) {
        ExportedMessage m;
        std::string_view text = value;
        if (text.starts_with(imagePrefix)) {
            text.remove_prefix(imagePrefix.size());
            // Looked for only behind the picture prefix, so a message whose text merely ends in
            // such a mark stays text. Only the end is compared, so anything between the prefix and
            // the mark is ignored.
            if (text.ends_with(newSeparatorMark) || text.ends_with(oldSeparatorMark)) {
                m.kind = text.ends_with(newSeparatorMark) ? ExportedMessage::Kind::NewSeparator
                                                          : ExportedMessage::Kind::OldSeparator;
                c.messages.push_back(std::move(m));
                continue;
            }
            m.kind = ExportedMessage::Kind::Picture;
        }
        m.text = std::string(text);
        // The lookup may be empty or find nobody; the raw tag then stands in as the name.
        const script::I_CommandActor* from = actors ? actors(tag) : nullptr;
        m.sender = from != nullptr ? from->getFirstName() : tag;
        // Decided by the tag alone, so the player's side of the conversation is right even when
        // the lookup finds no actor.
        m.fromPlayer = tag == script::CommandScript_cmdNames::ACTORTAG_PLAYER;
        c.messages.push_back(std::move(m));
    }
    return c;
}

// Only the web page uses the pictures; for the other two formats the source is never called.
std::string renderConversation(const Conversation& conversation, ExportFormat format,
                               const PictureSource& pictures) {
    switch (format) {
        case ExportFormat::Html:
            return renderHtml(conversation, pictures);
        case ExportFormat::Markdown:
            return renderMarkdown(conversation);
        case ExportFormat::Text:
            return renderText(conversation);
    }
    return renderText(conversation);
}

std::string exportFileName(const Conversation& conversation, ExportFormat format) {
    const game::NarrativeDateTime& t = conversation.time;
    // An empty title gives way to the owner's tag before the cleaning. A title that the cleaning
    // empties does not: it becomes the fixed fallback name.
    const std::string title =
        sanitisedName(conversation.title.empty() ? conversation.tag : conversation.title);
    // The date and extension are added after the title was cut to its limit, so a long title
    // cannot push them out: 120 bytes of title and 22 of " 2021-02-12 09.03.html" make 142. A dot
    // separates hour and minute because a colon is among the characters kept out of names.
    return fmt::format("{} {:04}-{:02}-{:02} {:02}.{:02}.{}", title, t.year, t.month, t.day, t.hour,
                       t.minute, extensionOf(format));
}

std::string exportsFolderPath(const std::string& persistantDataFolderPath) {
    return persistantDataFolderPath + "/Exports/";
}

std::string exportFilePath(const std::string& exportsFolder, const Conversation& conversation,
                           ExportFormat format) {
    std::string path = exportsFolder;
    // Takes the folder with or without its final slash. An empty folder gets none, since that
    // would turn a relative path into one at the root.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + exportFileName(conversation, format);
}

// Renders and writes on the calling thread, including the reading and encoding of pictures for a
// web page; exportConversationInBackground is the way to keep that off the frame loop.
engine::Result<std::string> writeConversationExport(const std::string& exportsFolder,
                                                    const Conversation& conversation,
                                                    ExportFormat format,
                                                    const PictureSource& pictures) {
    std::string path = exportFilePath(exportsFolder, conversation, format);
    if (engine::Result<void> written =
            writeSaveFileText(path, renderConversation(conversation, format, pictures));
        !written) {
        return engine::Unexpected(written.error());
    }
    return path;
}

void exportConversationInBackground(const std::string& exportsFolder, Conversation conversation,
                                    const std::vector<ExportFormat>& formats,
                                    PictureSource pictures, engine::MainThreadQueue* queue,
                                    ExportDone done) {
    // With no formats no job would run, so nothing would ever report back. The caller is answered
    // at once, on its own thread, with an empty list.
    if (formats.empty()) {
        if (done) {
            done(std::vector<std::string>{});
        }
        return;
    }
    // The writer runs its jobs one at a time and hands each result back in order: the last
    // one's answer finds every other one's already here.
    struct Outcome {
        std::vector<std::string> paths;
        std::optional<engine::Error> failure;
        // Jobs that have not reported yet. It needs no lock or atomic because the answers arrive
        // one after another on a single thread.
        std::size_t left = 0;
        ExportDone done;
    };
    auto outcome = std::make_shared<Outcome>();
    outcome->left = formats.size();
    outcome->done = std::move(done);
    // The jobs outlive this call, so they share ownership of one read-only conversation and one
    // picture source instead of each holding a copy. The parameter is moved from here; use shared
    // below this point.
    const auto shared = std::make_shared<const Conversation>(std::move(conversation));
    const auto source = std::make_shared<const PictureSource>(std::move(pictures));
    for (const ExportFormat format : formats) {
        std::string path = exportFilePath(exportsFolder, *shared, format);
        // Only captures what is needed; the rendering happens when the writer calls it, so queuing
        // a large web page costs the caller little.
        SaveWriter::MakeText text = [shared, source, format]() -> engine::Result<std::string> {
            return renderConversation(*shared, format, *source);
        };
        SaveWriter::instance().write(path, std::move(text), queue,
                                     [outcome, path](const engine::Result<void>& result) {
                                         // Failures do not stop the remaining formats. If the
                                         // second of three fails, the first and third files are
                                         // still written, but done hears only that error and not
                                         // the two paths; of several failures the first is kept.
                                         if (result) {
                                             outcome->paths.push_back(path);
                                         } else if (!outcome->failure) {
                                             outcome->failure = result.error();
                                         }
                                         // The decrement must come first in the condition, so that
                                         // it happens even without a done callback. With three
                                         // formats the count goes 2, 1, 0, and only the last
                                         // answer gets past this test, so done is called once.
                                         if (--outcome->left > 0 || !outcome->done) {
                                             return;
                                         }
                                         if (outcome->failure) {
                                             outcome->done(engine::Unexpected(*outcome->failure));
                                         } else {
                                             outcome->done(outcome->paths);
                                         }
                                     });
    }
}

}  // namespace save
