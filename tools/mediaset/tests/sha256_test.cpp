// SHA-256 against the published examples (FIPS 180-4's and their
// one-million-'a' message) and digests made elsewhere, at the lengths where
// the padding changes blocks, fed whole and in pieces; and files, one larger
// than the read buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/case_name.h"
#include "tools/mediaset/sha256.h"

namespace {

using case_name::PrintTo;

struct DigestCase {
    const char* name;
    std::string bytes;
    const char* digest;
};

// 768 bytes, each value 0 to 255 three times, so bytes that are negative as char pass through the
// hash too.
std::string Bytes256Thrice()
{
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int byte = 0; byte < 256; ++byte)
            bytes += static_cast<char>(byte);
    return bytes;
}

class DigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DigestTest, WholeAndInPieces)
{
    const DigestCase& c = GetParam();
    EXPECT_EQ(Sha256Hex(c.bytes), c.digest);
    // Pieces smaller than, equal to and just over the 64-byte block, so input that crosses block
    // edges in every way is buffered and joined; substr shortens the last piece at the end of the
    // text.
    for (size_t piece : {1u, 3u, 63u, 64u, 65u}) {
        Sha256 sha;
        Sha256Begin(sha);
        // For the empty case the loop does not run, so Begin followed straight by End must give
        // the empty digest.
        for (size_t at = 0; at < c.bytes.size(); at += piece)
            Sha256Add(sha, std::string_view(c.bytes).substr(at, piece));
        EXPECT_EQ(Sha256End(sha), c.digest) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Digests, DigestTest,
    ::testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"FourHundredFortyEightBitExample", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"EightHundredNinetySixBitExample",
                   "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                   "mnopqrstnopqrstu",
                   "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // The length still fits the block (55), no longer does (56), and whole blocks.
        DigestCase{"FiftyFive", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestCase{"FiftySix", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        DigestCase{"SixtyThree", std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        DigestCase{"SixtyFour", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        DigestCase{"HundredNineteen", std::string(119, 'a'),
                   "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        DigestCase{"HundredTwenty", std::string(120, 'a'),
                   "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        DigestCase{"EveryByteValue", Bytes256Thrice(),
                   "f3a25aa93aa2fbba28d79260535bbd6a5eb0fc1c24a8b0f04e12b484c1dfe363"},
        DigestCase{"MillionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    case_name::ByName{});

// A file of its own in the temporary folder, gone with the test.
class FileDigestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name make a separate file for each test and each run.
        path = std::filesystem::temp_directory_path() /
               ("sha256-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // remove returns false without throwing when the file was never written, as in
    // MissingFileHasNone.
    void TearDown() override { std::filesystem::remove(path); }

    void Write(const std::string& bytes) const
    {
        // Binary mode writes the bytes as they are, with no line-end translation; the ASSERT
        // leaves only Write, not the test, on failure.
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }

    std::filesystem::path path;
};

TEST_F(FileDigestTest, LargerThanTheReadBufferIsHashedWhole)
{
    // Three whole buffers and one byte more, every byte value at every offset.
    std::string bytes;
    // (i * 7) % 256 visits every value in 256 steps because 7 is odd, and i / 251 shifts the
    // pattern by one every 251 bytes: i = 251 gives (1757 + 1) % 256 = 222.
    for (size_t i = 0; i < 3 * kSha256ReadBlock + 1; ++i)
        bytes += static_cast<char>((i * 7 + i / 251) % 256);
    Write(bytes);
    // The fixed digest pins the file's result, and the second check pins that reading the file
    // agrees with hashing the same bytes in memory.
    EXPECT_EQ(Sha256OfFile(path), "19835f512348190f267c6d589d964bffc7ceb71ed44fd79dda511d441999121a");
    EXPECT_EQ(Sha256OfFile(path), Sha256Hex(bytes));
}

TEST_F(FileDigestTest, EmptyFileHasTheEmptyDigest)
{
    Write("");
    EXPECT_EQ(Sha256OfFile(path), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(FileDigestTest, MissingFileHasNone)
{
    // Nothing is written, so no file exists and Sha256OfFile gives nullopt, not the empty digest.
    EXPECT_EQ(Sha256OfFile(path), std::nullopt);
}

TEST(Sha256Test, OneObjectHashesAgainAfterItsEnd)
{
    Sha256 sha;
    Sha256Begin(sha);
    Sha256Add(sha, "abc");
    EXPECT_EQ(Sha256End(sha), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Begin resets the state after End, so the same object hashes afresh and gives the empty
    // digest.
    Sha256Begin(sha);
    EXPECT_EQ(Sha256End(sha), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
