// TempFolder: a fresh folder under the system's temporary folder, removed afterwards.
#pragma once

#include <string>

namespace testing_support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string operator/(const std::string& relative) const;
    // Writes a file below the folder, making its folders.
    std::string write(const std::string& relative, const std::string& content) const;

private:
    std::string path_;
};

// A file of the project's test fixtures (tests/fixtures), which every clone has.
std::string fixturePath(const std::string& relative);

}  // namespace testing_support
