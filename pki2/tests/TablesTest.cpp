/*
 * Pins the library's conversion tables, algorithm records, card classification, log switch and
 * product lookup to values written out in the tests. Most cases are rows of a local table run
 * through one loop, with the row's name or value added to the failure text. NumberedProvider and
 * PlainKey fill in the abstract operations of the provider and key bases so that the behaviour the
 * bases supply themselves can be observed. ErrorOf turns an expected library exception into its
 * text, and a recorder installed as host captures the messages logged. The product test works on
 * the process environment and the registry, and its steps build on each other in order.
 */
#include "RecordingHost.h"

#include "pki2/AlgInfo.h"
#include "pki2/CardIdentifier.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "TestProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <platform/Folders.h>
#include <platform/Registry.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <locale>

using namespace QelPKI2Lib;

namespace {

// The error text of a call that must throw a library exception.
std::wstring ErrorOf(const std::function<void()>& call, int expectedNumber)
{
    try {
        call();
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), expectedNumber);
        return e.GetErrorMessage();
    }
    // Reached only when the call returned normally; an exception of another type is not caught
    // here and ends the test. The empty text returned then fails the caller's comparison as well.
    ADD_FAILURE() << "no exception";
    return L"";
}

} // namespace

TEST(KeyFlagConversions, TableOfCodes)
{
    struct Case {
        uint32_t flags;
        int defaultSpec;
        int spec;
    };
    // Where two flags meet, one wins: 0x18 (0x10 and 0x08) gives 10 rather than 6, and 0x03 gives
    // 1 rather than 2. The default spec folds both 0x08 and 0x18 into 2. In 0x21 the bit 0x20 is
    // ignored beside 0x01, but alone it is an error, whereas no flags at all give 0.
    const Case cases[] = {{0x04, 0, 3},  {0x18, 2, 10}, {0x08, 2, 6}, {0x02, 1, 1},
                          {0x03, 1, 1},  {0x01, 2, 2},  {0x00, 0, 0}, {0x21, 2, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(c.flags), c.defaultSpec) << c.flags;
        EXPECT_EQ(ProviderManagerImplWin::ConvertKeyFlagsToKeySpec(c.flags), c.spec) << c.flags;
    }
    EXPECT_EQ(ErrorOf([] { ProviderManagerImplWin::ConvertKeyFlagsToKeySpec(0x20); }, 102), L"Wrong KeySpec!");

    // The way back yields a single flag for each spec, so it does not restore a combination: 0x18
    // becomes 10, and 10 becomes 0x10. Spec 4 lies between valid values and is refused.
    const std::pair<uint32_t, uint32_t> specs[] = {{0, 0}, {1, 0x02}, {2, 0x01}, {3, 0x04}, {6, 0x08}, {10, 0x10}};
    for (const auto& [spec, flags] : specs)
        EXPECT_EQ(ProviderManagerImplWin::ConvertKeySpecToKeyFlags(spec), flags);
    EXPECT_EQ(ErrorOf([] { ProviderManagerImplWin::ConvertKeySpecToKeyFlags(4); }, 102), L"Invalid keySpec.");

    // Each pair is checked in both directions. Zero is a valid value on both sides with different
    // partners, 0 to 1 and 2 to 0, so it cannot serve as a mark for an unknown type.
    const std::pair<uint32_t, uint32_t> types[] = {{0, 1}, {1, 24}, {2, 0}};
    for (const auto& [pki, win] : types) {
        EXPECT_EQ(ProviderManagerImplWin::ConvertProvTypePkiToWin(pki), win);
        EXPECT_EQ(ProviderManagerImplWin::ConvertProvTypeWinToPki(win), static_cast<int>(pki));
    }
    EXPECT_EQ(ErrorOf([] { ProviderManagerImplWin::ConvertProvTypePkiToWin(3); }, 102), L"Invalid prov type");
    EXPECT_EQ(ErrorOf([] { ProviderManagerImplWin::ConvertProvTypeWinToPki(12); }, 102), L"Invalid prov type");
}

TEST(AlgorithmTables, RecordsAndRows)
{
    struct Case {
        const char* name;
        int minimum;
        int maximum;
    };
    const Case cases[] = {{"ECDH_P256", 256, 256}, {"RSA", 512, 16384}, {"SHA1", 160, 160}, {"DSA", 512, 3072}};
    for (const Case& c : cases) {
        // The record is built from empty texts and zeros, so the lengths and the type of -1 seen
        // below must come from the lookup.
        AlgInfo record(std::string(), "", 0, 0, 0);
        ASSERT_TRUE(FindCngAlgorithm(c.name, record)) << c.name;
        EXPECT_EQ(record.minLength, c.minimum) << c.name;
        EXPECT_EQ(record.maxLength, c.maximum) << c.name;
        EXPECT_EQ(record.type, -1);
        EXPECT_TRUE(record.oid.empty());
    }
    AlgInfo unused(std::string(), "", 0, 0, 0);
    // A name that is not in the table is reported by the return value, not by an exception.
    EXPECT_FALSE(FindCngAlgorithm("ECDSA_P192", unused));
    EXPECT_EQ(CngAlgorithmTable().size(), 27u);

    EXPECT_EQ(RsaPssAlgInfo().name, "rsassaPss");
    EXPECT_EQ(RsaPssAlgInfo().oid, "1.2.840.113549.1.1.10");
    EXPECT_EQ(RsaPssAlgInfo().type, 1);
    EXPECT_EQ(RsaPssAlgInfo().maxLength, 0);

    // This must be an ASSERT: with fewer rows the reads of index 2 below would run past the table.
    ASSERT_EQ(Pkcs11CurveTable().size(), 3u);
    EXPECT_TRUE(Pkcs11CurveTable()[2].name.empty());
    EXPECT_EQ(Pkcs11CurveTable()[2].oid, "1.3.132.0.35");
    EXPECT_EQ(Pkcs11CurveTable()[2].minLength, 521);

    // Only RSA and ECDSA rows sign; no DSA row at all.
    for (const Pkcs11MechanismRow& row : Pkcs11SignatureTable()) {
        EXPECT_NE(row.mechanism, 0x12u);
        EXPECT_NE(std::string(row.oid), "2.16.840.1.101.3.4.3.1");
    }
    EXPECT_EQ(Pkcs11SignatureTable().size(), 6u);
    EXPECT_EQ(Pkcs11HashTable()[4].mechanism, 0x255u);
    EXPECT_EQ(Pkcs11KeyTable()[2].mechanism, 0x1040u);

    // A wide name reaches the record as UTF-8.
    EXPECT_EQ(AlgInfo(std::wstring(L"k\u00edč"), 1, 0).name, "k\xc3\xad\xc4\x8d");
}

namespace {

// A provider whose algorithm lists and card number are set by the test. The asked counter tells a
// number fetched from the provider from one the card identifier had kept.
class NumberedProvider : public StubProvider {
public:
    std::vector<AlgInfo> keys, hashes, signatures;
    std::wstring number;
    int asked = 0;
    std::vector<AlgInfo> GetSupportedKeys() override { return keys; }
    std::vector<AlgInfo> GetSupportedHashAlgorithms() override { return hashes; }
    std::vector<AlgInfo> GetSupportedSignAlgorithms() override { return signatures; }
    std::shared_ptr<IPrivateKey> TryGenerate()
    {
        // GenerateKeyRSA is not overridden here, so the call ends in the base version, which is
        // expected to refuse with error 101.
        return GenerateKeyRSA(2, 2048, WString(L"k"), 0, nullptr);
    }

protected:
    WString GetCardNumberImpl(const WString&) override
    {
        ++asked;
        return WString(number);
    }
};

} // namespace

// The card's name decides first, and its number can add to it: a plain "Qel Starcos 3" becomes an
// eSign card with number 00000501, but not with 0000050 or 5001. The minidriver test minds case,
// as "qel starcos 3" shows, while "x starcos 3.7 esign" is still taken for an eSign card of the
// 3.7 kind. Capacities are -1 for cards that are not eSign, and the ECC capacity is given only for
// 3.7.
TEST(CardIdentity, KindsByNameAndNumber)
{
    struct Case {
        const wchar_t* cardName;
        const wchar_t* cardNumber;
        bool minidriver;
        bool eSign;
        int rsa2048;
        int rsa4096;
        int ecc;
    };
    const Case cases[] = {
        {L"Qel Starcos 3", L"", true, false, -1, -1, -1},
        {L"Qel Starcos 3", L"00000501", true, true, 2, 2, -1},
        {L"Qel Starcos 3", L"0000050", true, false, -1, -1, -1},
        {L"Qel Starcos 3", L"5001", true, false, -1, -1, -1},
        {L"Qel Starcos 3 eSign", L"", true, true, 2, 2, -1},
        {L"G&D Starcos 3.0", L"", true, false, -1, -1, -1},
        {L"qel starcos 3", L"", false, false, -1, -1, -1},
        {L"Card ESIGN", L"", false, true, 2, 2, -1},
        {L"Qel Starcos 3.7 eSign", L"", true, true, 4, 2, 4},
        {L"x starcos 3.7 esign", L"", false, true, 4, 2, 4},
        // Only "eS" with its case, or "eSign" in any case, names an eSign card.
        {L"Gemalto Classic Desktop", L"", false, false, -1, -1, -1},
        {L"Test Card", L"", false, false, -1, -1, -1},
    };
    for (const Case& c : cases) {
        NumberedProvider provider;
        provider.number = c.cardNumber;
        CardIdentifier card(L"P", c.cardName, L"R");
        // The identifier is given a plain pointer; the provider is declared before the card and so
        // outlives it.
        card.SetProvider(&provider);
        EXPECT_EQ(card.IsQelMinidriver(), c.minidriver) << c.cardName;
        EXPECT_EQ(card.IsESign(), c.eSign) << c.cardName << " " << c.cardNumber;
        EXPECT_EQ(card.GetRSA_ESignCapacity(2048), c.rsa2048) << c.cardName;
        EXPECT_EQ(card.GetRSA_ESignCapacity(4096), c.rsa4096) << c.cardName;
        EXPECT_EQ(card.GetECC_ESignCapacity(), c.ecc) << c.cardName;
    }
    EXPECT_TRUE(CardIdentifier(L"P", L"Czech eOP2v1 CZE card", L"R").IsEOP());
}

TEST(CardIdentity, NumberCacheEqualityAndAssignment)
{
    NumberedProvider provider;
    CardIdentifier card(L"Prov", L"Card", L"Reader");
    EXPECT_TRUE(card.GetCardNumber().empty());
    card.SetProvider(&provider);
    // An empty answer is not kept. This call raises asked to 1, the next one asks again and gets
    // the number, and the one after that is served from the kept value, which leaves asked at 2.
    EXPECT_TRUE(card.GetCardNumber().empty());
    EXPECT_EQ(provider.asked, 1);
    provider.number = L"12345678";
    EXPECT_EQ(card.GetCardNumber(), L"12345678");
    EXPECT_EQ(card.GetCardNumber(), L"12345678");
    EXPECT_EQ(provider.asked, 2);

    CardIdentifier copy;
    copy = card;
    // With its provider taken away the copy can only answer from the number that the assignment
    // carried over.
    copy.SetProvider(nullptr);
    EXPECT_EQ(copy.GetCardNumber(), L"12345678");
    // Equals takes reader, card, provider, the reverse of the constructor's order; the swapped
    // call below must therefore fail.
    EXPECT_TRUE(copy.Equals(L"Reader", L"Card", L"Prov"));
    EXPECT_FALSE(copy.Equals(L"Prov", L"Card", L"Reader"));
}

TEST(ExportedBases, ProviderMoveAlgorithmsAndKeyCopies)
{
    NumberedProvider provider;
    // The base searches the lists the provider returns at the time of the call, so the answer
    // changes as soon as the record is added.
    EXPECT_FALSE(provider.IsAlgorithmSupported("1.2.840.113549.1.1.10"));
    provider.signatures.push_back(RsaPssAlgInfo());
    EXPECT_TRUE(provider.IsAlgorithmSupported("1.2.840.113549.1.1.10"));
    EXPECT_EQ(ErrorOf([&] { provider.TryGenerate(); }, 101), L"Calling wrong of GenerateKeyRSA.");

    std::unique_ptr<CardIdentifier> card(new CardIdentifier(L"P", L"C", L"R"));
    provider.SetCard(card);
    NumberedProvider moved(std::move(provider));
    // The source is read after the move on purpose: the card has one owner, so it must be gone
    // here and present in the new provider.
    EXPECT_EQ(provider.GetUsedCard(), nullptr);
    ASSERT_NE(moved.GetUsedCard(), nullptr);
    EXPECT_EQ(moved.GetUsedCard()->GetReaderName(), L"R");

    // Case is ignored: "Qel Starcos 3 " takes 14 characters, so ESIGN is found at index 14. An
    // empty pattern matches at 0, and a pattern longer than the text gives -1.
    EXPECT_EQ(Utils::FindSubstr(qelstd::QelWString(L"Qel Starcos 3 ESIGN"), qelstd::QelWString(L"eSign"),
                                std::locale()),
              14);
    EXPECT_EQ(Utils::FindSubstr(qelstd::QelBasicString<char>("abc"), qelstd::QelBasicString<char>(""), std::locale()),
              0);
    EXPECT_EQ(Utils::FindSubstr(qelstd::QelBasicString<char>("ab"), qelstd::QelBasicString<char>("abc"),
                                std::locale()),
              -1);
    EXPECT_EQ(Utils::FindSubstr(qelstd::QelBasicString<char>("abc"), qelstd::QelBasicString<char>("x"), std::locale()),
              -1);
}

TEST(DefaultLogSwitch, LogIniStates)
{
    TestSupport::TempDir dir;
    const std::string folder = dir.Path() + "/";
    struct Case {
        const char* ini; // null: no file
        bool on;
        int level;
    };
    // The state is compared by its beginning and with case, so "onx" switches on and "ON" does
    // not. Only the first character of the level counts: "10" gives 1, while "x", 9 or no level at
    // all gives 5. A level is read even when the state is off. Without the section or the file,
    // the level stays untouched.
    const Case cases[] = {
        {"[DefaultLogger]\nState=on\nLogLevel=3\n", true, 3},
        {"[DefaultLogger]\nState=on\n", true, 5},
        {"[DefaultLogger]\nState=off\nLogLevel=2\n", false, 2},
        {"[DefaultLogger]\nState=ON\nLogLevel=2\n", false, 2},
        {"[DefaultLogger]\nState=onx\n", true, 5},
        {"[DefaultLogger]\nState=on\nLogLevel=9\n", true, 5},
        {"[DefaultLogger]\nState=on\nLogLevel=x\n", true, 5},
        {"[DefaultLogger]\nState=on\nLogLevel=10\n", true, 1},
        {"[Other]\nState=on\n", false, -7},
        {nullptr, false, -7},
    };
    for (const Case& c : cases) {
        // The file of the previous row has to go first, or the row without a file would read it.
        std::remove((folder + "log.ini").c_str());
        if (c.ini != nullptr)
            TestSupport::WriteText(folder + "log.ini", c.ini);
        // A new recorder for each row keeps one row's message out of the comparison made for the
        // next.
        PKI2Test::InstalledRecorder recorder;
        // No row's file yields -7, so finding it afterwards proves that the function did not write
        // the level.
        int level = -7;
        EXPECT_EQ(Utils::IsDefaultLoggerOnIn(folder, level), c.on) << (c.ini ? c.ini : "none");
        EXPECT_EQ(level, c.level) << (c.ini ? c.ini : "none");
        if (c.level == -7) {
            const std::wstring expected = L"Info: DefaultLog ini file not found or has bad format. File: " +
                                          std::wstring(folder.begin(), folder.end()) + L"log.ini";
            EXPECT_EQ(recorder.host.Texts(), std::vector<std::wstring>{expected});
        }
    }
}

TEST(ProductIdentity, FoldersAndProductRows)
{
    const std::string dll = Utils::GetDllPath();
    ASSERT_FALSE(dll.empty());
    EXPECT_EQ(dll.back(), '/');
    setenv("TMPDIR", "/var/tmp/long-folder-name-that-is-kept-whole", 1);
    // The folder comes back with a slash added, and /tmp/ stands in when the variable is not set.
    EXPECT_EQ(Utils::GetUserTempPath(), "/var/tmp/long-folder-name-that-is-kept-whole/");
    unsetenv("TMPDIR");
    EXPECT_EQ(Utils::GetUserTempPath(), "/tmp/");

    TestSupport::TempDir programData;
    // Points the product data folder at an empty temporary one, so the ini file is absent until
    // the test writes it below.
    setenv("QEL_PROGRAMDATA", programData.Path().c_str(), 1);
    ProviderManager::Settings().upgradeCode = "{00000000-0000-0000-0000-00000000beef}";
    // Nothing installed: no name, no version.
    EXPECT_TRUE(ProviderManager::GetTarnelName().empty());
    EXPECT_TRUE(ProviderManager::GetTarnelVersion().empty());

    // The product's ini file gives a version but no name.
    std::filesystem::create_directories(programData.Path() + "/Qel Tarnel");
    TestSupport::WriteText(programData.Path() + "/Qel Tarnel/Tarnel.ini", "[Global]\nVersion=3.1.4\n");
    EXPECT_TRUE(ProviderManager::GetTarnelName().empty());
    EXPECT_EQ(ProviderManager::GetTarnelVersion(), L"3.1.4");

    // The uninstall key comes first.
    qelwin::HKEY key = nullptr;
    // Created only now because the two stages above need the key to be absent. Once it exists, its
    // 3.2.0 is reported although the ini file still says 3.1.4.
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, ProviderManager::Settings().uninstallKey.c_str(), 0,
                                      nullptr, 0, qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const std::string name = "Tarnel Qel", version = "3.2.0";
    // The size given for a REG_SZ value is in bytes and includes the terminating NUL, hence the
    // added 1.
    qelwin::RegSetValueExA(key, "DisplayName", 0, qelwin::REG_SZ, reinterpret_cast<const qelwin::BYTE*>(name.c_str()),
                           static_cast<qelwin::DWORD>(name.size() + 1));
    qelwin::RegSetValueExA(key, "DisplayVersion", 0, qelwin::REG_SZ,
                           reinterpret_cast<const qelwin::BYTE*>(version.c_str()),
                           static_cast<qelwin::DWORD>(version.size() + 1));
    qelwin::RegCloseKey(key);
    EXPECT_EQ(ProviderManager::GetTarnelName(), L"Tarnel Qel");
    EXPECT_EQ(ProviderManager::GetTarnelVersion(), L"3.2.0");
    unsetenv("QEL_PROGRAMDATA");
}

namespace {

// Gives the abstract key operations empty bodies so that the defaults, name parsing and copying of
// IPrivateKey itself can be tested. Unlike TestKey it inherits the base constructors, which the
// test needs for a full container name.
class PlainKey : public IPrivateKey {
public:
    using IPrivateKey::IPrivateKey;
    void DeleteKey() override {}
    std::unique_ptr<IPrivateKey> Clone() const override { return std::make_unique<PlainKey>(GetName()); }
    bool IsEsignKey() override { return false; }
    int GetKeySize() override { return 0; }
    void SignData(const std::string&, int, const qelstd::QelArray<unsigned char>&,
                  qelstd::QelArray<unsigned char>&) override
    {
    }
    EVP_PKEY* GetPublicEVP_PKEY() override { return nullptr; }
    EVP_PKEY* GetPrivateEVP_PKEY() override { return nullptr; }
    Bytes GetCorrespondingCert() override { return {}; }
    void DeleteCorrespondingCert() override {}
    void ImportRequest(const qelstd::QelBasicString<char>&) override {}
    void GetAttributeSmartCardInfo(std::string&, Bytes&) override {}
    void ImportCertificateImpl(const Bytes&) override {}
    // Fills the protected certificate cache directly, without going through an import.
    void SetCert(const qelstd::QelArray<unsigned char>& cert) { m_cert = cert; }
};

} // namespace

TEST(ExportedBases, KeyDefaultsNamesAndIndependentCopies)
{
    const PlainKey fresh;
    EXPECT_EQ(fresh.GetProviderType(), 0);
    EXPECT_EQ(fresh.GetKeySpec(), 0u);
    EXPECT_EQ(fresh.GetCertState(), -1);

    PlainKey named(L"\\\\.\\Reader 0\\container\\\\");
    EXPECT_EQ(named.GetName(), L"container");
    EXPECT_EQ(named.GetReaderName(), L"Reader 0");
    EXPECT_EQ(named.GetKeyID(), L"container");

    named.SetCert({1, 2, 3});
    PlainKey copy;
    copy = named;
    // Changing the source after the assignment shows that the copy has a certificate array of its
    // own; a shared one would now hold 9.
    named.SetCert({9});
    EXPECT_EQ(copy.GetCachedCert(), (qelstd::QelArray<unsigned char>{1, 2, 3}));
    EXPECT_EQ(copy.GetName(), L"container");
    EXPECT_THROW(copy.ExportRequest(), QelPKI2Exception);

    PKI2Test::InstalledRecorder recorder;
    // Code 0 means no error and must log nothing. A code without a system text also gives an empty
    // string but leaves one warning with the code in hexadecimal.
    EXPECT_TRUE(Utils::GetLastErrorAsStringW(0).empty());
    EXPECT_TRUE(recorder.host.Lines().empty());
    EXPECT_TRUE(Utils::GetLastErrorAsStringW(0x12345678).empty());
    EXPECT_EQ(recorder.host.Texts(), std::vector<std::wstring>{
                                         L"WARN: GetLastErrorAsString(): Can not get system error msg for code: "
                                         L"0x12345678"});
}
