/*
 * Checks the base64 decoder and encoder and the growing byte buffer. The functions under test
 * return C memory, so small helpers take ownership, release it with free and turn results into
 * std::string for comparison. Encoded text is compared with fixed strings and with the output of
 * the base64 command on the same bytes, and is then decoded again to close the circle. The buffer
 * tests follow capacity while appending and then the hand-over of the finished data.
 */
#include "common/QelHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The memory comes from C code and has to go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// nullopt-like: returns false when the call gave null.
bool Decode(const char* text, std::string* bytes)
{
    // Starts with an odd value so that a length the decoder forgot to set shows up.
    size_t length = 12345;
    std::unique_ptr<unsigned char, FreeDeleter> data(qel_base64_decode(text, &length));
    if (!data)
        return false;
    // Reads one byte past the data, so the decoder has to allocate at least length + 1 bytes.
    EXPECT_EQ(data.get()[length], 0) << "missing NUL behind the data";
    bytes->assign(reinterpret_cast<const char*>(data.get()), length);
    return true;
}

// A null result and an empty text both come back as an empty string; `isNull` is what tells them
// apart.
std::string Encode(const std::string& bytes, int lineLength, const char* separator, bool* isNull = nullptr)
{
    std::unique_ptr<char, FreeDeleter> text(qel_base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                              static_cast<long>(bytes.size()), lineLength, separator));
    if (isNull)
        *isNull = !text;
    return text ? std::string(text.get()) : std::string();
}

// What `base64 -w <width>` prints, without its final newline.
std::string ReferenceBase64(const std::string& bytes, int width)
{
    char path[] = "/tmp/qelb64XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closes the descriptor from mkstemp as well, and flushes the bytes, which must happen before
    // the command reads the file.
    std::fclose(f);
    std::string command = "base64 -w " + std::to_string(width) + " " + path;
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0)
        out.append(chunk, n);
    pclose(p);
    std::remove(path);
    // With a width of 0 the command prints no final newline, so it is removed only when present.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Bytes run 11, 48, 85 and so on. As 37 is odd, all 256 values occur before the pattern repeats.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

} // namespace

TEST(QelBase64Decode, Table)
{
    // Characters outside the alphabet are skipped, and the first "=" ends the data. Text that
    // stops in the middle of a group without "=" is refused: "TWF-_" loses its last two characters
    // and is then as incomplete as "TWE". An empty text is refused too, while "!!!!" gives zero
    // bytes with success.
    const struct {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"TWFu", true, "Man"},
        {"TWE=", true, "Ma"},
        {"TQ==", true, "M"},
        {"TWE", false, ""},
        {"TW\r\nFu", true, "Man"},
        {" T W F u ", true, "Man"},
        {"TWFuTWE=ignored", true, "ManMa"},
        {"TWFu=", true, "Man"},
        {"T=", true, ""},
        {"=", true, ""},
        {"", false, ""},
        {"!!!!", true, ""},
        {"TWFu-_", true, "Man"}, // URL-safe characters are not in the alphabet: skipped
        {"TWF-_", false, ""},
        {"/+/+", true, std::string("\xff\xef\xfe", 3)},
        {"AAAA", true, std::string(3, '\0')},
    };
    for (const auto& c : cases) {
        std::string bytes;
        bool ok = Decode(c.text, &bytes);
        EXPECT_EQ(ok, c.ok) << "\"" << c.text << "\"";
        if (ok && c.ok) {
            EXPECT_EQ(bytes, c.bytes) << "\"" << c.text << "\"";
        }
    }
    EXPECT_EQ(qel_base64_decode(nullptr, nullptr), nullptr);
}

TEST(QelBase64Encode, MatchesCoreutils)
{
    // 57 bytes encode to exactly 76 characters, one full line; 56 and 58 lie on either side of
    // that edge, and 114 bytes fill two lines.
    for (size_t size : {1u, 2u, 3u, 56u, 57u, 58u, 114u, 1000u}) {
        std::string bytes = Pattern(size);
        EXPECT_EQ(Encode(bytes, 76, "\n"), ReferenceBase64(bytes, 76)) << size << " bytes";
        EXPECT_EQ(Encode(bytes, 0, nullptr), ReferenceBase64(bytes, 0)) << size << " bytes";
        std::string decoded;
        ASSERT_TRUE(Decode(Encode(bytes, 76, "\r\n").c_str(), &decoded));
        EXPECT_EQ(decoded, bytes);
    }
}

TEST(QelBase64Encode, LinesAndRefusals)
{
    EXPECT_EQ(Encode("abcdefghi", 8, "|"), "YWJjZGVm|Z2hp");
    EXPECT_EQ(Encode("abcdef", 8, "|"), "YWJjZGVm"); // no separator behind the last line
    EXPECT_EQ(Encode("abcdefg", 6, "--"), "YWJjZGVm--Zw=="); // after the group that reaches the length
    EXPECT_EQ(Encode("abc", 0, ""), "YWJj");

    // A line length above 0 needs a separator that is neither null nor empty, and a negative
    // length is refused. `isNull` is written anew by each call.
    bool isNull = false;
    Encode("abc", 76, nullptr, &isNull);
    EXPECT_TRUE(isNull);
    Encode("abc", 76, "", &isNull);
    EXPECT_TRUE(isNull);
    Encode("abc", -1, "\n", &isNull);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(qel_base64_encode(nullptr, 3, 0, nullptr), nullptr);
    const unsigned char byte = 1;
    EXPECT_EQ(qel_base64_encode(&byte, 0, 0, nullptr), nullptr);
    EXPECT_EQ(qel_base64_encode(&byte, -2, 0, nullptr), nullptr);
}

TEST(QelBuffer, GrowthSteps)
{
    qel_buffer* buffer = qel_buffer_new();
    ASSERT_NE(buffer, nullptr);
    std::vector<size_t> capacities;
    std::string chunk(1000, 'x');
    for (int i = 0; i < 70; ++i) {
        ASSERT_EQ(qel_buffer_append(buffer, chunk.data(), static_cast<long>(chunk.size())), 0);
        // Records a capacity only when it differs from the last one, which leaves the list of
        // growth steps.
        if (capacities.empty() || capacities.back() != qel_buffer_capacity(buffer))
            capacities.push_back(qel_buffer_capacity(buffer));
    }
    EXPECT_EQ(qel_buffer_length(buffer), 70000u);
    for (size_t i = 0; i + 1 < capacities.size(); ++i)
        EXPECT_EQ(capacities[i] % 1024, 0u);
    // Guards the index below: with fewer than two entries, size() - 2 would wrap around.
    ASSERT_GE(capacities.size(), 2u);
    // 65 chunks make 65,000 bytes and still fit in 65,536. The 66th does not, and the capacity
    // doubles to 131,072, enough for all 70,000.
    EXPECT_EQ(capacities[capacities.size() - 2], 65536u);
    EXPECT_EQ(capacities.back(), 131072u);
    qel_buffer_free(buffer);
}

TEST(QelBuffer, AppendPrintfFinish)
{
    qel_buffer* buffer = qel_buffer_new();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(qel_buffer_append(buffer, "ab\0cd", -1), 0);       // up to the NUL
    EXPECT_EQ(qel_buffer_append(buffer, nullptr, 5), 0);         // nothing
    EXPECT_EQ(qel_buffer_append(buffer, "zz", 0), 0);            // nothing
    EXPECT_EQ(qel_buffer_append_byte(buffer, '-'), 0);
    std::string big(5000, 'q');
    EXPECT_EQ(qel_buffer_printf(buffer, "%d:%s", 42, big.c_str()), 0);
    size_t length = 0;
    // The finished bytes pass to the caller, who releases them with free; the buffer is not used
    // again after this call.
    std::unique_ptr<unsigned char, FreeDeleter> data(qel_buffer_finish(buffer, &length));
    ASSERT_NE(data, nullptr);
    // Three bytes of "ab-", three of "42:" and the 5000 of the long argument: 5006.
    EXPECT_EQ(length, 3 + 3 + big.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get())), "ab-42:" + big);
}
