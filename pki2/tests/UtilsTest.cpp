// The static helpers: Base64, hexadecimal, code pages, names, dates,
// versions, files and the curve table, checked against iconv and date where
// those tools say what is right.
#include <pki2/GlobalOpts.h>
#include <pki2/OpenSSL_Holders.h>
#include <pki2/QelPKI2Exception.h>
#include <pki2/Utils.h>

#include <testsupport/Spawn.h>

#include <gtest/gtest.h>

#include <openssl/obj_mac.h>

#include <clocale>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Every change of the process's locale, whoever makes it (this program's
// own setlocale is the one the library's calls reach): the library formats
// with locale objects of its own and never changes, even for a moment, the
// locale of its host.
static int g_localeChanges = 0;

extern "C" char* setlocale(int category, const char* locale) noexcept
{
    using Real = char* (*)(int, const char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setlocale"));
    if (locale != nullptr)
        ++g_localeChanges;
    return real(category, locale);
}

// glibc keeps a copy of LOCPATH's folder list that it never frees (the
// test's Czech and Slovak locales are found through LOCPATH).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

using QelPKI2Lib::Utils;
using Bytes = qelstd::QelArray<unsigned char>;
using Text = qelstd::QelBasicString<char>;
using WText = qelstd::QelBasicString<wchar_t>;

namespace {

std::string TempFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/pki2-utils-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard output of a program, its input from a file (or nothing).
std::string Output(const std::vector<std::string>& args, const std::string& input = "/dev/null")
{
    const std::string out = TempFolder() + "/out-" + std::to_string(getpid()) + "-" + std::to_string(rand());
    TestSupport::SpawnActions actions;
    actions.Open(0, input, O_RDONLY).Open(1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = TestSupport::Spawn(args, actions);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(TestSupport::WaitExitStatus(pid), 0) << args[0];
    std::string text = ReadAll(out);
    unlink(out.c_str());
    return text;
}

int ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const QelPKI2Lib::QelPKI2Exception& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

Bytes Sequence(size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}

} // namespace

TEST(UtilsBase64, LinesOf76CharactersNeverEndWithABreak)
{
    const struct {
        size_t bytes;
        Utils::lineBreakType breaks;
        std::string separator;
    } cases[] = {{57, Utils::CrLf, ""}, {58, Utils::CrLf, "\r\n"}, {58, Utils::Lf, "\n"},
                 {58, static_cast<Utils::lineBreakType>(7), "\n"}, {58, Utils::NoBreaks, ""}};
    for (const auto& c : cases) {
        Text out("keep:");
        const unsigned length = Utils::Base64Encode(Sequence(c.bytes), out, c.breaks);
        ASSERT_EQ(out.substr(0, 5), "keep:");
        const std::string text = out.substr(5);
        EXPECT_EQ(length, text.size());
        if (c.separator.empty()) {
            EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << c.bytes;
        } else {
            EXPECT_EQ(text.find(c.separator), 76u);
            EXPECT_EQ(text.size(), 76 + c.separator.size() + 4);
        }
        Bytes back;
        EXPECT_EQ(Utils::Base64Decode(Text(text), back), c.bytes);
        EXPECT_EQ(back, Sequence(c.bytes));
    }
}

TEST(UtilsBase64, DecodingRules)
{
    Bytes out = {9};
    EXPECT_EQ(Utils::Base64Decode("QUJD\r\nREVG", out), 6u); // breaks skipped, appended
    EXPECT_EQ(out, (Bytes{9, 'A', 'B', 'C', 'D', 'E', 'F'}));
    out.clear();
    EXPECT_EQ(Utils::Base64Decode("QUI=QUJD", out), 2u); // "=" ends the text
    EXPECT_EQ(out, (Bytes{'A', 'B'}));
    EXPECT_EQ(Utils::Base64Decode("", out), 0u);
    EXPECT_EQ(ErrorOf([] { Bytes o; Utils::Base64Decode("QU", o); }), 106);
    EXPECT_EQ(ErrorOf([] { Bytes o; Utils::Base64Decode(static_cast<const char*>(nullptr), o); }), 102);
    EXPECT_EQ(ErrorOf([] { Text o; Utils::Base64Encode(nullptr, 3, o, Utils::NoBreaks); }), 102);
    EXPECT_EQ(ErrorOf([] { Text o; Utils::Base64Encode(Bytes(), o, Utils::NoBreaks); }), 102);
    EXPECT_EQ(ErrorOf([] { Text o; const unsigned char b = 1; Utils::Base64Encode(&b, 0, o, Utils::NoBreaks); }),
              102);
    // Into a text: the count stops at a zero byte, the text keeps all bytes.
    Text decoded("old");
    EXPECT_EQ(Utils::Base64Decode(Text("QQBC"), decoded), 1u);
    EXPECT_EQ(decoded, std::string("A\0B", 3));
}

TEST(UtilsHex, PairsFromTheStartReadBackwards)
{
    const struct {
        std::string text;
        Bytes bytes;
    } cases[] = {{"0A1", {0x0A, 0x01}}, {"0x1F", {0x00, 0x1F}}, {"ff", {0xFF}}, {"", {}}, {"G", {0x17}}};
    for (const auto& c : cases) {
        Bytes out = {0x55};
        EXPECT_EQ(Utils::HexStr2Bin(c.text, out), static_cast<int>(c.bytes.size())) << c.text;
        EXPECT_EQ(Bytes(out.begin() + 1, out.end()), c.bytes) << c.text;
    }
    std::vector<unsigned char> vector = {1};
    EXPECT_EQ(Utils::HexStr2Bin("0203", vector), 3);
    EXPECT_EQ(Utils::htoi("0x1A2b"), 0x1A2Bu);
    const unsigned char bytes[] = {0x01, 0xAB, 0xFF, 0x10};
    EXPECT_EQ(Utils::Bin2HexStr(bytes, 4, 0, nullptr), "01abff10");
    EXPECT_EQ(Utils::Bin2HexStr(bytes, 4, 2, ":"), "01ab:ff10");
}

TEST(UtilsText, CodePagesAgreeWithIconv)
{
    const std::string czech = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
    const std::string input = TempFolder() + "/czech.txt";
    std::ofstream(input) << czech;
    EXPECT_EQ(Utils::EncodeToCodePage(czech.c_str()),
              Output({"iconv", "-f", "UTF-8", "-t", "CP1250"}, input)); // the global default
    EXPECT_EQ(Utils::EncodeToCodePage(czech.c_str(), "CP1250"), Utils::EncodeToCodePage(czech.c_str()));
    // A wider code page needs more bytes than the UTF-8 text: converted whole.
    EXPECT_EQ(Utils::EncodeToCodePage(czech.c_str(), "UTF-16LE"), Output({"iconv", "-f", "UTF-8", "-t", "UTF-16LE"}, input));
    EXPECT_EQ(Utils::EncodeToCodePage("abc", "UCS-4LE"), std::string("a\0\0\0b\0\0\0c\0\0\0", 12));
    EXPECT_EQ(Utils::EncodeToCodePage("\xC3\x28", "CP1250"), ""); // invalid UTF-8
    EXPECT_EQ(Utils::EncodeToCodePage("abc", "NO-SUCH-PAGE"), "");
    EXPECT_EQ(Utils::EncodeToCodePage(static_cast<const char*>(nullptr)), "");
    const std::wstring wide = Utils::MultiByte2WideChar(czech, "UTF-8");
    EXPECT_EQ(Utils::EncodeToCodePage(wide), Utils::EncodeToCodePage(czech.c_str()));
    EXPECT_EQ(Utils::WideChar2QelString(L"abc", true), "abc");
    EXPECT_EQ(Utils::WideChar2QelString(wide.c_str(), true), ""); // not ASCII
}

TEST(UtilsText, CutTrimAndNames)
{
    Text text("one two one");
    Utils::CutFromText(text, qelstd::QelVector<Text>{Text("one"), Text("zzz"), Text(" ")});
    EXPECT_EQ(text, "two one");
    EXPECT_EQ(Utils::Trim(L"  a\tb  "), L"a\tb");
    EXPECT_EQ(Utils::Trim(L"   "), L"   ");
    EXPECT_EQ(Utils::Trim(L"\ta "), L"\ta");
    EXPECT_EQ(Utils::MakeFullReaderName(WText()), L"");
    EXPECT_EQ(Utils::MakeFullReaderName(WText(L"\\\\.\\R")), L"\\\\.\\R");
    EXPECT_EQ(Utils::MakeFullContainerName(WText(L"R 0"), WText(L"c1")), L"\\\\.\\R 0\\c1");
    EXPECT_EQ(Utils::MakeFullContainerName(WText(), WText(L"c1")), L"c1");
    EXPECT_EQ(Utils::MakeFullContainerName(WText(L"R"), WText(L"\\\\.\\X\\c")), L"\\\\.\\X\\c");
    WText reader, container;
    Utils::SplitFullContainerName(WText(L"\\\\.\\R 0\\c1\\\\"), reader, container);
    EXPECT_EQ(reader, L"R 0");
    EXPECT_EQ(container, L"c1");
}

TEST(UtilsDates, ContainerNamesAndDayCounts)
{
    setenv("TZ", "Europe/Prague", 1);
    tzset();
    const auto localDay = [](int64_t t) {
        std::time_t s = static_cast<std::time_t>(t);
        std::tm parts{};
        localtime_r(&s, &parts);
        return std::to_string(parts.tm_year + 1900) + "-" + std::to_string(parts.tm_mon + 1) + "-" +
               std::to_string(parts.tm_mday);
    };
    const struct {
        const wchar_t* name;
        std::string day; // empty: no date
    } cases[] = {
        {L"key 01/02/2020 10:00:00 then 24/12/2021 23:59:59 end", "2021-12-24"},
        {L"31/02/2021 12:00:00", "2021-3-3"},
        {L"x 1/02/2021 12:00:00", ""},
        {L"line\n24/12/2021 23:59:59", ""},
        {L"", ""},
    };
    for (const auto& c : cases) {
        const int64_t t = Utils::GetDateFromContainerName(WText(c.name));
        if (c.day.empty())
            EXPECT_EQ(t, -1);
        else
            EXPECT_EQ(localDay(t), c.day);
    }
    const int64_t t = 1600000000;
    EXPECT_EQ(Utils::DiffTime(t, t + 86399), 0);
    EXPECT_EQ(Utils::DiffTime(t, t - 1), -1);
    EXPECT_EQ(Utils::DiffTime(t, t + 2 * 86400), 2);
    qelwin::FILETIME in{0xFFFFFFFFu, 1}, out{};
    Utils::AddDays2Filetime(in, out, 1);
    const uint64_t sum = (uint64_t{1} << 32 | 0xFFFFFFFFu) + 864000000000ULL;
    EXPECT_EQ(out.dwLowDateTime, static_cast<uint32_t>(sum));
    EXPECT_EQ(out.dwHighDateTime, static_cast<uint32_t>(sum >> 32));
}

TEST(UtilsDates, FormatsAndLanguagesOfTheirOwn)
{
    const int64_t t = 1608804672; // 2020-12-24 10:11:12 UTC
    EXPECT_EQ(Utils::GetDateTimeStr(t, false, "short", ""), "24.12.2020 10:11:12");
    EXPECT_EQ(Utils::GetDateTimeStr(t, false, "date", ""), "2020-12-24");
    EXPECT_EQ(Utils::GetDateTimeStr(t, false, "date2", ""), "24.12.2020");
    EXPECT_EQ(Utils::GetDateTimeStr(t, false, "Short", ""), "20201224101112");
    setenv("LOCPATH", QEL_BINARY_DIR "/pki2/tests/locales", 0); // ctest sets it too
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const std::string language : {"cs_CZ", "sk_SK"}) {
        const std::string expected = Output(
            {"env", "LC_ALL=" + language + ".UTF-8", "date", "-u", "-d", "@" + std::to_string(t), "+%A %d. %B %Y %H:%M:%S"});
        const int changes = g_localeChanges;
        EXPECT_EQ(Utils::GetDateTimeStr(t, false, "long", language) + "\n", expected) << language;
        EXPECT_EQ(g_localeChanges, changes) << "the host's locale was changed, if only for a moment";
        EXPECT_NE(expected.substr(0, 3), "Thu") << "the locale was not found";
    }
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before); // the host's locale stays
    EXPECT_EQ(Utils::GetDateTimeStr(t, false, "long", "xx_XX"), "Thursday 24. December 2020 10:11:12");
}

TEST(UtilsVersions, ComponentsCompareInOrder)
{
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {{"1.2", "1.2.0", true}, {"1.10", "1.9", false}, {"1.2.3", "1.2.3", false},
                 {"1.9", "1.10", true},  {"2", "1.99", false},    {"1,5", "1.6", true}};
    for (const auto& c : cases)
        EXPECT_EQ(Utils::IsLessThanVersion(c.a, c.b), c.less) << c.a << " " << c.b;
    qelstd::QelArray<int32_t> parts;
    Utils::ParseVersionStr(parts, " 3.-4.x.7");
    EXPECT_EQ(parts, (qelstd::QelArray<int32_t>{3, -4, 0, 0}));
}

TEST(UtilsFiles, WholeFilesOrFalse)
{
    const std::string path = TempFolder() + "/file.bin";
    std::ofstream(path, std::ios::binary) << std::string("a\r\nb\0c", 6);
    Bytes bytes = {1};
    EXPECT_TRUE(Utils::LoadBinaryFile(std::wstring(path.begin(), path.end()), bytes));
    EXPECT_EQ(bytes, (Bytes{1, 'a', '\r', '\n', 'b', 0, 'c'}));
    Text text("x");
    EXPECT_TRUE(Utils::LoadTextFile(std::wstring(path.begin(), path.end()), text));
    EXPECT_EQ(text, "xa\nb");
    EXPECT_FALSE(Utils::LoadBinaryFile(L"", bytes));
    EXPECT_FALSE(Utils::LoadBinaryFile(L"/no/such/file", bytes));
    const std::string folder = TempFolder();
    EXPECT_FALSE(Utils::LoadTextFile(std::wstring(folder.begin(), folder.end()), text));
    EXPECT_EQ(bytes.size(), 7u);
}

TEST(UtilsOpenSsl, CurveMagicsAndZero)
{
    const struct {
        const char magic[5];
        int nid;
    } cases[] = {{"ECK1", NID_X9_62_prime256v1}, {"ECS2", NID_X9_62_prime256v1}, {"ECK3", NID_secp384r1},
                 {"ECS4", NID_secp384r1},        {"ECK6", NID_secp521r1},        {"ECS5", NID_secp521r1},
                 {"RSA1", 0},                    {"ECK7", 0}};
    for (const auto& c : cases) {
        uint32_t magic;
        std::memcpy(&magic, c.magic, 4);
        EXPECT_EQ(QelPKI2Lib::EccBlobMagicToCurveNid(magic), c.nid) << c.magic;
    }
    EXPECT_EQ(NID_X9_62_prime256v1, 415);
    QelPKI2Lib::BIGNUM_Holder zero(BN_new());
    EXPECT_EQ(ErrorOf([&] { QelPKI2Lib::BigNumToByteArray(zero.get()); }), 101);
    QelPKI2Lib::EVP_PKEY_Holder none;
    EXPECT_EQ(none.get(), nullptr);
}
