// TestArchive: zip archives written for the tests of the packaged story, hostile ones
// among them (links, folders, stored entries).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

namespace testing_support {

struct Entry {
    std::string name;
    std::string data;     // a folder entry when the name ends with "/"
    bool link = false;    // stored as a link to `data`
    bool stored = false;  // not compressed
};

// Writes the entries, in order, as a zip archive.
inline void writeArchive(const std::string& path, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const Entry& e : entries) {
        zip_int64_t index = 0;
        if (!e.name.empty() && e.name.back() == '/') {
            index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
            index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (e.stored) {
                zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
            }
        }
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(zip);
        if (e.link) {
            zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
    }
    ASSERT_EQ(zip_close(zip), 0);
}

}  // namespace testing_support
