// Files: line-by-line text reading, whole-file reads, existence tests, folders, listing by
// pattern, copy, delete and atomic replacement. Errors are values, never exceptions.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Result.h"

namespace engine {

// Reads a UTF-8 text file line by line. A byte-order mark at the start is skipped; LF, CR
// and CRLF each end a line; a final line break does not make an empty last line.
class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    Result<void> open(const std::string& path);
    // The file at `relative` below `folder`, opened so that nothing on the way leads out of
    // the folder, even a link swapped in while it opens (see openBeneath).
    Result<void> openBeneath(const std::string& folder, std::string_view relative);
    // Reads lines from `text` instead of a file (a script held in memory while it is watched
    // for edits); `path` names it in messages.
    void openText(std::string text, const std::string& path);
    bool isOpen() const { return file_ != nullptr || inMemory_; }
    // True when no character is left (or no file is open).
    bool atEnd();
    // The next line without its terminator, or none at the end. A line longer than
    // `maxLength` bytes is read to its end but only its first `maxLength` bytes are kept, and
    // `cut` (when given) says so: a huge line never takes more memory than that.
    std::optional<std::string> readLine(std::size_t maxLength = std::string::npos,
                                        bool* cut = nullptr);
    // readLine without a copy: the line as a view into the reader's own buffer, good until
    // the next read, open or close. A line that spans two blocks of the file is joined in a
    // buffer of the reader's, so only those lines are copied.
    std::optional<std::string_view> readLineView(std::size_t maxLength = std::string::npos,
                                                 bool* cut = nullptr);
    Result<void> close();

private:
    Result<void> start(std::FILE* file, const std::string& path, int openError);
    void skipByteOrderMark();
    int peekByte();
    int nextByte();
    bool fill();

    std::FILE* file_ = nullptr;
    bool inMemory_ = false;  // the buffer holds the whole text, no file behind it
    std::string path_;
    std::string buffer_;  // a block of the file, or the whole text held in memory
    std::string joined_;  // a line that spans two blocks of the file
    std::size_t position_ = 0;
    std::size_t size_ = 0;
    bool readError_ = false;
};

// The whole file, or why not: it cannot be read, or it holds more than maxBytes.
Result<std::string> readWholeFile(const std::string& path,
                                  std::size_t maxBytes = std::string::npos);

// Opens the file at `relative` below `folder` for reading, resolved by the kernel inside the
// folder: no "..", no absolute path, no link leading out (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS where the kernel has it; elsewhere a walk of the path one part at a
// time that follows no link at all). Checking a path and then opening it by name would let a
// link swapped in between lead anywhere. A file descriptor, or -1 with errno set.
int openBeneath(const std::string& folder, std::string_view relative);
// readWholeFile through openBeneath.
Result<std::string> readWholeFileBeneath(const std::string& folder, std::string_view relative,
                                         std::size_t maxBytes = std::string::npos);
// The part of `path` below `folder` ("a/b.cMsg" of "/data/a/b.cMsg" below "/data"), or none
// when the path does not start with the folder.
std::optional<std::string> pathBelow(const std::string& folder, const std::string& path);
bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
// Creates the folder and any missing parents.
Result<void> createFolder(const std::string& path);

enum class ListDepth { ThisFolder, Recursive };
// Files (not folders) whose names match a pattern of literal characters, "*" and "?",
// as full paths sorted by name, so that every run sees them in the same order.
std::vector<std::string> listFiles(const std::string& folder, std::string_view pattern,
                                   ListDepth depth = ListDepth::ThisFolder);
bool matchesPattern(std::string_view name, std::string_view pattern);

Result<void> copyFile(const std::string& from, const std::string& to);
Result<void> deleteFile(const std::string& path);
Result<void> moveFile(const std::string& from, const std::string& to);

// The player's folders (saves, logs, preferences, the cache): every file written below one
// of them is reached from it one folder at a time, following no link, so a link planted in
// the folder (in place of a file or of a folder on the way) never sends a write elsewhere.
// A link in place of the file itself is replaced, never written through. The folder given
// is trusted as it is (it may itself be a link the player made).
void trustUserFolder(const std::string& folder);
// The trusted folder that holds `path` (the longest), and the path below it; for a path
// below none of them, its own folder and its name.
std::pair<std::string, std::string> splitBelowUserFolder(const std::string& path);

// The folder at `relative` below `root`, each part opened (and made when missing, with
// `create`) without following a link. A file descriptor, or -1 with errno set (ELOOP or
// ENOTDIR for a link in the way).
int openFolderBeneath(const std::string& root, std::string_view relative, bool create);
// A new, empty file at `relative` below `root`, open for writing: whatever stood at its
// name goes first (a link is removed, not followed); its folders are made as above.
int createFileBeneath(const std::string& root, std::string_view relative, int mode = 0644);

// Replaces the file's content all at once: writes a temporary file in the same folder,
// checks every write and the close, flushes it to the disk, renames it over the target and
// flushes the folder. On any failure the previous file is left as it was. Below a user
// folder, the folders on the way are made and opened without following links.
Result<void> atomicWrite(const std::string& path, std::string_view content);
// Removes the temporary files that writes killed half-way left in the folder; how many.
// For start-up, when no write of this process is under way. Links are left alone.
int removeStaleTemporaryFiles(const std::string& folder);
// readWholeFile for a file below a user folder: no link leads out of it.
Result<std::string> readUserFile(const std::string& path, std::size_t maxBytes = std::string::npos);

}  // namespace engine
