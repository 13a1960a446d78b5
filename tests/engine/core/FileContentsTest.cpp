// Text and JSON assets: what every loader refuses before it parses or walks a document.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"

namespace
{

// Checks the two gates a text asset passes: reading a file into a string under a size limit, and
// parsing such a string as JSON under depth and number limits. Each test walks a table of cases
// and compares both the returned flag and the exact error text, where an empty error means
// success. The folder carries the process id in its name, so test processes running side by side
// do not share files; the reading test removes it at its end.
std::filesystem::path TempFolder()
{
    const auto dir = std::filesystem::temp_directory_path() / ("orvo_textfile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(FileContents, RefusesWhatIsNotASmallRegularFile)
{
    const std::filesystem::path dir = TempFolder();
    const std::filesystem::path file = dir / "ten.json";
    // Ten bytes with the newline, so the limits 10 and 9 below sit on either side of the boundary:
    // a file of exactly the limit is still read.
    std::ofstream(file) << "[1,2,3,4]\n";
    struct Case
    {
        std::filesystem::path path;
        std::size_t maxBytes;
        bool ok;
        std::string error;
    };
    const Case cases[] = {
        {file, 64, true, ""},
        {file, 10, true, ""},
        {file, 9, false, "the file is larger than 9 bytes"},
        {dir, 64, false, "cannot read the file"},               // a directory used to throw
        {"/dev/zero", 64, false, "cannot read the file"},       // an endless device
        {dir / "missing.json", 64, false, "cannot read the file"},
    };
    for (const Case& c : cases)
    {
        std::string text;
        std::string error;
        EXPECT_EQ(engine::ReadFileContents(c.path, text, error, c.maxBytes), c.ok) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        if (c.ok)
        {
            EXPECT_EQ(text, "[1,2,3,4]\n");
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(JsonText, ParsesWithinTheDepthAndNumberLimits)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string error;  // empty: parses
    };
    // Columns count from 1 and point at the offending character: the 129th bracket, the minus sign
    // that starts the number, the comma where a value was due.
    const Case cases[] = {
        {"plain", R"({"a": [1, 2.5, "x"]})", ""},
        {"at the depth limit", std::string(128, '[') + std::string(128, ']'), ""},
        {"one level deeper", std::string(129, '[') + std::string(129, ']'),
         "nested deeper than 128 levels at line 1, column 129"},
        {"deep enough to overflow a recursive walk", std::string(100000, '['),
         "nested deeper than 128 levels at line 1, column 129"},
        {"brackets in strings do not nest", "[\"" + std::string(500, '[') + "\\\"{\"]", ""},
        {"number beyond double", "{\n  \"x\": [1, -1e999]\n}", "number out of range at line 2, column 12"},
        {"not JSON", "{\n  \"x\": ,\n}", "not valid JSON at line 2, column 8"},
        {"empty", "", "not valid JSON at line 1, column 1"},
    };
    for (const Case& c : cases)
    {
        nlohmann::json json;
        std::string error;
        EXPECT_EQ(engine::ParseJson(c.text, json, error), c.error.empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
