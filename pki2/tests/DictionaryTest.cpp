#include "RecordingHost.h"

#include "pki2/GlobalOpts.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/TranslationDictionary.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace QelPKI2Lib;

namespace {

struct LoadResult {
    int number = 0; // 0: loaded
    std::vector<std::wstring> lines;
};

LoadResult Load(TranslationDictionary& dictionary, const std::string& text)
{
    PKI2Test::InstalledRecorder recorder;
    LoadResult result;
    try {
        dictionary.LoadDict(text);
    } catch (const QelPKI2Exception& e) {
        result.number = e.GetErrorNumber();
        EXPECT_EQ(e.GetErrorMessage(), L"LoadDict");
    }
    result.lines = recorder.host.Texts();
    return result;
}

const char kTexts[] = R"({
  // comments are allowed
  "Language": "sk_SK",
  "Keys": [
    {"Key": "K", "Vals": [{"Lang": "en_US", "Val": "Key %s"}, {"Lang": "sk_SK", "Val": "Kľúč %s"}]},
    {"Key": "P", "Vals": [], "Profiles": [{"ProfileNum": 2.0, "Vals": [{"Lang": "sk_SK", "Val": "two"}]}]}
  ]
})";

} // namespace

TEST(TranslationDictionary, LoadsLooksUpAndFormatsByHand)
{
    TranslationDictionary dictionary;
    ASSERT_EQ(Load(dictionary, kTexts).number, 0);
    EXPECT_EQ(dictionary.GetLanguage(), "sk_SK");
    EXPECT_EQ(dictionary.Translate("K"), "K\xc4\xbe\xc3\xba\xc4\x8d %s");
    EXPECT_EQ(dictionary.TranslateFormatW("K", L"PUK"), L"K\u013e\u00fa\u010d PUK");
    // An argument is never read as a format.
    EXPECT_EQ(ReplacePlaceholder(L"%d %s %s %n", L"%s%n"), L"%d %s%n %s %n");

    {
        PKI2Test::InstalledRecorder recorder;
        EXPECT_EQ(dictionary.Translate("P"), "");
        EXPECT_EQ(recorder.host.Texts(), std::vector<std::wstring>{L"Debug: Translation for key 'P' and profile 0 not "
                                                                   L"found, loading default profile translation."});
    }
    dictionary.SetCurrentProfile(2);
    EXPECT_EQ(dictionary.Translate("P"), "two");

    // No fallback to another language.
    EXPECT_TRUE(dictionary.SetLanguage("cs_CZ"));
    try {
        dictionary.Translate("K");
        FAIL();
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
        EXPECT_EQ(e.GetErrorMessage(), L"QelPKI2_GUI::GetVal4LangKey can't find dictionary for language [cs_CZ]");
    }
    ASSERT_EQ(Load(dictionary, R"({"Keys": [{"Key": "K", "Vals": [{"Lang": "en_US", "Val": "x"}]},
                                   {"Key": "L", "Vals": [{"Lang": "cs_CZ", "Val": "y"}]}]})")
                  .number,
              0);
    try {
        dictionary.Translate("K");
        FAIL();
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
        EXPECT_EQ(e.GetErrorMessage(), L"QelPKI2_GUI::GetVal4LangKey can't find value for language [cs_CZ] and key [K]");
    }

    EXPECT_FALSE(dictionary.SetLanguage("de_DE"));
    EXPECT_EQ(dictionary.GetLanguage(), "cs_CZ");
    EXPECT_EQ(dictionary.GetLanguageIndex("de_DE"), 2);
    EXPECT_EQ(dictionary.GetLanguageIndex(""), 0);
    EXPECT_TRUE(dictionary.SetLanguageByIndex(1));
    EXPECT_FALSE(dictionary.SetLanguageByIndex(3));
    EXPECT_FALSE(dictionary.SetLanguageByIndex(-1));
}

TEST(TranslationDictionary, StructureFaults)
{
    struct Case {
        const char* text;
        int number;
        const wchar_t* line;
    };
    const Case cases[] = {
        {R"({"Keys": [{"Key": "K", "Vals": [], "Profiles": [{"ProfileNum": "2", "Vals": []}]}]})", 102,
         L"ERR: LoadDict: Unexpected type [string] of member [ProfileNum], expected type [int]"},
        {R"({"Keys": [{"Key": "K", "Vals": [], "Extra": 1}]})", 102,
         L"ERR: LoadDict: Unsupported member [Extra] inside [Keys]"},
        {R"({"Keys": [], "Other": 1})", 102, L"ERR: LoadDict: Unsupported member [Other]"},
        {R"({"Language": "en_US"})", 102, L"ERR: LoadDict: Missing member [Keys]"},
        {R"({"Keys": {}})", 102, L"ERR: LoadDict: Unexpected type [object] of member [Keys], expected type [array]"},
        {R"({"Keys": [{"Key": "K"}]})", 102, L"ERR: LoadDict: Missing member [Vals] inside [Keys]"},
        {R"({"Keys": [{"Key": "K", "Vals": [{"Lang": "en_US"}]}]})", 102,
         L"ERR: LoadDict: Missing member [Val] inside [Key:Vals]"},
        {R"({"Keys": [{"Key": "K", "Vals": [], "Profiles": [{"ProfileNum": 1, "Vals": [{"Lang": [], "Val": ""}]}]}]})",
         102, L"ERR: LoadDict: Unexpected type [array] of member [Lang] inside [Profiles:Vals], expected type [string]"},
        {R"({"Keys": [3]})", 102, L"ERR: LoadDict: Unexpected type [int] of member inside [Keys], expected type [object]"},
        {R"([1])", 102, L"ERR: LoadDict: Unexpected type [array] of member, expected type [object]"},
    };
    for (const Case& c : cases) {
        TranslationDictionary dictionary;
        const LoadResult result = Load(dictionary, c.text);
        EXPECT_EQ(result.number, c.number) << c.text;
        EXPECT_EQ(result.lines, std::vector<std::wstring>{c.line}) << c.text;
    }
    TranslationDictionary dictionary;
    const LoadResult syntax = Load(dictionary, "{\"Keys\": [");
    EXPECT_EQ(syntax.number, 101);
    ASSERT_EQ(syntax.lines.size(), 1u);
    EXPECT_EQ(syntax.lines[0].rfind(L"ERR: LoadDict: ", 0), 0u);

    // Nesting past the reader's limit is a syntax fault, not a crash.
    for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
        std::string deep = "{\"Keys\": ";
        for (int i = 0; i < 300; ++i)
            deep += open;
        const LoadResult nested = Load(dictionary, deep);
        EXPECT_EQ(nested.number, 101) << open;
        ASSERT_EQ(nested.lines.size(), 1u);
        EXPECT_EQ(nested.lines[0].rfind(L"ERR: LoadDict: ", 0), 0u);
    }
}

TEST(TranslationDictionary, ShippedTextsHaveEveryKeyInEveryLanguage)
{
    TestSupport::TempDir dir;
    PKI2Test::InstalledRecorder recorder;
    GlobalOpts& options = GlobalOpts::GetInstance();
    EXPECT_FALSE(options.LoadGuiTexts(dir.Path() + "/"));
    EXPECT_EQ(recorder.host.Texts().size(), 2u);
    EXPECT_EQ(options.m_codePage, "CP1250");

    const std::string shipped = std::string(QEL_TEST_DIR) + "/../res/";
    std::filesystem::create_directories(dir / "a/b/c");
    std::filesystem::create_directories(dir / "res/all");
    std::filesystem::copy_file(shipped + "GUI_texts.json", dir / "res/all/GUI_texts.json");
    ASSERT_TRUE(options.LoadGuiTexts(dir.Path() + "/a/b/c/"));
    const char* keys[] = {"SignConfirmMsgBoxCaption", "SignConfirmMsgBoxMsg", "DeleteContainerCaption",
                          "DeleteContainerMessage", "PrivKeyExportCaption", "PrivKeyExportMsg", "ChooseCardCaption",
                          "ChooseCardList", "ChooseCardReaderName", "ChooseCardName", "ChooseCardProvider",
                          "BtnCancel", "PinDialogCaption", "PinDialogMsg", "PinPadDialogMsg",
                          "PinPadChangeDialogMsg"};
    const char* formats[] = {"DeleteContainerMessage", "PrivKeyExportMsg", "PinDialogCaption", "PinDialogMsg",
                             "PinPadDialogMsg", "PinPadChangeDialogMsg"};
    for (const char* language : {"cs_CZ", "sk_SK", "en_US"}) {
        ASSERT_TRUE(options.m_dictionary.SetLanguage(language));
        for (const char* key : keys) {
            const std::wstring text = options.m_dictionary.TranslateW(key);
            EXPECT_FALSE(text.empty()) << language << " " << key;
            const bool isFormat = std::find(std::begin(formats), std::end(formats), std::string(key)) !=
                                  std::end(formats);
            EXPECT_EQ(text.find(L"%s") != std::wstring::npos, isFormat) << language << " " << key;
        }
    }
    options.m_dictionary.SetLanguage("en_US");
}
