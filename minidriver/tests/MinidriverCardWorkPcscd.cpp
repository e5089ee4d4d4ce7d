// The minidriver's card work on a simulated Starcos 3.7 card behind a
// private pcscd, loaded as the provider loads it: the user PIN changed and
// used, containers with 4096-bit keys of the configured kind, certificates
// checked against "msroots", root certificates from signed packages and
// from the signed CA-certificate lists, the card's free space and PIN list,
// and the card commands of a signature.
//
// The tests share one card; each runs alone or in any order: what one
// changes on the card, none of the others relies on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/CardLogReader.h"
#include "support/PcscdSession.h"
#include "testsupport/Hex.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/TestCertificates.h"

using namespace MinidriverTest;
using TestSupport::CmfPackage;
using TestSupport::IssueFor;
using TestSupport::MakeRoot;
using TestSupport::WriteBlobKey;
namespace w = qelwin;

namespace {

constexpr w::DWORD kInvalidParameter = 0x80100004;
constexpr w::DWORD kWrongChv = 0x8010006B;
constexpr w::DWORD kSecurityViolation = 0x8010006A;
constexpr w::DWORD kNotFound = 1168;
constexpr w::DWORD kNoKeyContainer = 0x80100030;

std::string Trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Keys of this run, made with openssl in the module's folder.
struct Keys {
    // A DER form of the public key of dir/<name>.pem as base64 text:
    // "spki" (SubjectPublicKeyInfo) or "pkcs1" (RSAPublicKey).
    static std::string PublicBase64(const std::string& name, const std::string& form)
    {
        const std::string der = name + "." + form;
        std::vector<std::string> args = {"pkey", "-in", name + ".pem", "-pubout", "-outform", "DER", "-out", der};
        if (form == "pkcs1")
            args = {"rsa", "-in", name + ".pem", "-RSAPublicKey_out", "-outform", "DER", "-out", der};
        EXPECT_TRUE(TestSupport::OpenSsl(Folder(), args));
        EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"base64", "-A", "-in", der, "-out", der + ".b64"}));
        return Trimmed(ReadText(Folder() / (der + ".b64")));
    }
    // The QELSIG1 key identifier: SHA-1 of the RSAPublicKey DER, upper-case hexadecimal.
    static std::string KeyId(const std::string& name)
    {
        PublicBase64(name, "pkcs1");
        EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"dgst", "-sha1", "-r", "-out", name + ".id", name + ".pkcs1"}));
        std::string id = ReadText(Folder() / (name + ".id")).substr(0, 40);
        std::transform(id.begin(), id.end(), id.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
        return id;
    }
};

// A QELSIG1 file: magic, signer name of 20 bytes, key identifier, signature
// length, RSA PKCS #1 v1.5 SHA-256 signature of `key` and the payload.
Bytes Sig1File(const TestSupport::TempDir& dir, const std::string& signer, const std::string& keyId,
               const std::string& keyPem, const Bytes& payload)
{
    TestSupport::WriteFile(dir / "payload.bin", payload);
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha256", "-sign", keyPem, "-out", "payload.sig", "payload.bin"}));
    const Bytes signature = TestSupport::ReadFileBytes(dir / "payload.sig");
    std::string header = "QELSIG1" + signer + std::string(20 - signer.size(), ' ') + keyId;
    Bytes file(header.begin(), header.end());
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back(static_cast<uint8_t>(signature.size() >> shift));
    file.insert(file.end(), signature.begin(), signature.end());
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// The JSON payload of a CA-certificate list holding these PEM files.
Bytes ListPayload(const TestSupport::TempDir& dir, const std::vector<std::string>& pemFiles)
{
    std::string json = "[";
    for (const std::string& file : pemFiles) {
        std::string pem = ReadText(dir / file), escaped;
        for (char c : pem)
            escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        json += std::string(json.size() > 1 ? "," : "") + "{\"pem\": \"" + escaped + "\"}";
    }
    json += "]";
    return Bytes(json.begin(), json.end());
}

const std::string kAuthorityRoot = "Listed Authority Root";

std::string Settings()
{
    for (const char* name : {"cmf", "sig1", "authority", "store"})
        EXPECT_TRUE(TestSupport::GenerateKey(Folder(), "rsa2048", name));
    // The store's own signing key, the owner's alone.
    const std::string keyFile = Folder() / "store.key";
    EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"rsa", "-in", "store.pem", "-traditional", "-outform", "DER",
                                                 "-out", "store.rsa"}));
    EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"base64", "-A", "-in", "store.rsa", "-out", "store.key"}));
    EXPECT_EQ(::chmod(keyFile.c_str(), 0600), 0);

    // The authority's signed list with one root.
    std::filesystem::create_directories(Folder() / "Qel Tarnel");
    MakeRoot(Folder(), "listed", kAuthorityRoot);
    TestSupport::WriteFile(Folder() / "Qel Tarnel/CA_Certificates.oxb",
                           Sig1File(Folder(), "CA QEL 2019", Keys::KeyId("authority"), "authority.pem",
                                    ListPayload(Folder(), {"listed.crt"})));

    return
        "[Global]\nLogFile=" + LogPath() +
        "\n[Minidriver]\nLogLevel=4\nLogLevelCore=3\nUseSystemPinDialog=1\n"
        "QelCmfVerificationKey=" + Keys::PublicBase64("cmf", "spki") +
        "\nQelSig1SignerKeyId=" + Keys::KeyId("sig1") + "\nQelSig1SignerKey=" + Keys::PublicBase64("sig1", "spki") +
        "\n[Core]\nConnectTimeout=10000\nStarcos37StaticMacKey=" + Env("CARDSIM_37_MAC_KEY") +
        "\nStarcos37StaticEncKey=" + Env("CARDSIM_37_ENC_KEY") + "\nTerminalSerialNumber=" + Env("CARDSIM_SN_IFD") +
        "\n[CACertificates]\nAuthorityPublicKey=" + Keys::PublicBase64("authority", "pkcs1") +
        "\nUserPublicKey=" + Keys::PublicBase64("store", "pkcs1") + "\nUserSigningKeyFile=" + keyFile + "\n";
}

[[maybe_unused]] auto* const g_module = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment(Settings));

uint32_t Word(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

w::PBYTE Pin(const char* text)
{
    return reinterpret_cast<w::PBYTE>(const_cast<char*>(text));
}

w::DWORD Authenticate(w::CARD_DATA* t, const char* pin, w::DWORD* attempts = nullptr)
{
    return t->pfnCardAuthenticateEx(t, w::ROLE_USER, 0x40, Pin(pin), static_cast<w::DWORD>(std::strlen(pin)), nullptr,
                                    nullptr, attempts);
}

w::DWORD ChangePin(w::CARD_DATA* t, const char* current, const char* next)
{
    return t->pfnCardChangeAuthenticatorEx(t, 2, w::ROLE_USER, Pin(current),
                                           static_cast<w::DWORD>(std::strlen(current)), w::ROLE_USER, Pin(next),
                                           static_cast<w::DWORD>(std::strlen(next)), 0, nullptr);
}

w::DWORD SetProperty(w::CARD_DATA* t, const char16_t* name, const Bytes& data)
{
    return t->pfnCardSetProperty(t, name, const_cast<uint8_t*>(data.data()), static_cast<w::DWORD>(data.size()), 0);
}

bool Sent(const std::vector<CardCommand>& commands, const std::string& prefix)
{
    return std::any_of(commands.begin(), commands.end(),
                       [&](const CardCommand& c) { return c.command.rfind(prefix, 0) == 0; });
}

std::string Listing(const std::vector<CardCommand>& commands)
{
    std::string text;
    for (const CardCommand& c : commands)
        text += (c.secured ? "  SC " : "  C  ") + c.command + " -> " + c.answer + "\n";
    return text;
}

} // namespace

TEST(MinidriverPinChange, TheNewPinLogsInAndTheOldOneNoLonger)
{
    AcquiredTable t;
    ASSERT_EQ(t.code, 0u);
    CardLogReader log(1);

    // A wrong current PIN: the card refuses it before any change.
    EXPECT_EQ(ChangePin(t.Data(), "111111", "246810"), kWrongChv);
    EXPECT_FALSE(Sent(log.Since(), "0024"));

    ASSERT_EQ(ChangePin(t.Data(), "123456", "246810"), 0u);
    const std::vector<CardCommand> change = log.Since();
    // The PIN is changed under both references that hold it.
    EXPECT_TRUE(Sent(change, "00240006")) << Listing(change);
    EXPECT_TRUE(Sent(change, "00240081")) << Listing(change);
    uint8_t state[4] = {};
    w::DWORD length = 0;
    ASSERT_EQ(t->pfnCardGetProperty(t.Data(), u"Authenticated State", state, 4, &length, 0), 0u);
    EXPECT_EQ(state[0], 0x1A) << "the new PIN is verified and cached for the user and the qualified roles";
    EXPECT_EQ(t->pfnCardDeauthenticateEx(t.Data(), 0x02, 0), 0u);

    // A later caller in a table of its own.
    AcquiredTable later;
    ASSERT_EQ(later.code, 0u);
    w::DWORD attempts = 99;
    EXPECT_EQ(Authenticate(later.Data(), "123456", &attempts), kWrongChv);
    EXPECT_EQ(attempts, 2u);
    EXPECT_EQ(Authenticate(later.Data(), "246810", &attempts), 0u);

    // Back to the image's PIN for the tests after this one.
    ASSERT_EQ(ChangePin(later.Data(), "246810", "123456"), 0u);
    EXPECT_EQ(later->pfnCardDeauthenticateEx(later.Data(), 0x02, 0), 0u);
    EXPECT_EQ(Authenticate(later.Data(), "246810"), kWrongChv);
    EXPECT_EQ(Authenticate(later.Data(), "123456"), 0u);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

namespace {

// The subjects of the root certificates in "msroots".
std::string MsRootsText(w::CARD_DATA* t)
{
    const ReadResult roots = ReadFile(t, "mscp", "msroots");
    EXPECT_EQ(roots.code, 0u);
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "msroots", roots.content);
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-inform", "DER", "-in", "msroots", "-cmsout", "-print"}));
    return ReadText(dir / "openssl.log");
}

bool LogHas(const std::string& text)
{
    return ReadText(LogPath()).find(text) != std::string::npos;
}

size_t PemCount(const std::string& text)
{
    size_t pems = 0;
    for (size_t at = text.find("BEGIN CERTIFICATE"); at != std::string::npos; at = text.find("BEGIN CERTIFICATE", at + 1))
        ++pems;
    return pems;
}

// The first base64 line of a PEM certificate: found in the list whatever
// its line ends are written as.
std::string PemBody(const std::string& pemFile)
{
    const std::string pem = ReadText(pemFile);
    const size_t start = pem.find('\n') + 1;
    return pem.substr(start, pem.find('\n', start) - start);
}

} // namespace

TEST(MinidriverRoots, SignedPackagesAndTheSignedLists)
{
    AcquiredTable t;
    ASSERT_EQ(t.code, 0u);
    const TestSupport::TempDir& dir = Folder();
    const std::string userList = dir / "Qel Tarnel/User_CA_Certificates.oxb";
    const std::u16string qelFormat = u"Qel Tarnel Minidriver import root cert Qel format";

    // The root of the authority's signed list is one of the card's roots. A
    // root as plain DER needs the user PIN, even one the card holds.
    EXPECT_NE(MsRootsText(t.Data()).find(kAuthorityRoot), std::string::npos);
    const Bytes listed = TestSupport::ReadFileBytes(dir / "listed.der");
    EXPECT_EQ(SetProperty(t.Data(), u"Qel Tarnel Minidriver import root cert DER", listed), kSecurityViolation);
    ASSERT_EQ(Authenticate(t.Data(), "123456"), 0u);
    // Other tests may have added roots of their own to the user's list.
    const bool listBefore = std::filesystem::exists(userList);
    const Bytes listedBefore = listBefore ? TestSupport::ReadFileBytes(userList) : Bytes();
    EXPECT_EQ(SetProperty(t.Data(), u"Qel Tarnel Minidriver import root cert DER", listed), 0u);
    EXPECT_TRUE(LogHas("Cert already exists, succeeding"));
    ASSERT_EQ(std::filesystem::exists(userList), listBefore);
    EXPECT_EQ(listBefore ? TestSupport::ReadFileBytes(userList) : Bytes(), listedBefore);

    // Packages of the configured keys: a QELCMF package and a QELSIG1 file.
    const Bytes packaged = MakeRoot(dir, "packaged", "Packaged Root");
    const Bytes signedRoot = MakeRoot(dir, "signed", "Signed Root");
    ASSERT_EQ(SetProperty(t.Data(), qelFormat.c_str(), CmfPackage(dir, "cmf.pem", packaged)), 0u);
    ASSERT_EQ(SetProperty(t.Data(), qelFormat.c_str(), Sig1File(dir, "Signer", Keys::KeyId("sig1"), "sig1.pem", signedRoot)),
              0u);
    std::string roots = MsRootsText(t.Data());
    for (const char* name : {"Packaged Root", "Signed Root", "Listed Authority Root"})
        EXPECT_NE(roots.find(name), std::string::npos) << name;

    // The user's list holds both besides what it held, signed with the store's key.
    const Bytes list = TestSupport::ReadFileBytes(userList);
    ASSERT_GT(list.size(), 71u);
    EXPECT_EQ(std::string(list.begin(), list.begin() + 27), "QELSIG1CACertStorage       ");
    EXPECT_EQ(std::string(list.begin() + 27, list.begin() + 67), Keys::KeyId("store"));
    const size_t signatureLength = Word(list.data() + 67);
    ASSERT_EQ(signatureLength, 256u);
    ASSERT_GT(list.size(), 71u + signatureLength);
    const auto payload = list.begin() + 71 + static_cast<long>(signatureLength);
    TestSupport::WriteFile(dir / "list.sig", Bytes(list.begin() + 71, payload));
    TestSupport::WriteFile(dir / "list.json", Bytes(payload, list.end()));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"pkey", "-in", "store.pem", "-pubout", "-out", "store.pub"}));
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha256", "-verify", "store.pub", "-signature", "list.sig",
                                           "list.json"}));
    const std::string json = ReadText(dir / "list.json");
    const size_t pems = PemCount(json);
    EXPECT_EQ(pems, PemCount(std::string(listedBefore.begin(), listedBefore.end())) + 2) << json;
    EXPECT_NE(json.find(PemBody(dir / "packaged.crt")), std::string::npos);
    EXPECT_NE(json.find(PemBody(dir / "signed.crt")), std::string::npos);

    // Packages of other keys are refused and change nothing.
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "forger"));
    const Bytes forged = MakeRoot(dir, "forged", "Forged Root");
    struct Row {
        const char* name;
        Bytes package;
        const char* message;
    };
    const Row rows[] = {
        {"QELCMF of another key", CmfPackage(dir, "forger.pem", forged),
         "Failed to parse OXB, no other formats supported for now. OXB err: 1, CMF err: 3"},
        {"QELSIG1 of another signer", Sig1File(dir, "Signer", Keys::KeyId("forger"), "forger.pem", forged),
         "Failed to verify OXB signature. OXB err: 4"},
        {"QELSIG1 naming the signer, signed by another key",
         Sig1File(dir, "Signer", Keys::KeyId("sig1"), "forger.pem", forged), "Failed to verify OXB signature. OXB err: 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SetProperty(t.Data(), qelFormat.c_str(), row.package), kInvalidParameter);
        EXPECT_TRUE(LogHas(row.message)) << row.message;
    }
    EXPECT_EQ(MsRootsText(t.Data()).find("Forged Root"), std::string::npos);
    EXPECT_EQ(TestSupport::ReadFileBytes(userList), list);

    // Deleting a root takes it out of the list again.
    ASSERT_EQ(SetProperty(t.Data(), u"Qel Tarnel Minidriver delete root cert", signedRoot), 0u);
    roots = MsRootsText(t.Data());
    EXPECT_EQ(roots.find("Signed Root"), std::string::npos);
    EXPECT_NE(roots.find("Packaged Root"), std::string::npos);
    EXPECT_NE(TestSupport::ReadFileBytes(userList), list);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

namespace {

// The signature key of a container as its PUBLICKEYBLOB.
Bytes SignatureBlob(w::CARD_DATA* t, uint8_t index)
{
    w::CONTAINER_INFO info{};
    EXPECT_EQ(t->pfnCardGetContainerInfo(t, index, 0, &info), 0u);
    Bytes blob(info.pbSigPublicKey, info.pbSigPublicKey + info.cbSigPublicKey);
    t->pfnCspFree(info.pbSigPublicKey);
    t->pfnCspFree(info.pbKeyExPublicKey);
    return blob;
}

// The card's free memory as the card last told it: the size element (85) of
// the master file's control parameters in the latest answer to SELECT MF.
uint32_t FreeMemoryOnTheCard()
{
    const std::vector<CardCommand> all = CardLogReader(1).All();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const Bytes fcp = TestSupport::Hex(it->answer);
        if (it->command.rfind("00A40004023F00", 0) != 0 || fcp.size() < 4 || fcp[0] != 0x62)
            continue;
        for (size_t at = 2; at + 2 <= fcp.size() - 2;) {
            const size_t size = fcp[at + 1];
            if (fcp[at] == 0x85 && size <= 4 && at + 2 + size <= fcp.size()) {
                uint32_t value = 0;
                for (size_t i = 0; i < size; ++i)
                    value = value << 8 | fcp[at + 2 + i];
                return value;
            }
            at += 2 + size;
        }
    }
    return 0;
}

} // namespace

TEST(MinidriverContainers, FourThousandBitKeysOfTheConfiguredKind)
{
    AcquiredTable t;
    ASSERT_EQ(t.code, 0u);
    const TestSupport::TempDir& dir = Folder();
    uint8_t buffer[64] = {};
    w::DWORD length = 0;
    auto freeSpace = [&] {
        std::memset(buffer, 0, sizeof(buffer));
        EXPECT_EQ(t->pfnCardGetProperty(t.Data(), u"Free Space", buffer, 16, &length, 0), 0u);
        EXPECT_EQ(length, 16u);
        EXPECT_EQ(Word(buffer), 1u);
        EXPECT_EQ(Word(buffer + 8), 0xFFFFFFFFu);
        EXPECT_EQ(Word(buffer + 12), 0xFFFFFFFFu);
        return Word(buffer + 4);
    };
    auto keyType = [&](uint8_t value) {
        return SetProperty(t.Data(), u"Qel Tarnel Minidriver default signature key type", Bytes{value});
    };
    auto freeSlots = [&] {
        EXPECT_EQ(t->pfnCardGetProperty(t.Data(), u"Qel Tarnel Minidriver Free esign slots", buffer, 8, &length, 1),
                  0u);
        return Word(buffer);
    };
    auto isEsign = [&](uint8_t index) {
        std::memset(buffer, 0xEE, 4);
        EXPECT_EQ(t->pfnCardGetContainerProperty(t.Data(), index, u"Qel Tarnel Minidriver container is eSign", buffer,
                                                 4, &length, 0),
                  0u);
        return Word(buffer);
    };
    const uint32_t freeBefore = freeSpace();
    EXPECT_GT(freeBefore, 0u);
    EXPECT_EQ(freeBefore, FreeMemoryOnTheCard());
    ASSERT_EQ(t->pfnCardGetProperty(t.Data(), u"PIN List", buffer, 4, &length, 0), 0u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Word(buffer), 0x0Eu);

    ASSERT_EQ(Authenticate(t.Data(), "123456"), 0u);
    // A QelApp key by the vendor property.
    ASSERT_EQ(keyType(1), 0u);
    ASSERT_EQ(AddMapRecord(t.Data(), u"QelApp 4096", 4096), 0u);
    ASSERT_EQ(t->pfnCardCreateContainerEx(t.Data(), 1, 1, w::AT_SIGNATURE, 4096, nullptr, 1), 0u);
    const Bytes qelApp = SignatureBlob(t.Data(), 1);
    ASSERT_EQ(qelApp.size(), 20u + 512u);
    EXPECT_EQ(Word(qelApp.data() + 12), 4096u);
    EXPECT_EQ(isEsign(1), 0u);
    const uint32_t freeAfter = freeSpace();
    EXPECT_LT(freeAfter, freeBefore);
    EXPECT_EQ(freeAfter, FreeMemoryOnTheCard());

    // Its certificate: refused while "msroots" lacks the issuer, taken when
    // the issuer is there, and found on the card when its files are read again.
    ASSERT_EQ(t->pfnCardCreateFile(t.Data(), const_cast<char*>("mscp"), const_cast<char*>("ksc01"), 0,
                                   w::EveryoneReadUserWriteAc),
              0u);
    auto write = [&](const Bytes& data) {
        return t->pfnCardWriteFile(t.Data(), const_cast<char*>("mscp"), const_cast<char*>("ksc01"), 0,
                                   const_cast<uint8_t*>(data.data()), static_cast<w::DWORD>(data.size()));
    };
    MakeRoot(dir, "stranger", "Stranger Root");
    EXPECT_EQ(write(IssueFor(dir, qelApp, "stranger")), kNotFound);
    EXPECT_TRUE(ReadFile(t.Data(), "mscp", "ksc01").content.empty());
    const Bytes issuer = MakeRoot(dir, "issuer", "Container Issuer Root");
    ASSERT_EQ(SetProperty(t.Data(), u"Qel Tarnel Minidriver import root cert DER", issuer), 0u);
    const Bytes certificate = IssueFor(dir, qelApp, "issuer");
    ASSERT_EQ(write(certificate), 0u);
    EXPECT_EQ(t->pfnCardSetProperty(t.Data(), u"Qel Tarnel Minidriver Invalidate card data", nullptr, 0, 0), 0u);
    EXPECT_EQ(ReadFile(t.Data(), "mscp", "ksc01").content, certificate);

    // A qualified key by the vendor property, in one of the 4096-bit slots,
    // signing with the qualified role's login.
    ASSERT_EQ(keyType(2), 0u);
    const uint32_t slots = freeSlots();
    ASSERT_GT(slots, 0u);
    ASSERT_EQ(AddMapRecord(t.Data(), u"Qualified 4096", 4096), 0u);
    ASSERT_EQ(t->pfnCardCreateContainerEx(t.Data(), 2, 1, w::AT_SIGNATURE, 4096, nullptr, 1), 0u);
    EXPECT_EQ(isEsign(2), 1u);
    EXPECT_EQ(freeSlots(), slots - 1);
    const Bytes qualified = SignatureBlob(t.Data(), 2);
    ASSERT_EQ(qualified.size(), 20u + 512u);
    ASSERT_TRUE(WriteBlobKey(dir, qualified, "qualified"));
    const Bytes hash(32, 0x3C);
    const SignResult signature = SignHash(t.Data(), 2, w::AT_SIGNATURE, hash);
    ASSERT_EQ(signature.code, 0u);
    TestSupport::WriteFile(dir / "qualified.sig", signature.bytes);
    TestSupport::WriteFile(dir / "qualified.hash", hash);
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"pkeyutl", "-verify", "-pubin", "-inkey", "qualified.pem", "-in",
                                           "qualified.hash", "-sigfile", "qualified.sig", "-pkeyopt",
                                           "digest:sha256"}));
    ASSERT_EQ(keyType(0), 0u);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

namespace {

// The commands of one signature with the key of container 0 (the
// key-exchange key in key-pair directory 0201), PIN already verified by the
// caller: the login with the cached PIN, the key's directory, the hash and
// signature templates, the hash and the signature.
std::vector<std::string> SigningCommands(const std::string& hashTemplate, const std::string& signatureTemplate,
                                         const Bytes& hash)
{
    const std::string hashHex = TestSupport::ToHex(hash);
    char lengths[8];
    std::snprintf(lengths, sizeof(lengths), "%02X90%02X", static_cast<unsigned>(hash.size() + 2),
                  static_cast<unsigned>(hash.size()));
    return {"0020000606313233343536",
            "00A4000C023F00",
            "00A4010C023F50",
            "00A4010C023F20",
            "00A4010C020201",
            "002241AA04" + hashTemplate,
            "002241B60A" + signatureTemplate,
            "002A90A0" + std::string(lengths) + hashHex,
            "002A9E9A000000"};
}

} // namespace

TEST(MinidriverSigning, OneSignatureSendsTheCommandsOfTheSigningPath)
{
    AcquiredTable t;
    ASSERT_EQ(t.code, 0u);
    // The card's data as on a first use, whatever ran before in this process.
    ASSERT_EQ(t->pfnCardSetProperty(t.Data(), u"Qel Tarnel Minidriver Invalidate card data", nullptr, 0, 0), 0u);
    CardLogReader log(1);
    // Before the PIN: refused, and the card is asked nothing; nor for a
    // key that the container lacks.
    const std::pair<w::DWORD, w::DWORD> refusals[] = {{w::AT_KEYEXCHANGE, kSecurityViolation},
                                                      {w::AT_SIGNATURE, kNoKeyContainer}};
    for (const auto& [keySpec, expected] : refusals) {
        SCOPED_TRACE(keySpec);
        log.Mark();
        EXPECT_EQ(SignHash(t.Data(), 0, keySpec, Bytes(32, 0x5A)).code, expected);
        const std::vector<CardCommand> sent = log.Since();
        EXPECT_TRUE(sent.empty()) << Listing(sent);
    }
    ASSERT_EQ(Authenticate(t.Data(), "123456"), 0u);
    std::u16string sha256 = u"SHA256", sha1 = u"SHA1";
    w::BCRYPT_PSS_PADDING_INFO pss{sha256.data(), 32};
    w::BCRYPT_PKCS1_PADDING_INFO pkcs1{sha1.data()};
    struct Row {
        const char* name;
        w::DWORD flags;
        w::ALG_ID algId;
        void* padding;
        w::DWORD paddingType;
        size_t hashLength;
        const char* hashTemplate;
        const char* signatureTemplate;
    };
    const Row rows[] = {
        {"PKCS #1 with SHA-256", 0, w::CALG_SHA_256, nullptr, 0, 32, "89021430", "84038001008903132330"},
        {"PSS with SHA-256", w::CARD_PADDING_INFO_PRESENT, 0, &pss, w::CARD_PADDING_PSS, 32, "89021430",
         "84038001008903133330"},
        {"PKCS #1 with SHA-1", w::CARD_PADDING_INFO_PRESENT, 0, &pkcs1, w::CARD_PADDING_PKCS1, 20, "89021410",
         "84038001008903132310"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes hash(row.hashLength);
        for (size_t i = 0; i < hash.size(); ++i)
            hash[i] = static_cast<uint8_t>(0xA0 + i);
        const std::vector<std::string> expected = SigningCommands(row.hashTemplate, row.signatureTemplate, hash);
        // The same key twice: the first signature after the PIN, like the
        // second, sends only the commands of the signature.
        for (int round = 0; round < 2; ++round) {
            w::CARD_SIGNING_INFO info{};
            info.dwVersion = 2;
            info.bContainerIndex = 0;
            info.dwKeySpec = w::AT_KEYEXCHANGE;
            info.dwSigningFlags = row.flags;
            info.aiHashAlg = row.algId;
            info.pbData = hash.data();
            info.cbData = static_cast<w::DWORD>(hash.size());
            info.pPaddingInfo = row.padding;
            info.dwPaddingType = row.paddingType;
            log.Mark();
            ASSERT_EQ(t->pfnCardSignData(t.Data(), &info), 0u);
            t->pfnCspFree(info.pbSignedData);
            const std::vector<CardCommand> sent = log.Since();
            std::vector<std::string> commands;
            for (const CardCommand& c : sent)
                commands.push_back(c.command);
            EXPECT_EQ(commands, expected) << Listing(sent);
            EXPECT_FALSE(Sent(sent, "00B0") || Sent(sent, "00B2")) << "no file is read";
        }
    }
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}
