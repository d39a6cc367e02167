// The notice libraries as built (build/win32/notices): resource-only 32-bit
// DLLs that nothing can run, each holding its text of res/notices/ as
// string 1 and the product's version information.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/case_name.h"
#include "tests/notices/notice_text.h"
#include "tools/mediacheck/readers/pe_resources.h"
#include "tools/mediacheck/text/text_encoding.h"

namespace {

using case_name::PrintTo;

constexpr const char* kLibraryDir = NOTICE_LIBRARY_DIR;
constexpr const char* kTextDir = NOTICE_TEXT_DIR;
constexpr const char* kProductPath = PRODUCT_PATH;

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

uint32_t Le(const std::string& file, size_t at, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size && at + i < file.size(); ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(file[at + i])) << (8 * i);
    return value;
}

std::string Utf16Le(std::string_view ascii)
{
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A value of the version information's string table: the UTF-16 text after
// its key (ASCII only here); empty when the key is missing.
std::string VersionValue(const std::string& file, std::string_view key)
{
    std::string pattern = Utf16Le(key) + std::string(2, '\0');
    size_t at = file.find(pattern);
    if (at == std::string::npos)
        return {};
    at += pattern.size();
    while (at + 1 < file.size() && file[at] == '\0' && file[at + 1] == '\0')
        at += 2;  // padding to the value
    std::string value;
    for (; at + 1 < file.size() && (file[at] != '\0' || file[at + 1] != '\0'); at += 2)
        value += file[at];
    return value;
}

struct Library {
    const char* name;  // the suffix: res/notices/<name>.txt
    const char* file;
};

const Library kLibraries[] = {
    {"US", "setupus.dll"}, {"D", "setupD.dll"},   {"E", "setupE.dll"},     {"F", "setupF.dll"},     {"I", "setupI.dll"},
    {"JA", "setupJA.dll"}, {"KO", "setupKO.dll"}, {"PTB", "setupPTB.dll"}, {"ZHS", "setupZHS.dll"},
};

class NoticeLibraryTest : public ::testing::TestWithParam<Library> {};

TEST_P(NoticeLibraryTest, IsAResourceOnlyDllWithItsNotice)
{
    const Library& c = GetParam();
    std::string path = std::string(kLibraryDir) + "/" + c.file;
    std::string file = ReadWhole(path);
    ASSERT_GE(file.size(), 0x40u) << path << " is missing or short: build the win32 tree";

    ASSERT_EQ(file.substr(0, 2), "MZ");
    size_t pe = Le(file, 0x3C, 4);
    ASSERT_EQ(file.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(Le(file, pe + 4, 2), 0x14Cu) << "machine: i386";
    EXPECT_NE(Le(file, pe + 22, 2) & 0x2000u, 0u) << "IMAGE_FILE_DLL";
    size_t optional = pe + 24;
    ASSERT_EQ(Le(file, optional, 2), 0x10Bu) << "PE32";
    EXPECT_EQ(Le(file, optional + 16, 4), 0u) << "entry point";
    size_t directories = optional + 96;
    EXPECT_EQ(Le(file, directories + 8, 4), 0u) << "import table";
    EXPECT_EQ(Le(file, directories + 12, 4), 0u) << "import table size";
    // No section holds code or may be executed.
    size_t sections = optional + Le(file, pe + 20, 2);
    for (uint32_t i = 0; i < Le(file, pe + 6, 2); ++i) {
        uint32_t flags = Le(file, sections + 40 * i + 36, 4);
        EXPECT_EQ(flags & 0x20000020u, 0u) << "section " << file.substr(sections + 40 * i, 8).c_str();
    }

    ResourceString string1 = FindResourceString(file, 1, 0x0409);
    ASSERT_TRUE(string1.image);
    ASSERT_TRUE(string1.text) << "no string 1";
    std::string notice = ToAnsi(*string1.text, TextEncoding::Utf8);
    size_t conversion = notice.find("%s");
    ASSERT_NE(conversion, std::string::npos) << notice;
    EXPECT_EQ(notice.find('%', conversion + 2), std::string::npos) << "one %s, no other conversion: " << notice;
    EXPECT_EQ(notice.find('%'), conversion) << notice;
    // Character for character the text it was built from: the resource
    // compiler read the UTF-8 source as UTF-8.
    std::optional<std::string> source = ReadNoticeText(std::string(kTextDir) + "/" + c.name + ".txt");
    ASSERT_TRUE(source);
    EXPECT_EQ(notice, *source);

    // The product's version information, the same as setup.exe's.
    std::string product = ReadWhole(kProductPath);
    for (const char* key : {"CompanyName", "ProductName", "ProductVersion", "FileVersion"}) {
        EXPECT_NE(VersionValue(file, key), "") << key;
        EXPECT_EQ(VersionValue(file, key), VersionValue(product, key)) << key;
    }
    EXPECT_EQ(VersionValue(file, "OriginalFilename"), c.file);
}

INSTANTIATE_TEST_SUITE_P(Notices, NoticeLibraryTest, ::testing::ValuesIn(kLibraries),
                         case_name::ByName{});

}  // namespace
