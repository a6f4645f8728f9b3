// File names beyond the ANSI code page: the platform's file functions take UTF-8 on every system.
// Built for Windows too (run under Wine), where the narrow API cannot hold these names at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_read.h"

namespace fs = std::filesystem;

namespace {

fs::path from_utf8(const std::string& text) { return fs::path(reinterpret_cast<const char8_t*>(text.c_str())); }

}  // namespace

// Created and read back under the real name: Japanese, Greek and accented Latin letters, which no
// single ANSI code page holds together.
TEST(FileNames, UnicodeNamesAreCreatedAndReadUnderTheirRealNames) {
    const std::string folder = (fs::temp_directory_path() / "zeppelund-file-names").string() + "-\u540d\u524d";
    std::error_code ignored;
    fs::remove_all(from_utf8(folder), ignored);
    ASSERT_TRUE(fs::create_directories(from_utf8(folder)));
    const std::string path = folder + "/\u03c0\u03b5\u03c1\u03b9-\u00fc\u00e9-\u753b\u50cf.png";

    std::FILE* out = file_create_stream(path.c_str());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite("12345", 1, 5, out), 5u);
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_TRUE(fs::is_regular_file(from_utf8(path)));
    EXPECT_EQ(fs::file_size(from_utf8(path)), 5u);

    const int file = file_open_read(path.c_str());
    ASSERT_GE(file, 0);
    std::uint64_t size = 0;
    EXPECT_TRUE(file_regular_size(file, size));
    EXPECT_EQ(size, 5u);
    char bytes[8] = {};
    EXPECT_EQ(file_read_at(file, bytes, sizeof bytes, 2), 3);
    EXPECT_EQ(std::string(bytes), "345");
    file_close(file);

    std::FILE* in = file_open_stream(path.c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(std::fgetc(in), '1');
    std::fclose(in);

    std::string why;
    const std::optional<std::vector<std::uint8_t>> whole = file_read_whole(path.c_str(), why);
    ASSERT_TRUE(whole.has_value()) << why;
    EXPECT_EQ(std::string(whole->begin(), whole->end()), "12345");
    EXPECT_FALSE(file_read_whole(folder.c_str(), why).has_value());
    EXPECT_EQ(why, "cannot read: Is a directory");
    EXPECT_FALSE(file_read_whole((folder + "/\u753b\u50cf-missing.png").c_str(), why).has_value());
    EXPECT_EQ(why, "cannot open: No such file or directory");

    // A name the system has not got is missing, not a crash; a folder is not a file to read.
    EXPECT_LT(file_open_read((folder + "/\u753b\u50cf-missing.png").c_str()), 0);
    EXPECT_LT(file_open_read(folder.c_str()), 0);
#ifdef _WIN32
    // Windows names are UTF-16: bytes that are not UTF-8 name no file there.
    EXPECT_LT(file_open_read((folder + "/\xff\xfe.png").c_str()), 0);
    EXPECT_EQ(file_create_stream((folder + "/\xff\xfe.png").c_str()), nullptr);
#endif
    fs::remove_all(from_utf8(folder), ignored);
}
