#include "maintenance/Arguments.h"
#include "maintenance/IMException.h"

#include <platform/TextConv.h>

#include <gtest/gtest.h>

#include <functional>
#include <openssl/evp.h>

using namespace QelMaintenance;

namespace {

using Map = std::vector<std::wstring>;

int ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const qelstd::QelException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

std::wstring Base64OfUtf16(const std::wstring& text)
{
    const std::string bytes = qelwin::WideToUtf16LeBytes(text);
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return std::wstring(out.begin(), out.begin() + n);
}

struct ParseCase {
    const wchar_t* line;
    Map all;
};

TEST(MaintenanceArguments, ParseTable)
{
    const ParseCase cases[] = {
        {L"-op update -pp \"a b/\" -dp \"x y\"", {L"-dp", L"x y", L"-op", L"update", L"-pp", L"a b/"}},
        {L"-a one -b two", {L"-a", L"one", L"-b", L"two"}},
        {L"-pp /opt/qel/app -x 1", {L"-pp", L"/opt/qel/app", L"-x", L"1"}},
        {L"-m \"two  spaces\"", {L"-m", L"two  spaces"}},
        {L"-m two  words", {L"-m", L"two  words"}},
        {L"-m word  ", {L"-m", L"word "}},
        {L"-a x -b \"open quote", {L"-a", L"x", L"-b", L""}},
        {L"first second -a x", {L"", L"first second", L"-a", L"x"}},
        {L"\"\" -a x", {L"-a", L"x"}},
        {L" -a x", {L"-a", L"x"}},
        {L"-a x -a y", {L"-a", L"y"}},
        {L"\"-quoted\" name", {L"-quoted", L"name"}},
        {L"-flag", {L"-flag", L""}},
        {L"-a\tb\r\nc", {L"-a", L"b  c"}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        Arguments args;
        args.Parse(c.line);
        EXPECT_EQ(args.GetAll(), c.all) << c.line;
    }
}

TEST(MaintenanceArguments, KeysOrderedByCodeUnitsCaseSensitive)
{
    Arguments args;
    args.Parse(L"-b 1 -B 2 -a 3");
    EXPECT_EQ(args.GetAll(), (Map{L"-B", L"2", L"-a", L"3", L"-b", L"1"}));
}

TEST(MaintenanceArguments, ParseArgvTakesElementsWhole)
{
    const wchar_t* argv[] = {L"-pp", L"a b/", L"-mode", L"worker", L"extra", L"\"q\""};
    Arguments args;
    args.ParseArgv(6, argv);
    EXPECT_EQ(args.GetAll(), (Map{L"-mode", L"worker extra \"q\"", L"-pp", L"a b/"}));
}

TEST(MaintenanceArguments, TypedGetters)
{
    Arguments args;
    args.Parse(L"-n 12ab -s ab -e \"\" -neg \" -7\" -big 2147483648");
    EXPECT_EQ(args.GetInt(L"-n"), 12);
    EXPECT_EQ(args.GetInt(L"-neg"), -7);
    EXPECT_EQ(ErrorOf([&] { args.GetInt(L"-s"); }), 102);
    EXPECT_EQ(ErrorOf([&] { args.GetInt(L"-e"); }), 102);
    EXPECT_EQ(ErrorOf([&] { args.GetInt(L"-big"); }), 102);
    EXPECT_EQ(ErrorOf([&] { args.GetInt(L"-missing"); }), 101);
    EXPECT_EQ(ErrorOf([&] { args.GetString(L"-missing"); }), 101);
    EXPECT_EQ(ErrorOf([&] { args.GetBase64String(L"-missing"); }), 101);
    EXPECT_TRUE(args.Has(L"-e"));
    EXPECT_FALSE(args.Has(L"-N"));
    args.SetInt(L"-n", -42);
    EXPECT_EQ(args.GetString(L"-n"), L"-42");
    EXPECT_EQ(args.Erase(L"-n"), 1u);
    EXPECT_EQ(args.Erase(L"-n"), 0u);
    args[L"-new"];
    EXPECT_EQ(args.GetString(L"-new"), L"");
    args.Clear();
    EXPECT_TRUE(args.GetAll().empty());
}

TEST(MaintenanceArguments, Base64OfUtf16Text)
{
    const std::wstring text = L"/passive \"x y\" \u010d\U0001F600";
    Arguments args;
    args[L"-msipar"] = Base64OfUtf16(text);
    args[L"-bad"] = L"not base64!";
    args[L"-odd"] = L"QUJD"; // three bytes: the odd one is dropped
    const std::wstring decoded = args.GetBase64String(L"-msipar");
    EXPECT_EQ(decoded, text);
    EXPECT_EQ(decoded.back(), wchar_t(0x1F600)); // the surrogate pair is one character
    EXPECT_EQ(args.GetBase64String(L"-bad"), L"");
    EXPECT_EQ(args.GetBase64String(L"-odd"), L"\u4241");
}

TEST(MaintenanceArguments, ToCommandLineParsesBackToTheSameMap)
{
    Arguments args;
    args.Parse(L"lead word -op update -pp \"/opt/a b/\" -dp \"x  y \" -e \"\" -lang 2");
    const std::wstring line = args.ToCommandLine();
    EXPECT_EQ(line, L" \"lead word\" -dp \"x  y \" -e \"\" -lang \"2\" -op \"update\" -pp \"/opt/a b/\"");
    Arguments back;
    back.Parse(line.c_str());
    EXPECT_EQ(back.GetAll(), args.GetAll());

    Arguments two;
    two.Parse(L"-a 1 -b \"two words\"");
    EXPECT_EQ(two.ToCommandLine(), L"-a \"1\" -b \"two words\"");
}

TEST(MaintenanceArguments, ToCommandLineRefusesWhatWouldParseBackDifferently)
{
    const std::pair<const wchar_t*, std::wstring> refused[] = {
        {L"-a", L"say \"hi\""}, {L"-a", L"-b"}, {L"-a", std::wstring(L"x\0y", 3)},
        {L"a", L"x"},           {L"-a b", L"x"}, {L"", L""},
    };
    for (const auto& r : refused) {
        Arguments args;
        args[L"-ok"] = L"fine";
        args[r.first] = r.second;
        EXPECT_EQ(ErrorOf([&] { args.ToCommandLine(); }), 100) << r.first << " " << r.second;
    }
}

} // namespace
