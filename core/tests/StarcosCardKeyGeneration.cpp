// Key-pair generation and import on simulated cards of the four profiles:
// the commands and the bytes that land in the key-pair directory, the
// exported public key verifying the card's signatures with openssl, imported
// openssl keys signing on the card, and the rollback of a failed generation.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/OpenSslCli.h"
#include "common/CoreResult.h"
#include "core/CardPublicKey.h"
#include "core/CardRecord.h"
#include "core/Hash.h"
#include "core/KeyPairRequest.h"
#include "core/RsaPrivateKeyData.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"
#include "support/CardKeyFiles.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;
using TestSupport::EcdsaDer;
using TestSupport::OpenSsl;
using TestSupport::ReadFileBytes;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using TestSupport::WritePublicPem;
using TestSupport::WriteText;

namespace {

using Bytes = std::vector<uint8_t>;

// MessageHash signs this text without its closing NUL, and ExpectSignatureVerifies hands the same
// text to openssl. Both sides must hash identical bytes, or a correct signature fails to verify.
const char kMessage[] = "A key made on the card signs this";

// Five entries of 7 bytes, 35 in all. They count towards the 7B length of the descriptions in
// Expected2048: for type 2 the private one holds 3 + 8 + 35 + 6 + 9 = 61 bytes, hence 7B3D.
const char* const kS5 = "B6058903132310B6058903132360B6058903132330B6058903132340B6058903132350";
// Same shape and length as kS5. Types 3 and 4 append it to kS5 in the private description, which
// gives 7B66 (102 bytes) and 7B63 (99 bytes).
const char* const kT5 = "B6058903133310B6058903133360B6058903133330B6058903133340B6058903133350";
// The blanks cut through bytes here, so this text must go through Compact before it is compared.
// AF11 announces 17 bytes: 10 for the A4 part and 7 for the B4 part.
const char* const kAf = "AF11A408950180830300210 0B40583030016 00";

// Drops blanks and nothing else. The expected strings are grouped with blanks for reading, while
// the hex from the card has none, so an uncompacted string would not match.
std::string Compact(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out.push_back(c);
    return out;
}

// Pads to four uppercase digits, so 0x0E01 gives "0E01". A uint16_t never needs more, which keeps
// the text within the buffer.
std::string Hex4(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", value);
    return text;
}

std::string HexOf(const Bytes& bytes)
{
    return CardSim::ToHex(bytes);
}

// Keeps order and empty entries, so comparing the result with an expected list also checks the
// number and sequence of the records.
std::vector<std::string> HexOf(const std::vector<Bytes>& list)
{
    std::vector<std::string> out;
    for (const Bytes& bytes : list)
        out.push_back(HexOf(bytes));
    return out;
}

// Returns a hash that has been fed the message but not finished; Sign receives it in that state.
// Any algorithm other than Sha384 gets SHA-256.
std::unique_ptr<Hash> MessageHash(uint32_t algorithm)
{
    std::unique_ptr<Hash> hash;
    if (algorithm == Hash::Sha384)
        hash = std::make_unique<HashSha384>();
    else
        hash = std::make_unique<HashSha256>();
    // Works because kMessage is an array: sizeof counts the text plus its NUL, and one is taken
    // off. With a pointer it would yield the pointer size instead.
    hash->Update(reinterpret_cast<const uint8_t*>(kMessage), sizeof(kMessage) - 1);
    return hash;
}

// The caller owns the returned key and must release it with EVP_PKEY_free. Null means that the
// file could not be opened or held no readable private key.
EVP_PKEY* ReadPrivatePem(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return nullptr;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key;
}

// The core log written while a test part runs.
class LogCapture {
public:
    // Redirects the shared log target into dir. The old file and level are read before they are
    // replaced, since Stop needs them to put the target back. Declare the capture after the
    // TempDir, so that it is destroyed first.
    explicit LogCapture(const TempDir& dir) : path_(dir / "core.log")
    {
        CoreLogTarget& target = GetCoreLogTarget();
        oldFile_ = target.File();
        oldLevel_ = target.Level();
        target.SetFile(path_.c_str());
        target.SetLevel(4);
    }
    // Restores the log target even when a failed ASSERT leaves the test before it calls Stop
    // itself.
    ~LogCapture() { Stop(); }
    // Puts the old target back first and then reads the file, so later log lines do not end up in
    // the result. A second call skips the restoring and reads the file again.
    std::string Stop()
    {
        if (!stopped_) {
            GetCoreLogTarget().SetFile(oldFile_.c_str());
            GetCoreLogTarget().SetLevel(oldLevel_);
            stopped_ = true;
        }
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
    std::string oldFile_;
    int oldLevel_ = 0;
    // Makes the restoring happen once. Without it the destructor would set the old target again
    // after an explicit Stop and overwrite whatever had been set in between.
    bool stopped_ = false;
};

// An opened, logged-in profile over an in-use card with its container.
struct KeyGenFixture {
    TempDir dir;
    // Profile number from 1 to 4. From 3 on, the metadata and data directories lie one level
    // deeper, under 3F50.
    int type;
    TestPair t;
    // Points into the pair's container list and is not owned here. It stays null when the list is
    // missing or holds nothing but reserved ids.
    CardContainerRecord* container = nullptr;

    // ASSERT macros cannot be used in a constructor, so failures here are recorded by EXPECT and
    // the test body still runs.
    explicit KeyGenFixture(int cardType) : type(cardType)
    {
        t = MakePair(type, Image(type));
        EXPECT_EQ(t.pair->OpenCard(), OK);
        EXPECT_EQ(t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
        List<CardContainerRecord>* containers = t.pair->GetContainerList(false);
        uint32_t id = 0;
        // A null list leaves c null, and the loop never starts. There is no break, so with several
        // unreserved containers the last one is kept.
        for (CardContainerRecord* c = containers ? containers->GetFirst(&id) : nullptr; c != nullptr;
             c = containers->GetNext(&id)) {
            if (!IsReservedObjectId(c->GetObjectId()))
                container = c;
        }
        EXPECT_NE(container, nullptr);
    }
    // Runs before the members are destroyed, so the card is closed while the pair and the
    // temporary directory still exist.
    ~KeyGenFixture() { t.pair->CloseCard(); }

    // The data paths in the key records start at 3F20 on all four profiles; the extra 3F50 level
    // of types 3 and 4 is added here.
    CardSim::CardFile* DataDirectory() const
    {
        return type >= 3 ? FileAt(t.card, {0x3F50, 0x3F20}) : FileAt(t.card, {0x3F20});
    }
    // The tests pass 0x5690 for the private key records, 0x5680 for the public ones and, by direct
    // path, use 0x56D0 beside them for the audit log.
    CardSim::CardFile* MetaFile(uint16_t fileId) const
    {
        return type >= 3 ? FileAt(t.card, {0x3F50, 0x3F10, fileId}) : FileAt(t.card, {0x3F10, fileId});
    }
    // Bytes 2 and 3 of the data path are the directory id, high byte first: 3F 20 01 02 leads to
    // child 0x0102. The tests check the result for null before using it.
    CardSim::CardFile* KeyDirectory(const CardPrivateKeyRecord* key) const
    {
        return DataDirectory()->Child(static_cast<uint16_t>(key->dataPath[2] << 8 | key->dataPath[3]));
    }
    // The commands in plain form from log entry `from` on (secured ones unwrapped).
    std::vector<std::string> Commands(size_t from) const
    {
        std::vector<std::string> out;
        const auto& entries = t.card->Log().Entries();
        // Starting at an index taken with LogSize leaves out the commands of the setup, such as
        // the login.
        for (size_t i = from; i < entries.size(); ++i) {
            const auto& e = entries[i];
            // An "SC" entry is taken as it is. A "C" entry counts when its class byte has neither
            // bit of 0x0C set: "00E0..." is kept, "0C..." is dropped, because its unwrapped form
            // is in the log as "SC" and would otherwise appear twice.
            if (e.kind == "SC" || (e.kind == "C" && (std::stoul(e.text.substr(0, 2), nullptr, 16) & 0x0C) == 0))
                out.push_back(e.text);
        }
        return out;
    }
    // A status word for the first command that starts with `prefix`, sent
    // plain or (on the eSign profiles) inside secure messaging.
    void AddFault(const std::string& prefix, const std::string& sw)
    {
        std::string error;
        // Both kinds are armed because the caller does not know which way the profile sends the
        // command. For "0046" and "6A80" the entries read "sw=0046:1:6A80" and "ssw=0046:1:6A80".
        for (const char* kind : {"sw=", "ssw="})
            ASSERT_TRUE(t.card->Faults().Add(kind + prefix + ":1:" + sw, error)) << error;
    }
    // What the rollback must leave as it was: the used metadata records,
    // the data directory's children and the list sizes.
    struct Snapshot {
        // The records come from the simulated card's files and the counts from the pair's lists,
        // so a rollback that cleans up one side but not the other is noticed.
        std::vector<Bytes> privateRecords;
        std::vector<Bytes> publicRecords;
        std::vector<uint16_t> dataFiles;
        uint32_t privateCount = 0;
        uint32_t publicCount = 0;
        // Vectors compare by content and order, so a record that comes back changed or in another
        // position counts as a difference.
        bool operator==(const Snapshot& o) const
        {
            return privateRecords == o.privateRecords && publicRecords == o.publicRecords &&
                   dataFiles == o.dataFiles && privateCount == o.privateCount && publicCount == o.publicCount;
        }
    };
    Snapshot Take() const
    {
        Snapshot s;
        // A record counts as used when its first byte is 0x01. A slot that the rollback frees but
        // leaves in the file is therefore ignored, and the snapshots can still be equal.
        for (const Bytes& r : MetaFile(0x5690)->records)
            if (!r.empty() && r[0] == 0x01)
                s.privateRecords.push_back(r);
        for (const Bytes& r : MetaFile(0x5680)->records)
            if (!r.empty() && r[0] == 0x01)
                s.publicRecords.push_back(r);
        for (const auto& child : DataDirectory()->children)
            s.dataFiles.push_back(child->fid);
        // Passing false asks for the list already held, not a fresh read, so an entry left behind
        // in memory shows up in the count.
        s.privateCount = t.pair->GetPrivateKeyList(false)->Count();
        s.publicCount = t.pair->GetPublicKeyList(false)->Count();
        return s;
    }
    // A SHA-256 (or SHA-384 for the curve) signature by the key, verified by
    // openssl with the public key in dir/<pem>.
    void ExpectSignatureVerifies(CardPrivateKeyRecord* key, const std::string& pem)
    {
        // Flag 0x200 marks an elliptic curve key and steers the hash, the Sign argument, the
        // expected length and the signature encoding below.
        const bool ec = (key->common.flags & 0x200) != 0;
        std::unique_ptr<Hash> hash = MessageHash(ec ? Hash::Sha384 : Hash::Sha256);
        // 512 bytes hold the longest signature used here, that of a 4096-bit RSA key. The length
        // goes in as the capacity and comes back as the size written.
        Bytes signature(512);
        uint32_t length = static_cast<uint32_t>(signature.size());
        ASSERT_EQ(t.pair->Sign(key, hash.get(), signature.data(), &length, ec ? 2 : 0), OK);
        signature.resize(length);
        // A P-384 signature is two numbers of 48 bytes, 96 together. An RSA signature is as long
        // as the modulus, for instance 256 bytes for 2048 bits.
        ASSERT_EQ(length, ec ? 96u : key->keyLength);
        // The card returns the two ECDSA numbers side by side, while openssl dgst expects them in
        // a DER sequence. RSA signatures are written unchanged.
        WriteFile(dir / "sig.bin", ec ? EcdsaDer(signature) : signature);
        WriteText(dir / "data.bin", kMessage);
        EXPECT_TRUE(OpenSsl(dir, {"dgst", ec ? "-sha384" : "-sha256", "-verify", pem, "-signature", "sig.bin",
                                  "data.bin"}));
    }
};

// The bytes a 2048-bit on-card generation with flags 0x28 leaves per profile.
struct ExpectedDirectory {
    // Records of file 0030, in order. The record at index 1 carries the rules for using the key,
    // which the import and signature-only tests look at.
    std::vector<std::string> rules;
    std::string descriptionFcp;
    // Records of file 0013. Types 1 to 3 have the public description first and the private one
    // last, type 4 has the private one alone, so records.back() is the private description on each
    // profile.
    std::vector<std::string> descriptions;
    std::string publicFcp;
    std::string privateFcp;
    std::vector<std::string> commands; // from CREATE FILE of the directory to ACTIVATE FILE
};

// Builds the texts with blanks and compacts them at the end. The lengths depend on each other: a
// longer rule or description also changes the length byte of its append command and the sizes in
// the file's FCP.
ExpectedDirectory Expected2048(int type, uint16_t dir)
{
    const std::string d = Hex4(dir);
    // This part stands in front of the key rule when the card generates the key. An imported key
    // has a rule that starts directly with 87032A80.
    const std::string a = "87034600009000";
    // The deciphering part of the key rule, 21 bytes long; signature-only keys lack it. The
    // argument is the password reference: "01" for types 1 and 2.
    const auto b = [](const char* pin) { return "87032A8086A407950108830200" + std::string(pin) + "87032A86809000"; };
    // The signing part, 34 bytes, names the password reference twice. Together a, b and c give 7 +
    // 21 + 34 = 62 bytes, which is the 3E in the append command "00E200003E".
    const auto c = [](const char* pin) {
        return "87032A9E9AA407950108830200" + std::string(pin) + "86028800A407950108830200" + pin + "87032A00A89000";
    };
    const std::string publicHead35 = "930401000E01D00681820100840 08A0103A1038B0102";
    const std::string privateHead = "940601000F010E01D00881820100840092008A0103920101A1038B0102";
    ExpectedDirectory e;
    // A complete command, unlike most entries, which are prefixes. The new id appears twice, and
    // 8A0103 creates the directory in a state that the closing ACTIVATE FILE has to change.
    const std::string createDir = "00E0380015621382013883 02" + d + "8402" + d + "8A0103A1038B0101";
    // One append for each of the six records that the private file's FCP announces. The prefix
    // stops before the length, so the record sizes are not checked here.
    const std::vector<std::string> rsaComponents(6, "00E20000");
    std::vector<std::string> selects;
    // The walk from the root back to the new directory after the generation. ACTIVATE FILE carries
    // no id and acts on what is selected, so these must come directly before it.
    if (type <= 2)
        selects = {"00A4000C023F00", "00A4010C023F20", "00A4010C02" + d};
    else
        selects = {"00A4000C023F00", "00A4010C023F50", "00A4010C023F20", "00A4010C02" + d};
    // Valid for types 1 and 2; types 3 and 4 set their own size below. 010B is 267 bytes, the
    // amount that the import test sees written in two pieces.
    e.publicFcp = "6213 8002 010B 820101 83020E01 8A0105 A1038B0103";
    e.privateFcp = "6217 8205 2441 0085 06 83020F01 8502029F 8A0105 A1038B0104";
    switch (type) {
    case 1:
        // Four records of 5, 62, 5 and 5 bytes. Their sum of 77 is the 004D in the CREATE FILE of
        // file 0030, and 3E04 there states the longest record and the count.
        e.rules = {"8001C39000", a + b("01") + c("01"), "8001419000", "8001409000"};
        // 003A 02 means two records of up to 58 bytes. The public description has 40 and the
        // private one 58, together 98, which is 0062.
        e.descriptionFcp = "6212 8205 1441 003A 02 83020013 8502 0062 8A0105";
        e.descriptions = {"930402000E01D00681820100 8400 A1038B0102 7B13 800100 B807 89021130 8A0181 B6058903132310",
                          privateHead + "7B1B 800100 B603890141 B6058903132310 B80489021130 A40489022313"};
        e.privateFcp = "6217 8205 1441 0085 06 83020F01 8502029F 8A0105 A1038B0104";
        e.commands = {createDir, "00E0000014" + Compact("62128205144100 3E04 83020030 8502004D 8A0105"),
                      "00E2000005", "00E200003E", "00E2000005", "00E2000005", "00E0000015", "00E0000019"};
        e.commands.insert(e.commands.end(), rsaComponents.begin(), rsaComponents.end());
        // On type 1 the description file is created after the key components; the other profiles
        // create it before the key files.
        e.commands.insert(e.commands.end(), {"00E0000014", "00E2000028", "00E200003A"});
        e.commands.insert(e.commands.end(), {"002241B6058403800100", "00460000"});
        break;
    case 2:
        e.rules = {"8001439000", a + b("01") + c("01"), "8001419000", "8001409000"};
        // The two descriptions have 71 and 92 bytes: 005C is the longer one and 00A3 (163) their
        // sum. The append commands below carry 47 and 5C for the same reason.
        e.descriptionFcp = "6212 8205 0441 005C 02 83020013 8502 00A3 8A0105";
        e.descriptions = {publicHead35 + "7B2F 800100 B807 89021130 8A0181" + kS5,
                          privateHead + "7B3D 800100 B606950140890141" + kS5 + "B80489021131 A40795014089022313"};
        e.commands = {createDir, "00E0000014", "00E2000005", "00E200003E", "00E2000005", "00E2000005",
                      "00E0000014", "00E2000047", "00E200005C", "00E0000015", "00E0000019"};
        e.commands.insert(e.commands.end(), rsaComponents.begin(), rsaComponents.end());
        e.commands.insert(e.commands.end(), {"002241B6058403800100", "00460000"});
        break;
    case 3:
        e.rules = {"8001439000", a + b("06") + c("06"), "8001419000", "8001409000", "8001019000"};
        // 0085 is the private description's 133 bytes, and 00DA (218) adds the 85 bytes of the
        // public one.
        e.descriptionFcp = "6217 8205 0441 0085 02 83020013 8502 00DA 8A0105 A1038B0105";
        e.descriptions = {publicHead35 + "7B3D 800100 B807 89021130 8A0181" + kS5 + "B6058903133330B6058903133350",
                          privateHead + "7B66 800100 B606950140890141" + kS5 + kT5 +
                              "B80489021131 B80489021132 A40795014089022313"};
        e.publicFcp = "6213 8002 0227 820101 83020E01 8A0105 A1038B0103";
        e.commands = {createDir, "00E0000014", "00E2000005", "00E200003E", "00E2000005", "00E2000005",
                      "00E2000005", "00E0000019", "00E2000055", "00E2000085", "00E0000015", "00E0000019"};
        e.commands.insert(e.commands.end(), rsaComponents.begin(), rsaComponents.end());
        // Type 3 sends two MANAGE SECURITY ENVIRONMENT commands before GENERATE, where the other
        // profiles send one.
        e.commands.insert(e.commands.end(), {"002241B6058403800100", "002241A4058403803200", "00460200"});
        break;
    default:
        // Lengths with kAf (19 bytes): the first and fourth rule have 3 + 19 = 22 bytes (16), the
        // third 5 + 3 + 19 = 27 (1B). The key rule has 7 + 14 + 14 = 35 (23).
        e.rules = {std::string("800143") + kAf,
                   a + "87032A8086A407950108830200 06" + "87032A9E9AA407950108830200 06",
                   std::string("8001019000800140") + kAf, std::string("800140") + kAf, "8001019000"};
        e.descriptionFcp = "6217 8205 0441 0082 01 83020013 8502 0082 8A0105 A1038B0105";
        // The single description has 29 + 2 + 99 = 130 bytes, so 0082 is both the record length
        // and the file size in the FCP.
        e.descriptions = {privateHead + "7B63 800100 B606950140890141 B60489021323" + kS5 + kT5 +
                          "B80489021131 B80489021132"};
        e.publicFcp = "6213 8002 010C 820101 83020E01 8A0105 A1038B0103";
        e.commands = {createDir, "00E0000014", "00E2000016", "00E2000023", "00E200001B", "00E2000016",
                      "00E2000005", "00E0000019", "00E2000082", "00E0000015", "00E0000019"};
        e.commands.insert(e.commands.end(), rsaComponents.begin(), rsaComponents.end());
        e.commands.insert(e.commands.end(), {"002241B6058403800100", "0046C400"});
        break;
    }
    // Common tail for the four profiles: select the directory again, then activate it. It has to
    // be added after the switch, because each case assigns the command list anew.
    e.commands.insert(e.commands.end(), selects.begin(), selects.end());
    e.commands.push_back("00440000");
    for (std::string& text : e.rules)
        text = Compact(text);
    for (std::string& text : e.descriptions)
        text = Compact(text);
    for (std::string& text : e.commands)
        text = Compact(text);
    e.descriptionFcp = Compact(e.descriptionFcp);
    e.publicFcp = Compact(e.publicFcp);
    e.privateFcp = Compact(e.privateFcp);
    return e;
}

// Whether `prefixes` start the commands from the first that begins with
// the first prefix, one after the other.
::testing::AssertionResult CommandsInOrder(const std::vector<std::string>& commands,
                                           const std::vector<std::string>& prefixes)
{
    size_t start = 0;
    // rfind with position 0 can match only at the start, so this is a starts-with test. If nothing
    // matches, start ends at the list size and the loop below reports command 0 as missing.
    while (start < commands.size() && commands[start].rfind(prefixes[0], 0) != 0)
        ++start;
    // No gaps are allowed after the first match: an additional command between two expected ones
    // fails at that index. Commands after the last prefix are ignored.
    for (size_t i = 0; i < prefixes.size(); ++i) {
        if (start + i >= commands.size())
            return ::testing::AssertionFailure() << "missing command " << i << ": " << prefixes[i];
        if (commands[start + i].rfind(prefixes[i], 0) != 0)
            return ::testing::AssertionFailure() << "command " << i << " is " << commands[start + i] << ", expected "
                                                 << prefixes[i];
    }
    return ::testing::AssertionSuccess();
}

// The parameter is the profile number that KeyGenFixture takes.
class StarcosCardKeyGeneration : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(StarcosCardKeyGeneration, OnCardGenerationBuildsTheDirectoryAndSigns)
{
    KeyGenFixture f(GetParam());
    // Taken before the log position, so that anything the snapshot itself causes to be sent does
    // not count as part of the generation.
    const KeyGenFixture::Snapshot before = f.Take();
    const size_t from = f.t.LogSize();
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    // Flag 0x20 asks for 2048 bits, and the null last argument means that the card makes the key
    // instead of importing one.
    ASSERT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x28, &privateKey, &publicKey, nullptr), OK);
    ASSERT_NE(privateKey, nullptr);
    ASSERT_NE(publicKey, nullptr);

    // The records: directory id from the private record's object id.
    const uint16_t dir = static_cast<uint16_t>(privateKey->GetObjectId() & 0xFFFF);
    // The private path ends at the directory, 4 bytes, while the public one goes on to the key
    // file, 6 bytes.
    EXPECT_EQ(HexOf(Bytes(privateKey->dataPath, privateKey->dataPath + 4)), "3F20" + Hex4(dir));
    EXPECT_EQ(HexOf(Bytes(publicKey->dataPath, publicKey->dataPath + 6)),
              "3F20" + Hex4(dir) + Hex4(static_cast<uint16_t>(publicKey->GetObjectId())));
    // Types 3 and 4 add 0x100 to the requested flags. The private record also carries 0x02, so
    // 0x28 becomes 0x2A on types 1 and 2 and 0x12A on the others.
    const uint32_t stored = f.type >= 3 ? 0x128 : 0x28;
    EXPECT_EQ(privateKey->common.flags, stored | 0x02);
    EXPECT_EQ(publicKey->common.flags, stored);
    EXPECT_EQ(privateKey->GetSetId(), publicKey->GetSetId());
    EXPECT_EQ(privateKey->GetContainerId(), f.container->GetObjectId());
    EXPECT_EQ(privateKey->keyLength, 256u);
    EXPECT_EQ(publicKey->exponentLength, 3u);
    // Equal times mean that one time stamp serves both records, rather than one being taken for
    // each.
    EXPECT_STREQ(privateKey->common.creationTime, publicKey->common.creationTime);
    EXPECT_EQ(privateKey->common.accessClass, 1);
    const KeyGenFixture::Snapshot after = f.Take();
    EXPECT_EQ(after.privateCount, before.privateCount + 1);
    EXPECT_EQ(after.publicRecords.size(), before.publicRecords.size() + 1);

    // The directory and its files, byte for byte.
    const ExpectedDirectory e = Expected2048(f.type, dir);
    EXPECT_TRUE(CommandsInOrder(f.Commands(from), e.commands));
    CardSim::CardFile* df = f.KeyDirectory(privateKey);
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->lcs, CardSim::kLcsOperational);
    ASSERT_NE(df->Child(0x0030), nullptr);
    EXPECT_EQ(HexOf(df->Child(0x0030)->records), e.rules);
    ASSERT_NE(df->Child(0x0013), nullptr);
    EXPECT_EQ(HexOf(df->Child(0x0013)->fcp), e.descriptionFcp);
    EXPECT_EQ(HexOf(df->Child(0x0013)->records), e.descriptions);
    EXPECT_EQ(HexOf(df->Child(0x0E01)->fcp), e.publicFcp);
    EXPECT_EQ(HexOf(df->Child(0x0F01)->fcp), e.privateFcp);
    EXPECT_FALSE(df->Child(0x0F01)->keyPem.empty()) << "the card generated the key";
    if (f.type == 4) {
        // The audit record of a key that may decipher: kind 0x13, the low
        // halves of the object id and the set id, the creation time.
        const Bytes& audit = FileAt(f.t.card, {0x3F50, 0x3F10, 0x56D0})->records.back();
        const std::string t = privateKey->common.creationTime;
        // 0x0B covers 11 bytes: 2 for the object id, 2 for the set id and 7 for the time. The time
        // text can be appended as it is because its digits are packed two to a byte.
        EXPECT_EQ(HexOf(audit), "130B" + Hex4(dir) + Hex4(static_cast<uint16_t>(privateKey->GetSetId())) + t);
    }

    // The exported public key verifies what the new key signs.
    ASSERT_TRUE(WritePublicPem(publicKey->publicKey.get(), f.dir / "pub.pem"));
    f.ExpectSignatureVerifies(privateKey, "pub.pem");

    // The cached records equal what a fresh read finds on the card.
    const CardPrivateKeyRecord memory = *privateKey;
    List<CardPrivateKeyRecord>* reread = f.t.pair->GetPrivateKeyList(true);
    ASSERT_NE(reread, nullptr);
    const CardPrivateKeyRecord* found = nullptr;
    for (uint32_t i = 0; i < reread->Count(); ++i)
        if (reread->GetAt(i)->GetObjectId() == memory.GetObjectId())
            found = reread->GetAt(i);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->recordNumber, memory.recordNumber);
    // Type 3 gives back 0x2A where memory holds 0x12A, since 0x100 does not fit into one byte. The
    // other profiles return the flags unchanged.
    EXPECT_EQ(found->common.flags, f.type == 3 ? 0x2Au : memory.common.flags) << "one flags byte on 3.5 eSign";
    EXPECT_STREQ(found->common.label, memory.common.label);
    EXPECT_EQ(found->GetSetId(), memory.GetSetId());
    if (f.type == 1) {
        EXPECT_STREQ(memory.common.label, "Key pair");
    } else {
        EXPECT_EQ(std::string(memory.common.label), "Key pair #" + std::to_string(memory.recordNumber));
    }
}

TEST_P(StarcosCardKeyGeneration, FailedGenerationRemovesTheDirectoryAndRecords)
{
    KeyGenFixture f(GetParam());
    const KeyGenFixture::Snapshot before = f.Take();
    // The short prefix matches GENERATE on each profile: 00460000, 00460200 and 0046C400. By then
    // the directory, its files and both records exist, so the rollback has everything to undo.
    f.AddFault("0046", "6A80");
    const size_t from = f.t.LogSize();
    // A marker value that is compared but never dereferenced. Starting from null could not show
    // whether the call had written null to the output.
    CardPrivateKeyRecord* privateKey = reinterpret_cast<CardPrivateKeyRecord*>(0x10);
    CardPublicKeyRecord* publicKey = nullptr;
    EXPECT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x28, &privateKey, &publicKey, nullptr), ERR_SCARD_FCE_FAILED);
    EXPECT_EQ(privateKey, reinterpret_cast<CardPrivateKeyRecord*>(0x10)) << "outputs untouched on failure";
    EXPECT_EQ(publicKey, nullptr);
    EXPECT_TRUE(f.t.Sent("00E40100", from)) << "DELETE FILE of the directory";
    EXPECT_TRUE(f.Take() == before);
    EXPECT_EQ(f.t.pair->GetLastError(), static_cast<uint32_t>(qelwin::ERROR_BAD_COMMAND))
        << "the failed GENERATE stays the last error, not the undoing";
}

TEST(StarcosCardKeyGenerationRollback, RefusedDirectoryDeletionKeepsTheRecordsAndTheFirstFailure)
{
    KeyGenFixture f(2);
    const KeyGenFixture::Snapshot before = f.Take();
    f.AddFault("0046", "6A80");
    // Makes the undoing fail as well. The directory stays, and the two records that describe it
    // stay with it on the card.
    f.AddFault("00E401", "6982");
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    EXPECT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x28, &privateKey, &publicKey, nullptr), ERR_SCARD_FCE_FAILED);
    const KeyGenFixture::Snapshot after = f.Take();
    EXPECT_EQ(after.privateCount, before.privateCount) << "the list entries go in every case";
    EXPECT_EQ(after.publicCount, before.publicCount);
    EXPECT_EQ(after.privateRecords.size(), before.privateRecords.size() + 1) << "left on the card";
    EXPECT_EQ(after.publicRecords.size(), before.publicRecords.size() + 1);
    // The directory that could not be deleted is the one additional child.
    EXPECT_EQ(after.dataFiles.size(), before.dataFiles.size() + 1);
}

TEST_P(StarcosCardKeyGeneration, NoRoomForTheDirectoryDeletesBothRecords)
{
    KeyGenFixture f(GetParam());
    const KeyGenFixture::Snapshot before = f.Take();
    // 00E038 matches the creation of the directory but not of the files in it, which starts with
    // 00E00000. The failure therefore comes before anything exists that DELETE FILE could remove.
    f.AddFault("00E038", "6A84");
    const size_t from = f.t.LogSize();
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    EXPECT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x28, &privateKey, &publicKey, nullptr), ERR_CARD_NO_MEMORY);
    EXPECT_TRUE(f.t.Sent("00E03800", from));
    EXPECT_FALSE(f.t.Sent("00E4", from)) << "no DELETE FILE";
    EXPECT_TRUE(f.Take() == before);
    EXPECT_EQ(privateKey, nullptr);
}

TEST_P(StarcosCardKeyGeneration, ImportedOpenSslKeySignsOnTheCard)
{
    KeyGenFixture f(GetParam());
    ASSERT_TRUE(OpenSsl(f.dir, {"genrsa", "-out", "key.pem", "2048"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"rsa", "-in", "key.pem", "-outform", "MSBLOB", "-out", "key.blob"}));
    // The public key is taken from the openssl file and not from the card, so the final check
    // proves that the card signs with the imported key and not one of its own.
    ASSERT_TRUE(OpenSsl(f.dir, {"rsa", "-in", "key.pem", "-pubout", "-out", "original.pem"}));
    const Bytes blob = ReadFileBytes(f.dir / "key.blob");
    RsaPrivateKeyData material;
    ASSERT_EQ(material.LoadFromPrivateKeyBlob(blob.data(), static_cast<uint32_t>(blob.size()), nullptr), OK);

    const size_t from = f.t.LogSize();
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    // A non-null last argument turns the call into an import. The private file then receives real
    // key parts, and GENERATE is not needed.
    ASSERT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x20 | 0x10, &privateKey, &publicKey, &material), OK);
    // 0x04 marks an imported key and is set in both records; 0x02 is in the private record alone.
    EXPECT_EQ(privateKey->common.flags & 0x06, 0x06u) << "imported";
    EXPECT_EQ(publicKey->common.flags & 0x06, 0x04u);
    EXPECT_FALSE(f.t.Sent("002241B6", from)) << "no MSE for an import";
    EXPECT_FALSE(f.t.Sent("0046", from)) << "no GENERATE for an import";

    CardSim::CardFile* df = f.KeyDirectory(privateKey);
    ASSERT_NE(df, nullptr);
    // No generation rule; descriptions with life cycle 05 and no generation mark.
    const std::string keyRule = HexOf(df->Child(0x0030)->records.at(1));
    // Searching at position 0 makes this a starts-with test: the rule opens with the deciphering
    // part, without the 87034600009000 that a generated key has in front.
    EXPECT_NE(keyRule.rfind("87032A80", 0), std::string::npos);
    const std::string description = HexOf(df->Child(0x0013)->records.back());
    // A generated key has 8A0103 and 920101 in the same place.
    EXPECT_NE(description.find("8A0105920100"), std::string::npos);
    // 3.0, 3.5, 3.5 eSign: 267 bytes of public key in two pieces of 255 and 12.
    const std::vector<std::string> commands = f.Commands(from);
    if (f.type <= 2) {
        std::vector<std::string> writes;
        for (const std::string& c : commands)
            if (c.rfind("00D6", 0) == 0)
                writes.push_back(c.substr(0, 10));
        EXPECT_EQ(writes, (std::vector<std::string>{"00D60000FF", "00D600FF0C"}));
    }
    const Bytes content(df->Child(0x0E01)->data.begin(), df->Child(0x0E01)->data.begin() + 4);
    // Tag 81 with the two-byte length 0100, so a modulus of 256 bytes follows.
    EXPECT_EQ(HexOf(content), "81820100");
    f.ExpectSignatureVerifies(privateKey, "original.pem");
}

TEST_P(StarcosCardKeyGeneration, SignatureOnlyKeysHaveNoDecipheringRule)
{
    KeyGenFixture f(GetParam());
    // The two values differ in 0x40, which takes the right to decipher away. Neither contains a
    // size flag, so the keys have 1024 bits.
    for (uint32_t flags : {0x10u, 0x50u}) {
        SCOPED_TRACE(flags);
        CardPrivateKeyRecord* privateKey = nullptr;
        CardPublicKeyRecord* publicKey = nullptr;
        ASSERT_EQ(f.t.pair->GenerateKeyPair(f.container, flags, &privateKey, &publicKey, nullptr), OK);
        CardSim::CardFile* df = f.KeyDirectory(privateKey);
        ASSERT_NE(df, nullptr);
        const std::string keyRule = HexOf(df->Child(0x0030)->records.at(1));
        const bool decipher = flags == 0x10;
        // Searched for anywhere in the rule, because a generated key has the generation part in
        // front of it.
        EXPECT_EQ(keyRule.find("87032A80") != std::string::npos, decipher) << keyRule;
        const std::string descriptions = HexOf(df->Child(0x0013)->records.back());
        // Type 1 is left out because its private description has B80489021130 instead, even for a
        // key that may decipher.
        if (f.type != 1) {
            EXPECT_EQ(descriptions.find("B80489021131") != std::string::npos, decipher) << descriptions;
        }
        EXPECT_EQ(privateKey->keyLength, 128u);
    }
}

// Runs each TEST_P above once per profile. The plain TEST cases pick their own profile numbers.
INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardKeyGeneration, ::testing::Values(1, 2, 3, 4));

TEST(StarcosCardKeyGenerationFlags, MakerAndEsignFlagsNotStoredOnTheOlderProfiles)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        KeyGenFixture f(type);
        CardPrivateKeyRecord* privateKey = nullptr;
        CardPublicKeyRecord* publicKey = nullptr;
        ASSERT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x80 | 0x100 | 0x08, &privateKey, &publicKey, nullptr), OK);
        // Of the requested flags only 0x08 remains, and the private record adds 0x02: 0x0A.
        // Neither 0x80 nor 0x100 reaches the record.
        EXPECT_EQ(privateKey->common.flags, 0x0Au);
        EXPECT_EQ(publicKey->common.flags, 0x08u);
    }
    // The eSign profiles send an eSign key to the slots, never into a directory.
    for (int type : {3, 4}) {
        SCOPED_TRACE(type);
        KeyGenFixture f(type);
        const size_t from = f.t.LogSize();
        CardPrivateKeyRecord* privateKey = nullptr;
        CardPublicKeyRecord* publicKey = nullptr;
        // The return value is ignored on purpose: the test is about where the key goes, and the
        // only claim is that no directory is created.
        f.t.pair->GenerateKeyPair(f.container, 0x80 | 0x20 | 0x10, &privateKey, &publicKey, nullptr);
        EXPECT_FALSE(f.t.Sent("00E03800", from));
    }
}

TEST(StarcosCardKeyGenerationFlags, Starcos30ImportOf1024BitsWritesThePublicKeyInOnePiece)
{
    KeyGenFixture f(1);
    ASSERT_TRUE(OpenSsl(f.dir, {"genrsa", "-out", "key.pem", "1024"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"rsa", "-in", "key.pem", "-outform", "MSBLOB", "-out", "key.blob"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"rsa", "-in", "key.pem", "-pubout", "-out", "original.pem"}));
    const Bytes blob = ReadFileBytes(f.dir / "key.blob");
    RsaPrivateKeyData material;
    ASSERT_EQ(material.LoadFromPrivateKeyBlob(blob.data(), static_cast<uint32_t>(blob.size()), nullptr), OK);
    const size_t from = f.t.LogSize();
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    ASSERT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x08, &privateKey, &publicKey, &material), OK);
    std::vector<std::string> writes;
    for (const std::string& c : f.Commands(from))
        if (c.rfind("00D6", 0) == 0)
            writes.push_back(c.substr(0, 10));
    // 8B is 139 bytes, which fits into one command of at most 255, so there is no second write.
    EXPECT_EQ(writes, (std::vector<std::string>{"00D600008B"}));
    EXPECT_EQ(privateKey->keyLength, 128u);
    // 0x08 as requested, 0x04 for the import and 0x02 for the private record.
    EXPECT_EQ(privateKey->common.flags, 0x0Eu);
    f.ExpectSignatureVerifies(privateKey, "original.pem");
}

TEST(StarcosCardKeyGenerationLabels, NumberedLabelsFollowTheRecordNumbers)
{
    KeyGenFixture f(2);
    // Record 3 is the first free private record, record 4 the first free public one.
    CardSim::CardFile* privateFile = f.MetaFile(0x5690);
    CardSim::CardFile* publicFile = f.MetaFile(0x5680);
    // Copies of the first record fill one more slot in the private file and two in the public
    // file. The next free numbers then differ, and a label built from the other record's number
    // would be noticed.
    privateFile->records.push_back(privateFile->records.at(0));
    publicFile->records.push_back(publicFile->records.at(0));
    publicFile->records.push_back(publicFile->records.at(0));
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    ASSERT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x08, &privateKey, &publicKey, nullptr), OK);
    EXPECT_EQ(privateKey->recordNumber, 3);
    EXPECT_EQ(publicKey->recordNumber, 4);
    EXPECT_STREQ(privateKey->common.label, "Key pair #3");
    EXPECT_STREQ(publicKey->common.label, "Key pair #4");
    // Record numbers start at 1 and the vector index at 0, so record 4 is at index 3.
    const Bytes& onCard = publicFile->records.at(3);
    // The label starts at byte 4 of the record; "Key pair #4" has 11 characters and ends before
    // byte 15.
    EXPECT_EQ(std::string(onCard.begin() + 4, onCard.begin() + 15), "Key pair #4");
}

TEST(StarcosCardKeyGeneration37, EllipticCurveGenerationAndImportVerify)
{
    KeyGenFixture f(4);
    const size_t auditBefore = FileAt(f.t.card, {0x3F50, 0x3F10, 0x56D0})->records.size();
    KeyPairRequest request;
    // Selects curve 1 and leaves the point and the private value unset, which makes the request an
    // on-card generation.
    request.Clear(1);
    size_t from = f.t.LogSize();
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    ASSERT_EQ(f.t.pair->GetCard()->GenerateKeyPair(f.container, 0x200 | 0x10, &privateKey, &publicKey, request), OK);
    // 0x200 and 0x10 were requested; the profile adds 0x100 and the private record 0x02.
    EXPECT_EQ(privateKey->common.flags, 0x312u);
    // Counts both coordinates of the public point, 2 x 48 bytes, which is also the length of a
    // signature.
    EXPECT_EQ(privateKey->keyLength, 96u);
    EXPECT_EQ(privateKey->curveId, 1);
    EXPECT_EQ(publicKey->curveId, 1);
    EXPECT_TRUE(CommandsInOrder(f.Commands(from), {"002241B609840380010089024310", "0046C400"}));
    CardSim::CardFile* df = f.KeyDirectory(privateKey);
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(HexOf(df->Child(0x0030)->fcp), Compact("62128205044100230483020030850200 6A8A0105"));
    EXPECT_EQ(df->Child(0x0030)->records.size(), 4u);
    EXPECT_EQ(HexOf(df->Child(0x0013)->records.at(0)),
              Compact("930601000E01EA04 D8028600 8A0103 7B09 800100 B604 89024310"));
    // 0069 is 105 bytes: 2 + 96 for the tagged point and 7 for the C1 entry, the layout checked on
    // the imported key further down.
    EXPECT_EQ(HexOf(df->Child(0x0E01)->fcp), Compact("6213 8002 0069 820121 83020E01 8A0105 A1038B0103"));
    // 0x30 is 48 bytes, all FF: the record keeps its filler after a generation. An import puts the
    // real value there.
    EXPECT_EQ(HexOf(df->Child(0x0F01)->records.at(0)), "9930" + std::string(96, 'F'));
    ASSERT_TRUE(WritePublicPem(publicKey->publicKey.get(), f.dir / "pub.pem"));
    f.ExpectSignatureVerifies(privateKey, "pub.pem");
    // An audit record for the generation: kind 0x11 (0x02 only without the signature flag).
    const auto& audit = FileAt(f.t.card, {0x3F50, 0x3F10, 0x56D0})->records;
    ASSERT_EQ(audit.size(), auditBefore + 1);
    EXPECT_EQ(audit.back().at(0), 0x11);

    // Import of an openssl P-384 key: no audit record, the original key verifies.
    ASSERT_TRUE(OpenSsl(f.dir, {"ecparam", "-name", "secp384r1", "-genkey", "-noout", "-out", "ec.pem"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"ec", "-in", "ec.pem", "-pubout", "-out", "ec-pub.pem"}));
    EVP_PKEY* key = ReadPrivatePem(f.dir / "ec.pem");
    ASSERT_NE(key, nullptr);
    BIGNUM* scalar = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &scalar), 1);
    Bytes value(48);
    // Pads with leading zeros to 48 bytes. A scalar that happens to start with a zero byte would
    // otherwise come out shorter and be shifted in the buffer.
    BN_bn2binpad(scalar, value.data(), 48);
    BN_free(scalar);
    // An uncompressed P-384 point: one format byte and two coordinates of 48 bytes.
    Bytes point(97);
    size_t pointLength = 0;
    ASSERT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &pointLength), 1);
    EVP_PKEY_free(key);
    ASSERT_EQ(pointLength, 97u);
    KeyPairRequest material;
    material.Clear(1);
    // Skips the format byte, since the request takes the 96 bytes of the coordinates alone.
    ASSERT_TRUE(material.SetPublicPoint(point.data() + 1, 96));
    ASSERT_TRUE(material.SetPrivateValue(value.data(), 48));
    // Moved forward, because the GENERATE of the first key is already in the log and would make
    // the check below fail.
    from = f.t.LogSize();
    ASSERT_EQ(f.t.pair->GetCard()->GenerateKeyPair(f.container, 0x200, &privateKey, &publicKey, material), OK);
    // 0x200 as requested, 0x100 from the profile, 0x04 for the import and 0x02 for the private
    // record.
    EXPECT_EQ(privateKey->common.flags, 0x306u);
    EXPECT_FALSE(f.t.Sent("0046", from));
    df = f.KeyDirectory(privateKey);
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(HexOf(df->Child(0x0E01)->data),
              "8660" + HexOf(Bytes(point.begin() + 1, point.end())) + "C1052B81040022");
    EXPECT_EQ(HexOf(df->Child(0x0F01)->records.at(0)), "9930" + HexOf(value));
    EXPECT_EQ(FileAt(f.t.card, {0x3F50, 0x3F10, 0x56D0})->records.size(), auditBefore + 1);
    f.ExpectSignatureVerifies(privateKey, "ec-pub.pem");

    // A full audit log does not fail the generation.
    CardSim::CardFile* auditFile = FileAt(f.t.card, {0x3F50, 0x3F10, 0x56D0});
    // Sets the file size to the bytes already in use, so there is no room for one more record. The
    // count must then stay where it was while the generation still returns OK.
    auditFile->size = auditFile->RecordBytes();
    request.Clear(1);
    ASSERT_EQ(f.t.pair->GetCard()->GenerateKeyPair(f.container, 0x200, &privateKey, &publicKey, request), OK);
    EXPECT_EQ(auditFile->records.size(), auditBefore + 1);
    EXPECT_EQ(privateKey->common.flags, 0x302u);
}

TEST(StarcosCardKeyGeneration37, Rsa4096GeneratedAndImported)
{
    KeyGenFixture f(4);
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    // 0x400 takes precedence over 0x20 for the size: the key has 512 bytes, though both flags are
    // stored in the record.
    ASSERT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x400 | 0x20 | 0x10, &privateKey, &publicKey, nullptr), OK);
    EXPECT_EQ(privateKey->keyLength, 512u);
    EXPECT_EQ(privateKey->common.flags, 0x532u);
    CardSim::CardFile* df = f.KeyDirectory(privateKey);
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(HexOf(df->Child(0x0F01)->fcp), Compact("6217 8205 2441 0105 06 83020F01 8502 051F 8A0105 A1038B0104"));
    // Tag 92 with length 0100, followed by 256 filler bytes, which are 512 hex digits.
    EXPECT_EQ(HexOf(df->Child(0x0F01)->records.at(0)), "92820100" + std::string(512, 'F'));
    ASSERT_TRUE(WritePublicPem(publicKey->publicKey.get(), f.dir / "pub.pem"));
    f.ExpectSignatureVerifies(privateKey, "pub.pem");

    ASSERT_TRUE(OpenSsl(f.dir, {"genrsa", "-out", "key.pem", "4096"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"rsa", "-in", "key.pem", "-outform", "MSBLOB", "-out", "key.blob"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"rsa", "-in", "key.pem", "-pubout", "-out", "original.pem"}));
    const Bytes blob = ReadFileBytes(f.dir / "key.blob");
    RsaPrivateKeyData material;
    ASSERT_EQ(material.LoadFromPrivateKeyBlob(blob.data(), static_cast<uint32_t>(blob.size()), nullptr), OK);
    ASSERT_EQ(f.t.pair->GenerateKeyPair(f.container, 0x400, &privateKey, &publicKey, &material), OK);
    df = f.KeyDirectory(privateKey);
    ASSERT_NE(df, nullptr);
    // 261 is 0x0105, the record length in the FCP checked above for the generated key.
    EXPECT_EQ(df->Child(0x0F01)->records.at(0).size(), 261u);
    f.ExpectSignatureVerifies(privateKey, "original.pem");
}

TEST(StarcosCardKeyGeneration37, ImportChecksRefuseBeforeAnyCommand)
{
    KeyGenFixture f(4);
    ASSERT_TRUE(OpenSsl(f.dir, {"genrsa", "-out", "key.pem", "2048"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"rsa", "-in", "key.pem", "-outform", "MSBLOB", "-out", "key.blob"}));
    const Bytes blob = ReadFileBytes(f.dir / "key.blob");
    RsaPrivateKeyData rsa;
    ASSERT_EQ(rsa.LoadFromPrivateKeyBlob(blob.data(), static_cast<uint32_t>(blob.size()), nullptr), OK);
    const KeyGenFixture::Snapshot before = f.Take();
    // Created after the fixture, so the shared log target is restored before the temporary
    // directory goes away.
    LogCapture capture(f.dir);
    const size_t from = f.t.LogSize();
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    Card* card = f.t.pair->GetCard();
    // The flags ask for 4096 bits while the blob holds a 2048-bit key, so the modulus length does
    // not match.
    EXPECT_EQ(card->GenerateKeyPair(f.container, 0x400, &privateKey, &publicKey, &rsa), ERR_INVALID_PARAMETER);

    KeyPairRequest unknown;
    unknown.Clear(2);
    EXPECT_EQ(card->GenerateKeyPair(f.container, 0x200, &privateKey, &publicKey, unknown), ERR_INVALID_PARAMETER);

    // One byte too short and one byte too long. The setters accept both, so the length check has
    // to happen in GenerateKeyPair.
    const Bytes point(95, 0x01);
    const Bytes value(49, 0x02);
    KeyPairRequest wrong;
    wrong.Clear(1);
    ASSERT_TRUE(wrong.SetPublicPoint(point.data(), 95));
    ASSERT_TRUE(wrong.SetPrivateValue(value.data(), 49));
    EXPECT_EQ(card->GenerateKeyPair(f.container, 0x200, &privateKey, &publicKey, wrong), ERR_INVALID_PARAMETER);
    KeyPairRequest noValue;
    noValue.Clear(1);
    const Bytes goodPoint(96, 0x01);
    ASSERT_TRUE(noValue.SetPublicPoint(goodPoint.data(), 96));
    // A point without a private value is refused as an incomplete import; it is not taken as a
    // request for an on-card generation.
    EXPECT_EQ(card->GenerateKeyPair(f.container, 0x200, &privateKey, &publicKey, noValue), ERR_INVALID_PARAMETER);

    const std::string log = capture.Stop();
    EXPECT_EQ(f.t.LogSize(), from) << "nothing went to the card";
    EXPECT_TRUE(f.Take() == before);
    EXPECT_EQ(privateKey, nullptr);
    const size_t modulus = log.find("Incorrect modulus length.");
    const size_t curve = log.find("Unknown curve type specified.");
    const size_t pointLine = log.find("Incorrect public key length.");
    // Starts at the public message, so a private one logged before it does not count. Without a
    // public message the search starts at 0, since npos as a start would find nothing.
    const size_t valueLine = log.find("Incorrect private key length.", pointLine == std::string::npos ? 0 : pointLine);
    EXPECT_NE(modulus, std::string::npos);
    EXPECT_NE(curve, std::string::npos);
    EXPECT_NE(pointLine, std::string::npos);
    EXPECT_NE(valueLine, std::string::npos) << "both messages, the public one first";
    EXPECT_NE(log.find("Starcos37Card::GenerateKeyPairQelApp("), std::string::npos);
    EXPECT_NE(log.find(" - IMPORT (ECC version)"), std::string::npos);
    EXPECT_NE(log.find("Starcos37Card::GenerateKeyPairQelApp() => 101"), std::string::npos);
}

TEST(StarcosCardKeyGenerationOlderProfiles, EllipticCurveFormRefused)
{
    for (int type : {1, 2, 3}) {
        KeyGenFixture f(type);
        KeyPairRequest request;
        request.Clear(1);
        const size_t from = f.t.LogSize();
        CardPrivateKeyRecord* privateKey = nullptr;
        CardPublicKeyRecord* publicKey = nullptr;
        EXPECT_EQ(f.t.pair->GetCard()->GenerateKeyPair(f.container, 0x200, &privateKey, &publicKey, request),
                  ERR_NOT_SUPPORTED);
        // The refusal comes before any command, so the log is as long as it was before the call.
        EXPECT_EQ(f.t.LogSize(), from);
    }
}
