// The signed upgrade manifest: the QELSIG1 reader and verifier, and the
// manifest's lists and matching rules.
#include "maintenance/ConfigFile.h"
#include "maintenance/DeleteFileAction.h"
#include "maintenance/IMException.h"
#include "maintenance/MachineSettings.h"
#include "maintenance/SignedFile.h"
#include "ManifestSigningFixture.h"

#include <platform/Registry.h>
#include <platform/WinError.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace QelMaintenance;
using TestSupport::Bytes;

namespace {


TEST_F(ManifestSigning, FilesThatAreNoWholeSignedFileGive11AndLargeOnes8)
{
    const Bytes signature(256, 1);
    const Bytes whole = Package(kThumbprint, signature, Text("payload"));
    Bytes lowerMagic = whole;
    lowerMagic[0] = 'q';
    Bytes longSignature = whole;
    longSignature[67] = 0xFF; // announces more than the file holds
    const struct {
        const char* name;
        Bytes bytes;
        uint32_t result;
    } cases[] = {
        {"empty", {}, 11},
        {"short", Bytes(whole.begin(), whole.begin() + 70), 11},
        {"lower-case magic", lowerMagic, 11},
        {"signature past the end", longSignature, 11},
        {"cut in the signature", Bytes(whole.begin(), whole.begin() + 100), 11},
        {"whole", whole, 0},
    };
    // The largest file read, and one byte more, refused before it is read.
    Bytes largest = whole;
    largest.resize(SignedFile::kMaxFileSize, 'x');
    Bytes tooLarge = largest;
    tooLarge.push_back('x');
    for (const auto& c : cases) {
        SignedFile file;
        EXPECT_EQ(file.LoadFile(Write("f", c.bytes).c_str()), c.result) << c.name;
    }
    SignedFile file;
    EXPECT_EQ(file.LoadFile(Write("f", largest).c_str()), 0u);
    EXPECT_EQ(file.GetPayloadLength(), SignedFile::kMaxFileSize - 71 - 256);
    EXPECT_EQ(file.LoadFile(Write("f", tooLarge).c_str()), 8u);
    EXPECT_EQ(file.GetPayloadLength(), 0u);
    EXPECT_EQ(file.LoadFile(nullptr), 87u);
    EXPECT_EQ(file.LoadFile(qelwin::Utf8ToWideLossy(dir / "missing").c_str()), 2u);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(file.LoadFile(qelwin::Utf8ToWideLossy(dir / "fifo").c_str()), 11u); // never blocks
}

TEST_F(ManifestSigning, OnlyTheConfiguredSignerVerifies)
{
    const Bytes payload = Text("<QEL_UPGRADE version=\"1\"/>");
    const Bytes signature = Signature(payload);
    Bytes otherData = signature;
    Bytes reversed(signature.rbegin(), signature.rend()); // least significant byte first
    const std::string otherThumbprint = "1123456789ABCDEF0123456789ABCDEF01234567";
    const std::string lowerThumbprint = "0123456789abcdef0123456789abcdef01234567";

    SignedFile unconfigured;
    ASSERT_EQ(unconfigured.LoadFile(Write("ok", Package(kThumbprint, signature, payload)).c_str()), 0u);
    EXPECT_EQ(unconfigured.VerifySignature(), static_cast<uint32_t>(qelwin::NTE_BAD_KEY));

    Configure();
    if (IsSkipped())
        return;
    const struct {
        const char* name;
        Bytes file;
        uint32_t result;
    } cases[] = {
        {"right", Package(kThumbprint, signature, payload), 0},
        {"another thumbprint", Package(otherThumbprint, signature, payload), static_cast<uint32_t>(qelwin::NTE_BAD_KEY)},
        {"thumbprint in lower case", Package(lowerThumbprint, signature, payload),
         static_cast<uint32_t>(qelwin::NTE_BAD_KEY)},
        {"signature over other data", Package(kThumbprint, Signature(Text("other")), payload),
         static_cast<uint32_t>(qelwin::NTE_BAD_SIGNATURE)},
        {"least significant byte first", Package(kThumbprint, reversed, payload),
         static_cast<uint32_t>(qelwin::NTE_BAD_SIGNATURE)},
        {"empty payload", Package(kThumbprint, Signature({}), {}), 0},
    };
    for (const auto& c : cases) {
        SignedFile file;
        ASSERT_EQ(file.LoadFile(Write("f", c.file).c_str()), 0u) << c.name;
        EXPECT_EQ(file.VerifySignature(), c.result) << c.name;
    }
}

TEST_F(ManifestSigning, ManifestLoadsOnlyWhenSignedAndWellFormed)
{
    Configure();
    if (IsSkipped())
        return;
    ConfigFile unsigned_;
    EXPECT_FALSE(unsigned_.LoadOXBFile(Write("bad", Package(kThumbprint, Signature(Text("x")), Text("<a/>")))));
    ConfigFile malformed;
    EXPECT_FALSE(malformed.LoadOXBFile(Signed("malformed", "<QEL_UPGRADE version=")));
    ConfigFile good;
    EXPECT_TRUE(good.LoadOXBFile(Signed("good", "<QEL_UPGRADE version=\"2\"><SetupFolder>s</SetupFolder></QEL_UPGRADE>")));
    EXPECT_EQ(good.GetSetupFolder(), L"s");
    // No payload at all: the container's out-of-bounds error, which the
    // program's top level ends the run with.
    ConfigFile empty;
    const std::wstring emptyFile = Write("empty", Package(kThumbprint, Signature({}), {}));
    EXPECT_EQ(ErrorNumberOf([&] { empty.LoadOXBFile(emptyFile); }), 100);
    EXPECT_FALSE(empty.IsLoaded());
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR QelMaintenance.ConfigFile - LoadOXBFile: VerifySignature failed."), std::string::npos);
    EXPECT_NE(log.find("ERROR QelMaintenance.ConfigFile - LoadBuffer: Parse XML failed."), std::string::npos);
}

const char kHashA[] = "a9993e364706816aba3e25717850c26c9cd0d89d"; // SHA-1 of "abc"
const char kHashB[] = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"; // of nothing

std::string Manifest(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><QEL_UPGRADE version=\"7\">" + body + "</QEL_UPGRADE>";
}

bool Load(ConfigFile& config, const std::string& document)
{
    return config.LoadBuffer(std::vector<uint8_t>(document.begin(), document.end()));
}

Sha1Hash Hash(const char* text)
{
    Sha1Hash hash;
    hash.LoadFromString(text);
    return hash;
}

TEST_F(MaintenanceFiles, ManifestDocumentsRefused)
{
    const struct {
        const char* document;
        const char* logged;
    } cases[] = {
        {"<QEL_UPGRADE version=\"1\">", "LoadBuffer: Parse XML failed."},
        {"<UPGRADE version=\"1\"/>", "LoadBuffer: Root node doesn't contain element QEL_UPGRADE."},
        {"<QEL_UPGRADE/>", "LoadBuffer: QEL_UPGRADE doesn't containt attribute version."},
    };
    for (const auto& c : cases) {
        ConfigFile config;
        EXPECT_FALSE(Load(config, c.document)) << c.document;
        EXPECT_FALSE(config.IsLoaded());
        EXPECT_NE(Log().find(std::string("ERROR QelMaintenance.ConfigFile - ") + c.logged), std::string::npos);
    }
    ConfigFile empty;
    EXPECT_EQ(ErrorNumberOf([&] { empty.LoadBuffer({}); }), 100);
    for (const char* hash : {"a9993e364706816aba3e25717850c26c9cd0d89", "g9993e364706816aba3e25717850c26c9cd0d89d"}) {
        ConfigFile config;
        EXPECT_EQ(ErrorNumberOf([&] { Load(config, Manifest("<UpgradeFiles><File hash=\"" + std::string(hash) +
                                                      "\">a</File></UpgradeFiles>")); }),
                  100)
            << hash;
    }
}

TEST_F(MaintenanceFiles, ManifestListsAndMatching)
{
    ConfigFile config;
    EXPECT_FALSE(config.IsUpgradeFile(L"a", Hash(kHashA))); // not loaded: nothing matches
    ASSERT_TRUE(Load(config, Manifest(std::string() +
                                      "<SetupFolder>setup</SetupFolder>"
                                      "<PreUpgradeActions><DeleteFile>old\\x.so</DeleteFile><Other/></PreUpgradeActions>"
                                      "<SetupFiles><File hash=\"" + kHashA + "\" args=\"-q\">inst</File>"
                                      "<File>nohash</File></SetupFiles>"
                                      "<SetupFiles><File hash=\"" + kHashB + "\">second</File></SetupFiles>"
                                      "<UpgradeFiles><File hash=\"" + kHashA + "\">bin\\Prog</File>"
                                      "<File hash=\"" + kHashB + "\">bin\\post</File></UpgradeFiles>"
                                      "<PostUpgradeActions><RunFile args=\"--go\">bin\\post</RunFile>"
                                      "<RunFile>bin\\unlisted</RunFile></PostUpgradeActions>"
                                      "<RunAfterUpgrade><![CDATA[bin\\Prog]]></RunAfterUpgrade>")));
    EXPECT_TRUE(config.IsLoaded());
    EXPECT_EQ(config.GetSetupFolder(), L"setup");
    EXPECT_EQ(config.GetRunAfterUpgrade(), L"bin\\Prog");
    ASSERT_EQ(config.GetSetupFiles().size(), 1u); // only the first section, only Files with a hash
    EXPECT_EQ(config.GetSetupFiles()[0].GetArgs(), L"-q");
    ASSERT_EQ(config.GetPostUpgradeActions().size(), 2u);
    EXPECT_EQ(config.GetPostUpgradeActions()[0].GetArgs(), L"--go");
    EXPECT_EQ(config.GetPostUpgradeActions()[0].GetHash().Print(), "");
    ASSERT_EQ(config.preUpgradeActions.size(), 1u);
    EXPECT_EQ(static_cast<DeleteFileAction&>(*config.preUpgradeActions[0]).GetFilePath(), L"old\\x.so");

    EXPECT_TRUE(config.IsUpgradeFile(L"BIN\\prog", Hash(kHashA))); // letter case of names, lower-case hash
    EXPECT_FALSE(config.IsUpgradeFile(L"bin\\Prog", Hash(kHashB)));
    ASSERT_NE(config.FindSetupFile(L"INST", Hash(kHashA)), nullptr);
    EXPECT_EQ(config.FindSetupFile(L"second", Hash(kHashB)), nullptr);
    EXPECT_TRUE(config.CheckPostUpgradeAction(L"bin\\post", Hash(kHashB)));
    EXPECT_FALSE(config.CheckPostUpgradeAction(L"bin\\post", Hash(kHashA)));
    EXPECT_FALSE(config.CheckPostUpgradeAction(L"bin\\unlisted", Hash(kHashB)));
    EXPECT_TRUE(config.CheckPostUpgradeAction(L"setup\\inst", Hash(kHashA))); // a copied setup program
    EXPECT_FALSE(config.CheckPostUpgradeAction(L"setup\\inst", Hash(kHashB)));

    // A manifest is read once: a second load appends nothing.
    EXPECT_FALSE(Load(config, Manifest("<SetupFiles><File hash=\"" + std::string(kHashB) + "\">more</File></SetupFiles>")));
    EXPECT_EQ(config.GetSetupFiles().size(), 1u);
    EXPECT_NE(Log().find("INFO  QelMaintenance.ConfigFile - LoadBuffer: Parsed SetupFile (filename: inst, hash: " +
                         std::string(kHashA) + ", args: -q)"),
              std::string::npos);
}

TEST_F(MaintenanceFiles, EmptyManifestLoadsEmpty)
{
    ConfigFile config;
    ASSERT_TRUE(Load(config, "<QEL_UPGRADE version=\"\"/>"));
    EXPECT_TRUE(config.GetSetupFiles().empty());
    EXPECT_TRUE(config.GetPostUpgradeActions().empty());
    EXPECT_TRUE(config.preUpgradeActions.empty());
    EXPECT_EQ(config.GetSetupFolder(), L"");
}

} // namespace
