/*
 * Tests a store of CA certificates that loads an authority list and a user list, both signed
 * files, and writes the user list back after changes. One set of keys and certificates, made with
 * the openssl command line, serves all tests, while each test has its own folder with a signing
 * key file. SignedFile builds input lists with openssl signatures and OpensslVerifies checks lists
 * the store wrote, so reading and writing are both measured against openssl. Outcomes are read
 * from the load state, the last error and the certificate count, and often from the bytes on disk.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/CACertStorage.h"
#include "core/QelSig1File.h"
#include "support/ScopedTestFolder.h"
#include "testsupport/FifoTrap.h"
#include "testsupport/OpenSslCli.h"

using namespace Tarnel::Core;
using pcsctest::ReadFile;
using pcsctest::ScopedTestFolder;

namespace {

// openssl in the folder of the files it works on; a failure ends the test.
void RunTool(const ScopedTestFolder& dir, const std::vector<std::string>& args)
{
    if (!TestSupport::OpenSsl(dir.Path(), args))
        throw std::runtime_error("openssl " + args.at(0) + " failed");
}

std::string Base64File(const ScopedTestFolder& dir, const std::string& name)
{
    // The -A option puts the base64 on a single line, without line breaks inside the key text.
    RunTool(dir, {"base64", "-A", "-in", name, "-out", name + ".b64"});
    return ReadFile(dir / (name + ".b64"));
}

// Keys and CA certificates made once with the openssl command line.
struct Pki {
    // Holds the private keys that SignedFile uses later, so it must live as long as the keys and
    // certificates do.
    ScopedTestFolder dir;
    // Base64 of PKCS#1 DER: the two public keys become the trusted signers, and the private user
    // key becomes the store's signing key file.
    std::string authorityPub, userPub, userKeyB64;
    std::vector<std::string> ca; // DER
    std::string noCommonName;     // a CA certificate whose subject has no CN
    std::string unsupportedKey;   // an Ed25519 CA certificate

    Pki()
    {
        // The stranger gets a valid key pair that is never configured as a signer, for testing a
        // list signed with a foreign key.
        for (const char* who : {"authority", "user", "stranger"}) {
            const std::string key = std::string(who) + ".pem";
            RunTool(dir, {"genrsa", "-out", key, "2048"});
            // This option writes the bare PKCS#1 public key, the form from which signers and key
            // ids are made here.
            RunTool(dir, {"rsa", "-in", key, "-RSAPublicKey_out", "-outform", "DER", "-out", key + ".pub.der"});
            // The same key as a PEM public key, which is what dgst -verify reads.
            RunTool(dir, {"rsa", "-in", key, "-pubout", "-out", key + ".pub.pem"});
        }
        authorityPub = Base64File(dir, "authority.pem.pub.der");
        userPub = Base64File(dir, "user.pem.pub.der");
        // The -traditional option keeps the private key in PKCS#1 form; newer openssl releases
        // would otherwise write PKCS#8.
        RunTool(dir, {"rsa", "-in", "user.pem", "-traditional", "-outform", "DER", "-out", "user.der"});
        userKeyB64 = Base64File(dir, "user.der");
        // Four self-signed P-256 certificates with different names, so tests can tell listed,
        // added and unknown ones apart. They are made on each run, so two days of validity are
        // enough.
        for (int i = 1; i <= 4; ++i) {
            const std::string base = "ca" + std::to_string(i);
            RunTool(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
                          "/CN=Test-CA-" + std::to_string(i), "-days", "2", "-keyout", base + ".key", "-outform",
                          "DER", "-out", base + ".der"});
            ca.push_back(ReadFile(dir / (base + ".der")));
        }
        RunTool(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
                      "/O=No common name", "-days", "2", "-keyout", "nocn.key", "-outform", "DER", "-out", "nocn.der"});
        noCommonName = ReadFile(dir / "nocn.der");
        RunTool(dir, {"req", "-x509", "-newkey", "ed25519", "-nodes", "-subj", "/CN=Test-CA-Ed25519", "-days", "2",
                      "-keyout", "ed.key", "-outform", "DER", "-out", "ed.der"});
        unsupportedKey = ReadFile(dir / "ed.der");
    }
};

// Built on first use and then shared, because generating RSA keys is slow. If the constructor
// throws, the next call tries again.
Pki& TestPki()
{
    static Pki pki;
    return pki;
}

// Builds the payload with the store's own functions, so a saved list can be compared with it byte
// for byte; the exact text is pinned separately in the test that adds a certificate.
std::string Json(const std::vector<std::string>& ders)
{
    std::vector<std::string> pems;
    for (const auto& der : ders)
        pems.push_back(CACertStorage::DerToPem(der));
    return CACertStorage::BuildPayload(pems);
}

struct CACertStorageFixture : ::testing::Test {
    // Shared by all tests, so none may change it; whatever a test writes belongs in its own dir.
    Pki& pki = TestPki();
    ScopedTestFolder dir;

    std::string AuthorityList() const { return dir / "CA_Certificates.oxb"; }
    std::string UserList() const { return dir / "User_CA_Certificates.oxb"; }
    std::string KeyFile() const { return dir / "CACertStorage.key"; }

    CACertStorageFixture()
    {
        dir.Write("CACertStorage.key", pki.userKeyB64);
        // The store will not sign with a key file that others can read, so without this mode the
        // tests that save could fail, depending on the umask.
        chmod(KeyFile().c_str(), 0600);
    }

    // Returns a fresh copy, so a test can change one setting, such as removing a signer, without
    // affecting others.
    CACertStorage::Settings Settings() const
    {
        CACertStorage::Settings s;
        // The name given here must match the signer name in the list's header; a list with another
        // name is refused even if the key is right.
        s.authority = QelSig1Signer::FromBase64("CA QEL 2019", pki.authorityPub);
        s.user = QelSig1Signer::FromBase64("CACertStorage", pki.userPub);
        s.authorityListPath = AuthorityList();
        s.userListPath = UserList();
        s.signingKeyFile = KeyFile();
        return s;
    }

    // A QELSIG1 file signed with the openssl command line.
    std::string SignedFile(const std::string& who, const std::string& name, const std::string& payload) const
    {
        dir.Write("payload.bin", payload);
        // Only the payload is signed. The header fields stand outside the signature.
        RunTool(dir, {"dgst", "-sha256", "-sign", pki.dir / (who + ".pem"), "-out", "sig.bin", "payload.bin"});
        const std::string signature = ReadFile(dir / "sig.bin");
        const std::string keyId = QelSig1File::KeyIdOf(ReadFile(pki.dir / (who + ".pem.pub.der")));
        std::string file = "QELSIG1" + QelSig1File::PadName(name) + keyId;
        // The length is stored low byte first: a 2048-bit RSA signature has 256 bytes, stored as
        // 00 01 00 00. These bytes take offsets 67 to 70 and end the 71-byte header.
        const uint32_t l = static_cast<uint32_t>(signature.size());
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<char>((l >> (8 * i)) & 0xFF));
        // The payload has no length of its own; it is whatever follows the signature.
        return file + signature + payload;
    }

    // Checks a file with `openssl dgst -verify` against the user key.
    bool OpensslVerifies(const std::string& path) const
    {
        const auto parts = QelSig1File::Split(ReadFile(path));
        if (!parts)
            return false;
        // Splits the file into the two inputs openssl needs, since it cannot read the container
        // format itself.
        dir.Write("check.sig", parts->signature);
        dir.Write("check.payload", parts->payload);
        return TestSupport::RunOpenSsl(dir.Path(), {"dgst", "-sha256", "-verify", pki.dir / "user.pem.pub.pem",
                                                    "-signature", "check.sig", "check.payload"}) == 0;
    }
};

} // namespace

TEST_F(CACertStorageFixture, ListsMadeWithOpensslLoad)
{
    dir.Write("CA_Certificates.oxb", SignedFile("authority", "CA QEL 2019", Json({pki.ca[0], pki.ca[1]})));
    dir.Write("User_CA_Certificates.oxb", SignedFile("user", "CACertStorage", Json({pki.ca[2]})));
    CACertStorage store(Settings());
    EXPECT_EQ(store.GetLoadState(), 0);
    EXPECT_EQ(store.GetLastError(), 0);
    ASSERT_EQ(store.GetCount(), 3u);
    // Authority certificates come first in the index order, so index 2 is the first one from the
    // user list.
    EXPECT_EQ(store.GetAuthorityCount(), 2u);
    EXPECT_EQ(store.GetDer(0), pki.ca[0]);
    EXPECT_EQ(store.GetDer(2), pki.ca[2]);
    EXPECT_EQ(store.IndexOf(pki.ca[1]), 1u);
    // A certificate that is not in the store gives the count, here 3, as its index. That is one
    // past the last valid index, and GetDer throws for it.
    EXPECT_EQ(store.IndexOf(pki.ca[3]), 3u);
    EXPECT_NE(store.GetLastAdded(), nullptr);
    EXPECT_THROW(store.GetDer(3), std::out_of_range);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(store.GetPem(0).rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
}

TEST_F(CACertStorageFixture, MissingListsAreEmptyWithoutError)
{
    CACertStorage store(Settings());
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(store.GetLoadState(), 0);
    EXPECT_EQ(store.GetLastError(), 0);
}

TEST_F(CACertStorageFixture, DamagedFilesGiveTheirLoadState)
{
    const std::string good = SignedFile("authority", "CA QEL 2019", Json({pki.ca[0]}));
    std::string flipped = good;
    // The tenth byte from the end lies in the payload, so the header still parses and names the
    // right signer, and only the signature check fails.
    flipped[flipped.size() - 10] ^= 0x01;
    std::string longSignature = good;
    // Offset 70 is the highest of the four length bytes, so 256 becomes 0x7F000100, more than two
    // billion.
    longSignature[70] = '\x7F'; // L far beyond the file
    struct Case {
        const char* name;
        std::string authority;
        std::string user;
        int loadState;
        int lastError;
        size_t count;
    };
    // A bad header or signer gives load state 1, a failed signature check 2, and a payload of the
    // wrong shape 4. These reject only the list concerned: with the flipped byte, the user
    // certificate still loads and the count is 1. A certificate that cannot be used is different:
    // the load state stays 0, the last error is 5 and the whole store is empty, including good
    // certificates from the other list.
    const Case cases[] = {
        {"70 bytes", good.substr(0, 70), "", 1, 0, 0},
        {"header only", good.substr(0, 71), "", 1, 0, 0},
        {"signature length beyond the file", longSignature, "", 1, 0, 0},
        {"wrong magic", "QELSIG2" + good.substr(7), "", 1, 0, 0},
        {"user signer name in the authority place", SignedFile("authority", "CACertStorage", Json({pki.ca[0]})), "",
         1, 0, 0},
        {"foreign key", SignedFile("stranger", "CA QEL 2019", Json({pki.ca[0]})), "", 1, 0, 0},
        {"one payload byte flipped", flipped, SignedFile("user", "CACertStorage", Json({pki.ca[2]})), 2, 0, 1},
        {"bad JSON", SignedFile("authority", "CA QEL 2019", "{"), "", 4, 0, 0},
        {"root not an array", SignedFile("authority", "CA QEL 2019", "{\"pem\":\"x\"}"), "", 4, 0, 0},
        {"element without pem", SignedFile("authority", "CA QEL 2019", "[{\"der\":1}]"), "", 4, 0, 0},
        {"empty array", SignedFile("authority", "CA QEL 2019", "[]"), "", 0, 0, 0},
        {"white space only", SignedFile("authority", "CA QEL 2019", " \n"), "", 0, 0, 0},
        {"certificate that does not parse",
         SignedFile("authority", "CA QEL 2019", "[{\"pem\":\"-----BEGIN CERTIFICATE-----\\nAAAA\\n-----END CERTIFICATE-----\\n\"}]"),
         SignedFile("user", "CACertStorage", Json({pki.ca[2]})), 0, 5, 0},
        {"certificate without a common name", SignedFile("authority", "CA QEL 2019", Json({pki.ca[0], pki.noCommonName})),
         SignedFile("user", "CACertStorage", Json({pki.ca[2]})), 0, 5, 0},
        {"certificate with an unsupported key", SignedFile("authority", "CA QEL 2019", Json({pki.ca[0]})),
         SignedFile("user", "CACertStorage", Json({pki.ca[2], pki.unsupportedKey})), 0, 5, 0},
        {"user list signed by the authority", good, SignedFile("authority", "CACertStorage", Json({pki.ca[2]})), 1, 0, 1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The folder is shared by all cases, so a user list from an earlier one must go. The
        // authority list is overwritten each time.
        std::filesystem::remove(UserList());
        dir.Write("CA_Certificates.oxb", tc.authority);
        if (!tc.user.empty())
            dir.Write("User_CA_Certificates.oxb", tc.user);
        CACertStorage store(Settings());
        EXPECT_EQ(store.GetLoadState(), tc.loadState);
        EXPECT_EQ(store.GetLastError(), tc.lastError);
        EXPECT_EQ(store.GetCount(), tc.count);
    }
}

// A FIFO in place of a list is unreadable at once (its reader would wait for
// a writer forever).
TEST_F(CACertStorageFixture, AFifoInPlaceOfAListIsUnreadableWithoutBlocking)
{
    for (const std::string& list : {AuthorityList(), UserList()}) {
        SCOPED_TRACE(list);
        TestSupport::FifoTrap fifo(list);
        ASSERT_TRUE(fifo.Made());
        // The value -1 shows that the load never finished. The lambda holds this pointer and the
        // settings by value, so it stays valid even if a blocked load outlives the loop body.
        auto loadState = std::make_shared<int>(-1);
        const CACertStorage::Settings settings = Settings();
        EXPECT_TRUE(fifo.Finishes([loadState, settings] { *loadState = CACertStorage(settings).GetLoadState(); }));
        EXPECT_EQ(*loadState, 1);
    }
}

TEST_F(CACertStorageFixture, UserListRepeatingAnAuthorityCertificateIsRewrittenWithoutIt)
{
    dir.Write("CA_Certificates.oxb", SignedFile("authority", "CA QEL 2019", Json({pki.ca[0]})));
    dir.Write("User_CA_Certificates.oxb", SignedFile("user", "CACertStorage", Json({pki.ca[0], pki.ca[2]})));
    CACertStorage store(Settings());
    // State 8 reports that the repeated certificate was dropped. The list is rewritten while the
    // store is being constructed, with no call to add or remove.
    EXPECT_EQ(store.GetLoadState(), 8);
    EXPECT_EQ(store.GetLastError(), 0);
    EXPECT_EQ(store.GetCount(), 2u);
    EXPECT_TRUE(OpensslVerifies(UserList()));
    EXPECT_EQ(QelSig1File::Split(ReadFile(UserList()))->payload, Json({pki.ca[2]}));
    // The rewritten list has no repeats left, so loading it again gives a clean state.
    store.Reload();
    EXPECT_EQ(store.GetLoadState(), 0);
}

TEST_F(CACertStorageFixture, AddedCertificateIsSavedInAListOpensslVerifies)
{
    dir.Write("CA_Certificates.oxb", SignedFile("authority", "CA QEL 2019", Json({pki.ca[0]})));
    CACertStorage store(Settings());
    store.AddCertificate(pki.ca[1]);
    EXPECT_EQ(store.GetLastError(), 0);
    ASSERT_EQ(store.GetCount(), 2u);
    EXPECT_TRUE(OpensslVerifies(UserList()));
    const std::string payload = QelSig1File::Split(ReadFile(UserList()))->payload;
    // Pins the exact saved text: four-space indentation and PEM line breaks written as a backslash
    // and n. PEM text has no quotes or backslashes, so the line break is the only character the
    // lambda has to escape.
    EXPECT_EQ(payload, "[\n    {\n        \"pem\": \"" + [&] {
                  std::string pem = CACertStorage::DerToPem(pki.ca[1]);
                  std::string escaped;
                  for (char c : pem)
                      escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
                  return escaped;
              }() + "\"\n    }\n]");

    // A second copy, then removal takes the later one.
    store.AddCertificate(pki.ca[1]);
    // A repeat within the user list is kept, unlike a repeat of an authority certificate: one
    // authority entry plus two copies make 3.
    EXPECT_EQ(store.GetCount(), 3u);
    store.RemoveCertificate(pki.ca[1]);
    EXPECT_EQ(store.GetLastError(), 0);
    EXPECT_EQ(store.GetCount(), 2u);
    store.RemoveCertificate(pki.ca[1]);
    EXPECT_EQ(store.GetCount(), 1u);
    // Removing the last user certificate leaves a signed list with an empty array, not a missing
    // file.
    EXPECT_EQ(QelSig1File::Split(ReadFile(UserList()))->payload, "[]");

    // Authority certificates cannot be removed, which gives error 6; an unknown certificate gives
    // 7 and data that is not a certificate gives 5. None of these changes the count.
    store.RemoveCertificate(pki.ca[0]);
    EXPECT_EQ(store.GetLastError(), 6);
    store.RemoveCertificate(pki.ca[3]);
    EXPECT_EQ(store.GetLastError(), 7);
    store.AddCertificate("not a certificate");
    EXPECT_EQ(store.GetLastError(), 5);
    EXPECT_EQ(store.GetCount(), 1u);
}

TEST_F(CACertStorageFixture, AddingAnAuthorityCertificateLeavesTheStoreAsItWas)
{
    dir.Write("CA_Certificates.oxb", SignedFile("authority", "CA QEL 2019", Json({pki.ca[0]})));
    CACertStorage store(Settings());
    store.AddCertificate(pki.ca[0]);
    // This is not an error. The user list is still written, but without the certificate, since the
    // authority list already holds it.
    EXPECT_EQ(store.GetLastError(), 0);
    EXPECT_EQ(store.GetCount(), 1u);
    EXPECT_EQ(QelSig1File::Split(ReadFile(UserList()))->payload, "[]");
}

TEST_F(CACertStorageFixture, UnsafeOrMissingSigningKeyNeverTouchesTheList)
{
    dir.Write("User_CA_Certificates.oxb", SignedFile("user", "CACertStorage", Json({pki.ca[2]})));
    const std::string before = ReadFile(UserList());
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The cases run in order on one folder, each starting from the state the last one left. The
    // third writes the key file anew after the second removed it and sets mode 0600, so that only
    // its content is wrong.
    const Case cases[] = {
        {"key readable by others", [&] { chmod(KeyFile().c_str(), 0644); }},
        {"key missing", [&] { std::filesystem::remove(KeyFile()); }},
        {"key not a key", [&] {
             dir.Write("CACertStorage.key", "bm90IGEga2V5");
             chmod(KeyFile().c_str(), 0600);
         }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        tc.prepare();
        CACertStorage store(Settings());
        store.AddCertificate(pki.ca[3]);
        // Error 3 means that the list could not be saved. The new certificate is then not kept in
        // memory either, so the store and the file agree.
        EXPECT_EQ(store.GetLastError(), 3);
        EXPECT_EQ(store.GetCount(), 1u) << "the store reloads what the file holds";
        EXPECT_EQ(ReadFile(UserList()), before);
    }
}

TEST_F(CACertStorageFixture, ListWithoutATrustedSignerIsNeverTrusted)
{
    dir.Write("CA_Certificates.oxb", SignedFile("authority", "CA QEL 2019", Json({pki.ca[0]})));
    CACertStorage::Settings s = Settings();
    // The file itself is correctly signed, but with no configured signer to check it against it
    // counts as unreadable, not as a list to accept unchecked.
    s.authority.reset();
    CACertStorage store(s);
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(store.GetLoadState(), 1);
}

TEST_F(CACertStorageFixture, FailedRewriteKeepsTheOldFile)
{
    dir.Write("User_CA_Certificates.oxb", SignedFile("user", "CACertStorage", Json({pki.ca[2]})));
    const std::string before = ReadFile(UserList());
    CACertStorage store(Settings());
    ASSERT_EQ(store.GetCount(), 1u);
    // Writes beyond 200 bytes fail (EFBIG), as on a full disk.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write passes the limit. When it is ignored,
    // the write fails with an error that the store can handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, because an ordinary process may raise it again up to the
    // hard limit. Even a list with an empty payload is longer than 200 bytes, its header and
    // signature alone taking 327.
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    store.AddCertificate(pki.ca[3]);
    // Restored before any check, since the limit applies to the whole process and would also hit
    // the files of later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(store.GetLastError(), 3);
    EXPECT_EQ(store.GetCount(), 1u);
    EXPECT_EQ(ReadFile(UserList()), before) << "the old list is whole";
    size_t leftovers = 0;
    // Counts names that begin with the list's name and a further dot, so the list itself is not
    // counted.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        leftovers += entry.path().filename().string().rfind("User_CA_Certificates.oxb.", 0) == 0;
    EXPECT_EQ(leftovers, 0u) << "no temporary file stays behind";
}
