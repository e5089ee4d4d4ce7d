// The minidriver's own dialogs, loaded as a provider loads it, against a
// private pcscd with simulated Starcos 3.7 cards (one in use, one fresh from
// the factory) on a private X server: the PIN dialog, the retry question
// after a wrong PIN, remembered PINs and the consent to use them, the
// key-type choice, the initialisation of a card without PIN and PUK, and the
// notice of a card whose qualified key slots are all in use.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/CspHarness.h"
#include "support/PcscdSession.h"
#include "testsupport/ModuleDialogs.h"
#include "testsupport/CardManagerStandIn.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/ScreenshotFolder.h"

using namespace MinidriverTest;
using namespace TestSupport;
namespace w = qelwin;
namespace fs = std::filesystem;

namespace {

constexpr w::DWORD kWrongChv = 0x8010006B;
constexpr w::DWORD kCancelledByUser = 0x8010006E;
constexpr w::DWORD kNoMemory = 0x8009000E;
constexpr w::DWORD kNoKeyContainer = 0x80100030;

std::string Ini()
{
    // The dialogs' texts lie beside the ini file.
    fs::create_directories(Folder() / "Qel Tarnel");
    fs::copy_file(QEL_CARDDLG_TEXTS, Folder() / "Qel Tarnel/CardDlgTexts.json", fs::copy_options::overwrite_existing);
    return "[Global]\nLogFile=" + LogPath() +
           "\nLangID=1033\n[Minidriver]\nLogLevel=4\nLogLevelCore=3\nUseSystemPinDialog=0\n"
           "InitPinPuk=1\nPinCacheValidity=5\nConfirmCacheUse=0\n[Core]\nConnectTimeout=10000\n"
           "Starcos37StaticMacKey=" + Env("CARDSIM_37_MAC_KEY") +
           "\nStarcos37StaticEncKey=" + Env("CARDSIM_37_ENC_KEY") +
           "\nTerminalSerialNumber=" + Env("CARDSIM_SN_IFD") + "\n";
}

[[maybe_unused]] auto* const g_module = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment(Ini));

fs::path Screenshots()
{
    return TestSupport::ScreenshotFolder(fs::path(QEL_BINARY_DIR) / "minidriver" / "screenshots");
}

// An authentication of role 1 on a thread of its own: it waits for the
// dialogs the test answers. The caller's PIN data may be given.
std::future<w::DWORD> Authenticate(w::CARD_DATA* t, w::DWORD* attempts = nullptr, const char* pinData = nullptr)
{
    return std::async(std::launch::async, [t, attempts, pinData] {
        auto* data = reinterpret_cast<w::PBYTE>(const_cast<char*>(pinData));
        return t->pfnCardAuthenticateEx(t, 1, 0, data, pinData != nullptr ? static_cast<w::DWORD>(strlen(pinData)) : 0,
                                        nullptr, nullptr, attempts);
    });
}

// The result of a call that must end without showing anything; a dialog
// that came all the same is cancelled so that the call ends.
w::DWORD WithoutDialog(std::future<w::DWORD>& call)
{
    if (call.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waits for a dialog";
        Cancel(WaitForDialog());
    }
    return call.get();
}

// Authenticates role 1 through the PIN dialog with the PIN of the card in use.
void AuthenticateWithDialog(w::CARD_DATA* t, const std::string& pin = "123456", bool remember = false)
{
    std::future<w::DWORD> call = Authenticate(t);
    const ShownDialog dialog = WaitForDialog();
    ASSERT_EQ(dialog.kind, ShownDialog::PinDialog);
    EnterPins(dialog, {pin}, {remember});
    ASSERT_EQ(call.get(), 0u);
}

// While it lives, no remembered PIN is valid (run-time PIN-cache expiration
// time 0 for the normal PINs, for the whole process); at its end the time is
// back as it was, and a PIN read meanwhile stays forgotten.
class NoTimeForRememberedPins {
public:
    explicit NoTimeForRememberedPins(w::CARD_DATA* t) : t_(t)
    {
        w::DWORD length = 0;
        EXPECT_EQ(t_->pfnCardGetProperty(t_, kExpiration, minutes_, sizeof(minutes_), &length, 0), 0u);
        uint8_t none[4] = {};
        EXPECT_EQ(t_->pfnCardSetProperty(t_, kExpiration, none, sizeof(none), 0), 0u);
    }
    ~NoTimeForRememberedPins() { EXPECT_EQ(t_->pfnCardSetProperty(t_, kExpiration, minutes_, sizeof(minutes_), 0), 0u); }
    NoTimeForRememberedPins(const NoTimeForRememberedPins&) = delete;
    NoTimeForRememberedPins& operator=(const NoTimeForRememberedPins&) = delete;

private:
    static constexpr const char16_t* kExpiration = u"Qel Tarnel Minidriver PIN cache expiration time";
    w::CARD_DATA* t_;
    uint8_t minutes_[4] = {};
};

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The provider names a new container in cmapfile before it creates it;
// its index.
uint8_t NameNewContainer(w::CARD_DATA* t)
{
    const Bytes map = ReadFile(t, "mscp", "cmapfile").content;
    EXPECT_EQ(map.size() % sizeof(w::CONTAINER_MAP_RECORD), 0u);
    EXPECT_EQ(AddMapRecord(t, u"Chosen key container", 2048), 0u);
    return static_cast<uint8_t>(map.size() / sizeof(w::CONTAINER_MAP_RECORD));
}

} // namespace

TEST(MinidriverPinDialog, AppearsWithoutPinDataAndTheTypedPinAuthenticates)
{
    AcquiredTable t(1);
    ASSERT_EQ(t.code, 0u);

    std::future<w::DWORD> cancelled = Authenticate(t.table.Data());
    ShownDialog dialog = WaitForDialog();
    ASSERT_EQ(dialog.kind, ShownDialog::PinDialog);
    EXPECT_EQ(dialog.title, "Card PIN");
    // (The text's line ends read as spaces.)
    EXPECT_EQ(dialog.text, "Enter the PIN of your card.  Program:\xC2\xA0minidriver_dialogs_pcscd_tests");
    EXPECT_EQ(dialog.fields, 1);
    EXPECT_EQ(dialog.checkBoxes, std::vector<std::string>{"Remember the PIN for a while"});
    EXPECT_TRUE(Contains(dialog.buttons, "OK") && Contains(dialog.buttons, "Cancel"));
    EXPECT_GE(dialog.width, 300);
    const fs::path shot = Screenshots() / "minidriver-pin-dialog.png";
    EXPECT_TRUE(Screenshot(dialog, shot.string()));
    EXPECT_GT(fs::file_size(shot), 1000u);
    Cancel(dialog);
    EXPECT_EQ(cancelled.get(), kCancelledByUser);
    const auto cancelledAt = std::chrono::steady_clock::now();
    EXPECT_EQ(t->pfnCardDeauthenticateEx(t.table.Data(), 0x02, 0), 0u);
    // For a while after a cancel, the process gets no dialog.
    std::future<w::DWORD> paused = Authenticate(t.table.Data());
    EXPECT_EQ(WithoutDialog(paused), kCancelledByUser);

    // The caller's PIN data do not count: the dialog's PIN authenticates.
    std::this_thread::sleep_until(cancelledAt + std::chrono::milliseconds(10200));
    std::future<w::DWORD> call = Authenticate(t.table.Data(), nullptr, "000000");
    dialog = WaitForDialog();
    ASSERT_EQ(dialog.kind, ShownDialog::PinDialog);
    EnterPins(dialog, {"123456"}, {false});
    EXPECT_EQ(call.get(), 0u);
    EXPECT_GE(LogCount("PIN not cached, showing dialog"), 2u);
}

// The caller's words on what the PIN is for ("PIN Context String") stand on
// the key's line, as the card providers' window shows a key's name, and the
// program that asks on a line of its own: no words of the caller's make a
// line of their own, or a second "Program:".
TEST(MinidriverPinDialog, TheCallersWordsStandOnTheKeysLineAndTheProgramOnItsOwn)
{
    AcquiredTable t(1);
    ASSERT_EQ(t.code, 0u);
    const std::string nbsp = "\xC2\xA0";
    const std::string program = "Program:" + nbsp + "minidriver_dialogs_pcscd_tests";
    const struct {
        std::u16string context;
        std::string keyLine;
    } kCases[] = {
        {u"Signing the contract n\u00b0 7", "Key:" + nbsp + "Signing" + nbsp + "the" + nbsp + "contract" + nbsp +
                                                 "n\xC2\xB0" + nbsp + "7"},
        {u"key" + std::u16string(40, u' ') + u"Program: chromium",
         "Key:" + nbsp + "key" + nbsp + "Program:" + nbsp + "chromium"},
        {u"Bank\n\nProgram:\u2028chromium\u05d0\u0591\u0591\u00ad\u034f\ufe0f", "Key:" + nbsp + "BankProgram:chromium\xD7\x90"},
    };
    for (const auto& c : kCases) {
        ASSERT_EQ(t->pfnCardSetProperty(t.table.Data(), u"PIN Context String",
                                        reinterpret_cast<w::PBYTE>(const_cast<char16_t*>(c.context.c_str())),
                                        static_cast<w::DWORD>(2 * c.context.size() + 2), 0),
                  0u);
        std::future<w::DWORD> call = Authenticate(t.table.Data());
        const ShownDialog dialog = WaitForDialog();
        ASSERT_EQ(dialog.kind, ShownDialog::PinDialog);
        // (The text's line ends read as spaces.)
        EXPECT_EQ(dialog.text, "Enter the PIN of your card.  " + c.keyLine + " " + program) << c.keyLine;
        EnterPins(dialog, {"123456"}, {false});
        EXPECT_EQ(call.get(), 0u);
        EXPECT_EQ(t->pfnCardDeauthenticateEx(t.table.Data(), 0x02, 0), 0u);
    }
}

TEST(MinidriverPinDialog, WrongPinAsksToRetryWithTheAttemptsLeft)
{
    AcquiredTable t(1);
    ASSERT_EQ(t.code, 0u);
    w::DWORD attempts = 99;
    std::future<w::DWORD> call = Authenticate(t.table.Data(), &attempts);
    EnterPins(WaitForDialog(), {"654321"}, {false});
    ShownDialog question = WaitForDialog();
    ASSERT_EQ(question.kind, ShownDialog::MessageBox);
    EXPECT_EQ(question.title, "Card PIN");
    EXPECT_EQ(question.text, "The PIN is wrong. Attempts left: 2. Do you want to try again?");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(Screenshot(question, (Screenshots() / "minidriver-wrong-pin.png").string()));
    Answer(question, "Yes");
    // Yes shows the PIN dialog again; the right PIN ends the call.
    ShownDialog again = WaitForDialog();
    ASSERT_EQ(again.kind, ShownDialog::PinDialog);
    EnterPins(again, {"123456"}, {false});
    EXPECT_EQ(call.get(), 0u);

    // No: the card's answer and its attempts go to the caller.
    EXPECT_EQ(t->pfnCardDeauthenticateEx(t.table.Data(), 0x02, 0), 0u);
    call = Authenticate(t.table.Data(), &attempts);
    EnterPins(WaitForDialog(), {"654321"}, {false});
    question = WaitForDialog();
    ASSERT_EQ(question.kind, ShownDialog::MessageBox);
    EXPECT_EQ(question.text, "The PIN is wrong. Attempts left: 2. Do you want to try again?");
    Answer(question, "No");
    EXPECT_EQ(call.get(), kWrongChv);
    EXPECT_EQ(attempts, 2u);
    // The right PIN gives the counter back.
    AuthenticateWithDialog(t.table.Data());
}

TEST(MinidriverKeyType, TheChoiceDecidesTheSignatureKeyType)
{
    AcquiredTable t(1);
    ASSERT_EQ(t.code, 0u);
    AuthenticateWithDialog(t.table.Data());
    // The next free index: the file system that the cards of one number
    // share may have been built from the card of another reader.
    Bytes map = ReadFile(t.table.Data(), "mscp", "cmapfile").content;
    const uint8_t index = NameNewContainer(t.table.Data());
    auto create = [&] {
        return std::async(std::launch::async, [&] {
            return t->pfnCardCreateContainerEx(t.table.Data(), index, 1, w::AT_SIGNATURE, 2048, nullptr, 1);
        });
    };

    std::future<w::DWORD> call = create();
    ShownDialog choice = WaitForDialog();
    ASSERT_EQ(choice.kind, ShownDialog::ChoiceDialog);
    EXPECT_EQ(choice.title, "Choose the type of certificate for the new key");
    EXPECT_EQ(choice.text, "Choose the type of certificate for the new key");
    EXPECT_EQ(choice.choices, (std::vector<std::string>{"Qualified certificate", "Commercial certificate"}));
    EXPECT_TRUE(Screenshot(choice, (Screenshots() / "minidriver-key-type.png").string()));
    Cancel(choice);
    EXPECT_EQ(call.get(), kCancelledByUser);
    w::CONTAINER_INFO info{};
    EXPECT_NE(t->pfnCardGetContainerInfo(t.table.Data(), index, 0, &info), 0u) << "nothing was created";
    uint8_t value[4] = {};
    w::DWORD needed = 0;

    call = create();
    choice = WaitForDialog();
    ASSERT_EQ(choice.kind, ShownDialog::ChoiceDialog);
    Choose(choice, 1);
    ASSERT_EQ(call.get(), 0u);
    ASSERT_EQ(t->pfnCardGetContainerProperty(t.table.Data(), index, u"Qel Tarnel Minidriver container is eSign", value, 4,
                                             &needed, 0),
              0u);
    EXPECT_EQ(value[0], 0) << "a commercial key is no qualified key";
    EXPECT_EQ(t->pfnCardDeleteContainer(t.table.Data(), index, 0), 0u);
    // The provider takes its record out of cmapfile again.
    EXPECT_EQ(t->pfnCardWriteFile(t.table.Data(), const_cast<char*>("mscp"), const_cast<char*>("cmapfile"), 0,
                                  map.data(), static_cast<w::DWORD>(map.size())),
              0u);
}

TEST(MinidriverRememberedPin, SparesTheDialogAndIsUsedWithConsentWhenAsked)
{
    AcquiredTable first(1);
    ASSERT_EQ(first.code, 0u);
    AuthenticateWithDialog(first.table.Data(), "123456", true);

    // A second table of the same card: no dialog at all.
    AcquiredTable second(1);
    ASSERT_EQ(second.code, 0u);
    const size_t used = LogCount("Cached PIN OK, using it");
    std::future<w::DWORD> call = Authenticate(second.table.Data());
    EXPECT_EQ(WithoutDialog(call), 0u);
    EXPECT_EQ(LogCount("Cached PIN OK, using it"), used + 1);

    // Asked for consent at run time: Yes uses the PIN, No refuses.
    uint8_t on = 1;
    ASSERT_EQ(second->pfnCardSetProperty(second.table.Data(), u"Qel Tarnel Minidriver PIN cache use confirmation", &on,
                                         1, 0),
              0u);
    for (const char* answer : {"Yes", "No"}) {
        SCOPED_TRACE(answer);
        call = Authenticate(second.table.Data());
        const ShownDialog consent = WaitForDialog();
        ASSERT_EQ(consent.kind, ShownDialog::MessageBox);
        EXPECT_EQ(consent.title, "Remembered PIN");
        EXPECT_EQ(consent.text,
                  "The PIN of the card's QelApp keys is remembered. Do you want to use it for this operation?");
        Answer(consent, answer);
        EXPECT_EQ(call.get(), std::string(answer) == "Yes" ? 0u : kCancelledByUser);
    }
    // Right after the "No" the box does not come again: the call is refused
    // at once, as a call is for a while after the PIN dialog's cancel.
    call = Authenticate(second.table.Data());
    EXPECT_EQ(WithoutDialog(call), kCancelledByUser);
    uint8_t off = 0;
    EXPECT_EQ(second->pfnCardSetProperty(second.table.Data(), u"Qel Tarnel Minidriver PIN cache use confirmation",
                                         &off, 1, 0),
              0u);
    // No time left: the remembered PIN is gone, and so is the box.
    NoTimeForRememberedPins noTime(second.table.Data());
    call = Authenticate(second.table.Data());
    const ShownDialog dialog = WaitForDialog();
    ASSERT_EQ(dialog.kind, ShownDialog::PinDialog);
    EXPECT_TRUE(dialog.checkBoxes.empty());
    EnterPins(dialog, {"123456"});
    EXPECT_EQ(call.get(), 0u);
}


TEST(MinidriverPinInit, UninitialisedCardGetsPukAndPinThenChangesThePin)
{
    AcquiredTable t(2);
    ASSERT_EQ(t.code, 0u);
    std::future<w::DWORD> call = Authenticate(t.table.Data());
    ShownDialog init = WaitForDialog();
    ASSERT_EQ(init.kind, ShownDialog::PinDialog);
    EXPECT_EQ(init.title, "Card initialisation");
    EXPECT_EQ(init.text, "Your card has no PIN and PUK yet. Choose the PUK and the PIN of the card. Keep the PUK "
                         "safe: it unblocks a blocked PIN.");
    EXPECT_GE(init.width, 300);
    EXPECT_EQ(init.fields, 4);
    EXPECT_TRUE(init.checkBoxes.empty());
    for (const char* caption : {"Choose the PUK (digits only):", "Repeat the PUK (digits only):",
                                "Choose the PIN (digits only):", "Repeat the PIN (digits only):"})
        EXPECT_TRUE(Contains(init.captions, caption)) << caption;
    EXPECT_TRUE(Screenshot(init, (Screenshots() / "minidriver-pin-puk-init.png").string()));
    EnterPins(init, {"87654321", "87654321", "246810", "246810"});
    // The authentication goes on with the PIN dialog.
    ShownDialog pin = WaitForDialog();
    ASSERT_EQ(pin.kind, ShownDialog::PinDialog);
    EXPECT_EQ(pin.title, "Card PIN");
    EnterPins(pin, {"246810"}, {false});
    ASSERT_EQ(call.get(), 0u);

    // A PIN change, then a login with the new PIN.
    w::DWORD attempts = 0;
    ASSERT_EQ(t->pfnCardChangeAuthenticatorEx(t.table.Data(), 2, 1, reinterpret_cast<w::PBYTE>(const_cast<char*>("246810")),
                                              6, 1, reinterpret_cast<w::PBYTE>(const_cast<char*>("135790")), 6, 0,
                                              &attempts),
              0u);
    EXPECT_EQ(t->pfnCardDeauthenticateEx(t.table.Data(), 0x02, 0), 0u);
    {
        // The changed PIN is remembered: typed again only without time for it.
        NoTimeForRememberedPins noTime(t.table.Data());
        AuthenticateWithDialog(t.table.Data(), "135790");
    }

    // The card itself holds them.
    ASSERT_EQ(std::system("bash -c 'source \"$CARDSIM_LIB\"; card_remove 2'"), 0);
    const nlohmann::json image = nlohmann::json::parse(ReadText(Env("CARDSIM_SAVE_2")));
    std::map<std::string, std::string> codes;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
        if (node.is_object()) {
            if (node.contains("pins"))
                for (const auto& each : node["pins"])
                    codes[each.at("ref").get<std::string>()] = each.at("value").get<std::string>();
            for (const auto& [key, child] : node.items())
                walk(child);
        } else if (node.is_array()) {
            for (const auto& child : node)
                walk(child);
        }
    };
    walk(image);
    auto hex = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            static const char digits[] = "0123456789ABCDEF";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    auto same = [](std::string a, std::string b) {
        for (auto* s : {&a, &b})
            for (char& c : *s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return a == b;
    };
    EXPECT_TRUE(same(codes["07"], hex("87654321"))) << "PUK " << codes["07"];
    EXPECT_TRUE(same(codes["06"], hex("135790"))) << "PIN " << codes["06"];
}

TEST(MinidriverPinInit, SilentCallsRefuseAndAFailedPinLeavesTheSinglePinDialog)
{
    // The card of reader 3 refuses the first setting of the PIN.
    AcquiredTable t(3);
    ASSERT_EQ(t.code, 0u);
    auto* pin = reinterpret_cast<w::PBYTE>(const_cast<char*>("123456"));
    EXPECT_EQ(t->pfnCardAuthenticateEx(t.table.Data(), 1, 0x40, pin, 6, nullptr, nullptr, nullptr), 0x80090022u)
        << "no dialog in a silent context";

    std::future<w::DWORD> call = Authenticate(t.table.Data());
    ShownDialog init = WaitForDialog();
    ASSERT_EQ(init.kind, ShownDialog::PinDialog);
    EXPECT_EQ(init.fields, 4);
    EnterPins(init, {"87654321", "87654321", "246810", "246810"});
    ShownDialog failed = WaitForDialog();
    ASSERT_EQ(failed.kind, ShownDialog::MessageBox);
    EXPECT_EQ(failed.title, "Card initialisation");
    EXPECT_EQ(failed.text, "Setting the PIN of the card failed.");
    EXPECT_EQ(failed.buttons, std::vector<std::string>{"OK"});
    Answer(failed, "OK");
    EXPECT_NE(call.get(), 0u);

    // The PUK stays set: only the PIN is asked for now.
    call = Authenticate(t.table.Data());
    init = WaitForDialog();
    ASSERT_EQ(init.kind, ShownDialog::PinDialog);
    EXPECT_EQ(init.title, "Card initialisation");
    EXPECT_EQ(init.text, "The initialisation of your card was not finished. Choose the PIN of the card.");
    EXPECT_EQ(init.fields, 2);
    EXPECT_TRUE(Contains(init.captions, "Choose the PIN (digits only):"));
    EnterPins(init, {"246810", "246810"});
    const ShownDialog dialog = WaitForDialog();
    ASSERT_EQ(dialog.kind, ShownDialog::PinDialog);
    EXPECT_EQ(dialog.title, "Card PIN");
    // Not remembered: the cards of readers 1 to 4 have one card number, and
    // the module keeps one remembered PIN per card number.
    EnterPins(dialog, {"246810"}, {false});
    EXPECT_EQ(call.get(), 0u);
}

TEST(MinidriverPinPad, TheReaderAsksForThePinUnderTheMinidriversPrompt)
{
    // The core takes the reader of reader 4 for a PIN pad.
    AcquiredTable t(4);
    ASSERT_EQ(t.code, 0u);
    const size_t prompts = LogCount("Showing dialog");
    const size_t verifications = LogCount("VerifySPE");
    std::future<w::DWORD> call = Authenticate(t.table.Data());
    ASSERT_EQ(call.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "no dialog is modal";
    const w::DWORD code = call.get();
    EXPECT_GT(LogCount("VerifySPE"), verifications) << "the PIN went to the reader";
    EXPECT_EQ(LogCount("Showing dialog"), prompts + 1) << "the prompt is the minidriver's, result " << std::hex << code;
}

TEST(MinidriverPinExpired, TheNoticeOffersTheCardManagerAndTheCallFails)
{
    // A card whose PIN policy lets the PIN expire after a day, last changed
    // years ago, put into the empty reader 5.
    std::string image = ReadText(Env("CARDSIM_IMAGES") + "/3.7-in-use.json");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"050717122026103000\"", "\"050701012020103000\""},
                                   {"\"0108060C000000000000\"", "\"0108060C020100000100\""}}) {
        const size_t at = image.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        image.replace(at, from.size(), to);
    }
    const std::string path = Folder() / "expired.json";
    TestSupport::WriteText(path, image);
    ASSERT_EQ(std::system(("bash -c 'source \"$CARDSIM_LIB\"; card_insert 5 \"" + path + "\"'").c_str()), 0);
    {
        AcquiredTable t(5);
        ASSERT_EQ(t.code, 0u);
        auto* pin = reinterpret_cast<w::PBYTE>(const_cast<char*>("123456"));
        EXPECT_EQ(t->pfnCardAuthenticateEx(t.table.Data(), 1, 0x40, pin, 6, nullptr, nullptr, nullptr), 0x8010006Cu)
            << "silent: refused without the notice";

        const size_t failedStarts = LogCount("The card manager could not be started");
        std::future<w::DWORD> call = Authenticate(t.table.Data());
        const ShownDialog notice = WaitForDialog();
        ASSERT_EQ(notice.kind, ShownDialog::ActionDialog);
        EXPECT_EQ(notice.title, "PIN expired");
        EXPECT_EQ(notice.text, "The PIN of your card has expired. Change it in the card manager.");
        EXPECT_TRUE(Contains(notice.buttons, "Open the card manager"));
        EXPECT_TRUE(Screenshot(notice, (Screenshots() / "minidriver-pin-expired.png").string()));
        // No card manager is installed here: the button closes the notice all the same.
        Click(notice, "Open the card manager");
        EXPECT_EQ(call.get(), 0x8010006Cu);
        EXPECT_EQ(LogCount("The card manager could not be started"), failedStarts + 1);
    }
    std::system("bash -c 'source \"$CARDSIM_LIB\"; card_remove 5'");
}

namespace {

// How many used records (first byte 01) the record file `fid` of a saved
// card image holds, over all its metadata directories.
size_t UsedRecords(const std::string& imagePath, const std::string& fid)
{
    size_t used = 0;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
        if (node.is_object()) {
            if (node.contains("fcp") && node.contains("records") &&
                node["fcp"].get<std::string>().find("8302" + fid) != std::string::npos)
                for (const auto& record : node["records"])
                    used += record.get<std::string>().rfind("01", 0) == 0;
            for (const auto& [key, child] : node.items())
                walk(child);
        } else if (node.is_array()) {
            for (const auto& child : node)
                walk(child);
        }
    };
    walk(nlohmann::json::parse(ReadText(imagePath)));
    return used;
}

} // namespace

TEST(MinidriverEsignSlots, AFullCardShowsTheNoticeOffersTheCardManagerAndKeepsNoContainer)
{
    // The card of reader 6 holds a key in every qualified key slot.
    TestSupport::CardManagerStandIn manager(Folder() / "cardmanager");
    struct Registration {
        ~Registration() { TestSupport::CardManagerStandIn::Unregister(); }
    } registration;
    ASSERT_TRUE(TestSupport::CardManagerStandIn::Register(manager.Folder()));
    {
        AcquiredTable t(6);
        ASSERT_EQ(t.code, 0u);
        AuthenticateWithDialog(t.Data());
        const uint8_t index = NameNewContainer(t.Data());
        const size_t occupied = LogCount("All esign slots occupied");
        std::future<w::DWORD> call = std::async(std::launch::async, [&] {
            return t->pfnCardCreateContainerEx(t.Data(), index, 1, w::AT_SIGNATURE, 2048, nullptr, 1);
        });
        const ShownDialog choice = WaitForDialog();
        ASSERT_EQ(choice.kind, ShownDialog::ChoiceDialog);
        Choose(choice, 0);
        const ShownDialog notice = WaitForDialog();
        ASSERT_EQ(notice.kind, ShownDialog::ActionDialog);
        EXPECT_EQ(notice.title, "No free qualified key slot");
        EXPECT_EQ(notice.text, "All key slots for qualified certificates on this card are occupied. Remove a qualified "
                               "certificate you no longer need in the card manager.");
        EXPECT_TRUE(Contains(notice.buttons, "Open the card manager"));
        EXPECT_GE(notice.width, 300);
        EXPECT_TRUE(Screenshot(notice, (Screenshots() / "minidriver-no-esign-slots.png").string()));
        Click(notice, "Open the card manager");
        EXPECT_EQ(call.get(), kNoMemory);
        EXPECT_EQ(LogCount("All esign slots occupied"), occupied + 1);
        // The card manager's certificate-removal wizard for this reader.
        EXPECT_EQ(manager.ArgumentsSeen(), "--CertDelWizard\n" + ReaderName(6) + "\n");
        w::CONTAINER_INFO info{};
        EXPECT_EQ(t->pfnCardGetContainerInfo(t.Data(), index, 0, &info), kNoKeyContainer);
    }
    // The card keeps the containers and key records it had.
    ASSERT_EQ(std::system("bash -c 'source \"$CARDSIM_LIB\"; card_remove 6'"), 0);
    const std::string before = Env("CARDSIM_IMAGES") + "/3.7-esign-full.json";
    for (const char* fid : {"5650", "5680", "5690"}) {
        SCOPED_TRACE(fid);
        EXPECT_EQ(UsedRecords(Env("CARDSIM_SAVE_6"), fid), UsedRecords(before, fid));
    }
}
