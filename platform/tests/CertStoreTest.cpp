/*
 * Runs certificate stores against real folders and checks them from two sides: through the store's
 * own calls and by reading the files it leaves. A Sandbox comes first in each test, then a Pki
 * that has the openssl program make certificates inside it. The user's stores are expected below
 * data/qel-certstores and the machine's below pd/qel-certstores. Refusals are told apart by
 * GetLastError, so it is read straight after the call that failed. Damage is planted by writing
 * into the store folder behind the store's back, with a log sink set to catch what is reported.
 */
#include "platform/CertStore.h"
#include "platform/LastError.h"
#include "platform/PlatformLog.h"
#include "platform/WinErrorStorage.h"
#include "StorageTestSupport.h"
#include "testsupport/FifoTrap.h"
#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <stdexcept>

using namespace qelwin;
using storagetest::RunProgram;
using storagetest::Sandbox;

namespace {

namespace fs = std::filesystem;

const DWORD kUserWritable = CERT_SYSTEM_STORE_CURRENT_USER;
// Asks for an existing store without the right to write. For the current user this succeeds even
// when the folder is not there yet, which the tests of fresh stores rely on.
const DWORD kUserReadOnly = CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG;

// Certificates made by openssl in the sandbox: a root, an intermediate
// issued by it, and end-entity certificates issued by the intermediate.
class Pki {
public:
    // Only the path is taken from the sandbox, but the folder is made at once, so the sandbox must
    // already be there.
    explicit Pki(const Sandbox& sandbox) : m_dir(sandbox / "pki") { fs::create_directories(m_dir); }

    // An empty issuer makes Make sign the certificate with its own key, so its subject and issuer
    // names are equal.
    CertContext Root() { return Make("root", "", "/CN=Test Root"); }
    CertContext Intermediate()
    {
        // Called for its files, not its result: Make signs with root.pem and root.key, which must
        // be on disk first.
        Root();
        return Make("inter", "root", "/CN=Test Intermediate");
    }
    // The name serves as file name, as common name and as the key into m_made, so asking twice for
    // "Alice" gives the same certificate. "root" and "inter" are taken by the two issuers.
    CertContext User(const std::string& name)
    {
        Intermediate();
        return Make(name, "inter", "/CN=" + name);
    }

    std::string DerPath(const std::string& name) const { return m_dir + "/" + name + ".der"; }

private:
    bool OpenSsl(const std::vector<std::string>& args) { return TestSupport::OpenSsl(m_dir, args); }

    // Gives the certificate of that name, running openssl only the first time. It goes from key to
    // PEM certificate to DER file, and the context is then read from the DER file on each call.
    // The issuer's .pem and .key must have been made before.
    CertContext Make(const std::string& name, const std::string& issuer, const std::string& subject)
    {
        // A second run would draw a new key and so change the thumbprint. Tests call User()
        // repeatedly and expect equal certificates, and Root() runs again below every User() call.
        if (m_made.count(name) == 0) {
            std::string base = m_dir + "/" + name;
            OpenSsl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", base + ".key"});
            if (issuer.empty()) {
                OpenSsl({"req", "-x509", "-new", "-key", base + ".key", "-subj", subject, "-days", "30", "-out",
                         base + ".pem"});
            } else {
                std::string ca = m_dir + "/" + issuer;
                OpenSsl({"req", "-new", "-key", base + ".key", "-subj", subject, "-out", base + ".csr"});
                // Certificates of one issuer need different serial numbers. The counter goes up
                // before use: when a test first asks for Alice and then Bob, the intermediate gets
                // 101, Alice 102 and Bob 103.
                OpenSsl({"x509", "-req", "-in", base + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-set_serial",
                         std::to_string(++m_serial), "-days", "30", "-out", base + ".pem"});
            }
            OpenSsl({"x509", "-in", base + ".pem", "-outform", "DER", "-out", base + ".der"});
            m_made.insert(name);
        }
        std::string der = storagetest::ReadText(DerPath(name));
        // The results of the openssl runs are not looked at one by one; a step that failed comes
        // to light when no certificate can be read from its output.
        std::optional<CertContext> cert = CertContext::FromDer(CertBytes(der.begin(), der.end()));
        if (!cert)
            throw std::runtime_error("openssl made no certificate " + name);
        return *cert;
    }

    std::string m_dir;
    std::set<std::string> m_made;
    int m_serial = 100;
};

// Opens a store that the test needs. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value, so callers assert the pointer themselves. Tests that want a
// refusal call OpenSystem directly, as this would count it as a failure.
std::unique_ptr<CertStore> Open(const wchar_t* name, DWORD flags)
{
    std::unique_ptr<CertStore> store = CertStore::OpenSystem(name, flags);
    EXPECT_TRUE(store) << "last error " << GetLastError();
    return store;
}

// Names of all entries, hidden ones included, so the store's .lock file shows up. Directory order
// is unspecified; after sorting, ".lock" stands before the thumbprints because '.' sorts before
// digits and letters. A missing folder throws.
std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The container name has letters outside ASCII, so comparing a record read back with this one also
// tests how the text is encoded in the file.
CertKeyProvInfo SmartCardKey()
{
    return CertKeyProvInfo{L"\u00dA\u010Det", L"Microsoft Smart Card Key Storage Provider", 0, 1, AT_SIGNATURE};
}

} // namespace

TEST(CertStore, CertificatesLandAsOpensslReadableFilesNamedByThumbprint)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    // The store names are given in other cases than their folders: "my" must open MY,
    // "ADDRESSBOOK" AddressBook and "root" Root. The last row also switches to the machine's
    // location.
    struct Case {
        const wchar_t* store;
        DWORD location;
        CertContext cert;
        std::string folder;
    } cases[] = {
        {L"my", CERT_SYSTEM_STORE_CURRENT_USER, pki.User("Alice"), sandbox / "data/qel-certstores/MY"},
        {L"ADDRESSBOOK", CERT_SYSTEM_STORE_CURRENT_USER, pki.User("Bob"), sandbox / "data/qel-certstores/AddressBook"},
        {L"CA", CERT_SYSTEM_STORE_CURRENT_USER, pki.Intermediate(), sandbox / "data/qel-certstores/CA"},
        {L"root", CERT_SYSTEM_STORE_LOCAL_MACHINE, pki.Root(), sandbox / "pd/qel-certstores/Root"},
    };
    for (Case& c : cases) {
        // Only the certificate for MY gets a key record; the AddressBook one stays without, and
        // both are read back at the end.
        if (c.folder.find("/MY") != std::string::npos)
            c.cert.SetKeyProvInfo(SmartCardKey());
        auto store = Open(c.store, c.location);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Folder(), c.folder);
        ASSERT_TRUE(store->Add(c.cert, CERT_STORE_ADD_REPLACE_EXISTING));
        std::string file = c.folder + "/" + c.cert.Thumbprint() + ".cer";
        // openssl works out the SHA-1 from the stored file on its own, so a wrong name and wrong
        // content would both show.
        auto fingerprint = RunProgram({"openssl", "x509", "-inform", "DER", "-in", file, "-noout", "-fingerprint",
                                       "-sha1"},
                                      sandbox / "fingerprint.txt");
        ASSERT_EQ(fingerprint.code, 0) << file;
        std::string hex;
        // Keeps what follows '=' and drops the colons and the line break: "Fingerprint=AB:CD:..."
        // becomes "ABCD...", the form the file name has.
        for (char ch : fingerprint.out.substr(fingerprint.out.find('=') + 1))
            if (ch != ':' && ch != '\n')
                hex += ch;
        EXPECT_EQ(hex + ".cer", fs::path(file).filename().string());
    }

    // A fresh store object reads the key-provider record back.
    auto my = Open(L"MY", kUserReadOnly);
    ASSERT_TRUE(my);
    std::vector<CertContext> mine = my->Enumerate();
    ASSERT_EQ(mine.size(), 1u);
    ASSERT_TRUE(mine[0].KeyProvInfo());
    EXPECT_EQ(*mine[0].KeyProvInfo(), SmartCardKey());
    EXPECT_EQ(mine[0].Encoded(), cases[0].cert.Encoded());
    auto book = Open(L"AddressBook", kUserReadOnly);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->Enumerate().size(), 1u);
    // With no record stored, the property must come back empty and not as a record with blank
    // fields.
    EXPECT_FALSE(book->Enumerate()[0].KeyProvInfo());
}

TEST(CertStore, AddingFollowsTheDisposition)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    auto store = Open(L"MY", kUserWritable);
    ASSERT_TRUE(store);
    CertContext cert = pki.User("Alice");
    CertContext withKey = cert;
    withKey.SetKeyProvInfo(SmartCardKey());
    ASSERT_TRUE(store->Add(withKey, CERT_STORE_ADD_REPLACE_EXISTING));
    // Replacing with the same certificate must leave one pair of files, not a second copy or a
    // left-over temporary file; the listing below would show either.
    ASSERT_TRUE(store->Add(withKey, CERT_STORE_ADD_REPLACE_EXISTING));
    std::string thumbprint = cert.Thumbprint();
    EXPECT_EQ(FilesOf(store->Folder()),
              (std::vector<std::string>{".lock", thumbprint + ".cer", thumbprint + ".keyprov"}));

    // Use-existing keeps the stored certificate and its record.
    CertContext returned = cert;
    ASSERT_TRUE(store->Add(cert, CERT_STORE_ADD_USE_EXISTING, &returned));
    ASSERT_TRUE(returned.KeyProvInfo());
    EXPECT_EQ(*store->Enumerate()[0].KeyProvInfo(), SmartCardKey());
    EXPECT_FALSE(store->Add(cert, CERT_STORE_ADD_NEW));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(CRYPT_E_EXISTS));
    // Replacing without the property drops the record.
    ASSERT_TRUE(store->Add(cert, CERT_STORE_ADD_REPLACE_EXISTING));
    EXPECT_EQ(FilesOf(store->Folder()), (std::vector<std::string>{".lock", thumbprint + ".cer"}));
    // A disposition the store does not handle is refused as a bad parameter, which is told apart
    // from CRYPT_E_EXISTS although the certificate is already there.
    EXPECT_FALSE(store->Add(cert, 7));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));

    // Over an entry whose certificate file is damaged, the key record (the
    // only link to the key) stays and the damaged file is kept aside.
    const std::string base = store->Folder() + "/" + thumbprint;
    // A damaged file does not count as an existing certificate, so even CERT_STORE_ADD_NEW must
    // succeed here. In the second round a .cer.damaged from the first is already in the folder and
    // must not stop the Add.
    for (DWORD disposition : {CERT_STORE_ADD_USE_EXISTING, CERT_STORE_ADD_NEW}) {
        // Puts back a good certificate with its record, so that both rounds begin from the same
        // state.
        ASSERT_TRUE(store->Add(withKey, CERT_STORE_ADD_REPLACE_EXISTING));
        const std::string record = storagetest::ReadText(base + ".keyprov");
        storagetest::WriteText(base + ".cer", "damaged");
        std::vector<std::string> logged;
        // The sink refers to the local vector, so it is taken out again right after the Add,
        // before the vector goes out of scope.
        SetPlatformLogSink([&logged](const std::string& line) { logged.push_back(line); });
        CertContext stored = cert;
        EXPECT_TRUE(store->Add(cert, disposition, &stored)) << disposition;
        SetPlatformLogSink(nullptr);
        EXPECT_EQ(storagetest::ReadText(base + ".keyprov"), record) << disposition;
        EXPECT_EQ(storagetest::ReadText(base + ".cer.damaged"), "damaged");
        // One entry, although .cer.damaged lies beside it: the file set aside is not listed.
        std::vector<CertContext> listed = store->Enumerate();
        ASSERT_EQ(listed.size(), 1u);
        ASSERT_TRUE(listed[0].KeyProvInfo());
        EXPECT_EQ(*listed[0].KeyProvInfo(), SmartCardKey());
        EXPECT_TRUE(stored.KeyProvInfo());
        // The log has to name the file that was set aside; other lines may be there too.
        bool named = false;
        for (const std::string& line : logged)
            named = named || line.find(base + ".cer.damaged") != std::string::npos;
        EXPECT_TRUE(named);
    }
}

TEST(CertStore, OpeningAndWritingAreRefusedAsWindowsDoes)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    struct Case {
        const wchar_t* name;
        DWORD flags;
        uint32_t error;
    } refused[] = {
        {L"Root", CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, ERROR_FILE_NOT_FOUND},
        {L"MY", CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG, ERROR_FILE_NOT_FOUND},
        {L"Trust", CERT_SYSTEM_STORE_CURRENT_USER, ERROR_INVALID_PARAMETER},
        {L"../MY", CERT_SYSTEM_STORE_CURRENT_USER, ERROR_INVALID_PARAMETER},
        {L"MY", 0, ERROR_INVALID_PARAMETER},
        {L"MY", CERT_SYSTEM_STORE_CURRENT_USER | CERT_SYSTEM_STORE_LOCAL_MACHINE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : refused) {
        // Clears the error first, so that the value compared is the one this call set and not one
        // from the row before.
        SetLastError(0);
        EXPECT_FALSE(CertStore::OpenSystem(c.name, c.flags)) << c.flags;
        EXPECT_EQ(GetLastError(), c.error) << c.flags;
    }
    // A refused opening must leave nothing behind, not even an empty folder.
    EXPECT_FALSE(fs::exists(sandbox / "data/qel-certstores/MY"));

    CertContext cert = pki.User("Alice");
    // Opened for writing only to have the folder made; the store object is dropped at once.
    ASSERT_TRUE(Open(L"MY", kUserWritable));
    auto readOnly = Open(L"MY", 0x1C000);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->Add(cert, CERT_STORE_ADD_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    // The certificate was never stored, yet the answer is access denied and not CRYPT_E_NOT_FOUND:
    // the read-only check comes before the search.
    EXPECT_FALSE(readOnly->Delete(cert));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(readOnly->Enumerate().empty());
}

// A user's store folder planted as a link to a folder everyone may write, or
// made by another user, is not used: what the user stores would be theirs
// to read and change.
TEST(CertStore, AStoreFolderThatIsALinkOrAnotherUsersIsRefused)
{
    struct Case {
        const char* name;
        // Prepares the bad folder before any store is opened. It gets the path of the stores'
        // common folder and that of a folder everyone may write.
        std::function<void(const std::string& stores, const std::string& open)> plant;
        // Whether the user's other stores must still open. A link in place of the common folder
        // spoils them all; a bad REQUEST folder spoils only itself.
        bool othersOwn;
        bool needsRoot = false; // to give a folder to another user
    } cases[] = {
        {"the store folder a link",
         [](const std::string& stores, const std::string& open) {
             fs::create_directories(stores);
             fs::create_symlink(open, stores + "/REQUEST");
         },
         true},
        {"the stores' folder a link",
         [](const std::string& stores, const std::string& open) {
             // The target already holds a REQUEST folder, so following the link would find a
             // usable store; the refusal must come from the link itself.
             fs::create_directories(open + "/REQUEST");
             fs::create_directories(fs::path(stores).parent_path());
             fs::create_symlink(open, stores);
         },
         false},
        {"the store folder another user's",
         [](const std::string& stores, const std::string&) {
             fs::create_directories(stores + "/REQUEST");
             // Hands the folder to user 65534, the kNobody of the root test further down. Only
             // root may give a file away, hence needsRoot.
             ASSERT_EQ(chown((stores + "/REQUEST").c_str(), 65534, 65534), 0);
         },
         true, true},
    };
    // Skipping inside the loop would return from the test at once. Remembering it lets the two
    // link cases run for every user, and the skip is reported at the end.
    bool skipped = false;
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            skipped = true;
            continue;
        }
        // Each round gets its own sandbox, so a link planted for one case cannot reach the next.
        Sandbox sandbox;
        Pki pki(sandbox);
        const std::string open = sandbox / "open";
        fs::create_directories(open);
        // Set with chmod because the umask would take write permission from a folder just created.
        ASSERT_EQ(chmod(open.c_str(), 0777), 0);
        c.plant(sandbox / "data/qel-certstores", open);
        for (DWORD flags : {kUserWritable, kUserReadOnly}) {
            SetLastError(0);
            EXPECT_FALSE(CertStore::OpenSystem(L"REQUEST", flags)) << c.name << " " << flags;
            EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED)) << c.name << " " << flags;
        }
        // Nothing may be written through the link. REQUEST is there only in the case that planted
        // it; a .lock or any other name would mean that the store worked in the open folder.
        EXPECT_TRUE(FilesOf(open).empty() || FilesOf(open) == std::vector<std::string>{"REQUEST"}) << c.name;
        if (c.othersOwn) {
            EXPECT_TRUE(Open(L"MY", kUserWritable)) << c.name << ": the other stores are the user's own";
        }
    }
    if (skipped)
        GTEST_SKIP() << "needs root to give a store folder to another user";
}

// A fresh user's stores exist as the system's do, also to a caller asking
// for an existing store only: empty while nothing was written, made by the
// first opening for writing.
TEST(CertStore, AFreshUsersStoresExistAndAreMadeOnFirstWrite)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    for (const wchar_t* name : {L"MY", L"REQUEST", L"AddressBook", L"CA", L"Root"}) {
        // Narrows the name one character at a time, which is enough for these ASCII names.
        const fs::path folder = fs::path(sandbox / "data/qel-certstores") / std::string(name, name + std::wcslen(name));
        auto readOnly = Open(name, kUserReadOnly);
        ASSERT_TRUE(readOnly) << folder;
        EXPECT_TRUE(readOnly->Enumerate().empty());
        // Reading must not create the folder: the empty result comes from its absence alone.
        EXPECT_FALSE(fs::exists(folder));
        // For the user's stores the open-existing flag does not prevent creation, whereas the
        // machine's Root opened with it is refused with ERROR_FILE_NOT_FOUND.
        auto writable = Open(name, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG);
        ASSERT_TRUE(writable) << folder;
        EXPECT_TRUE(fs::is_directory(folder));
        // The same certificate goes into all five stores; each has its own folder, so none of them
        // sees another's copy.
        CertContext cert = pki.User("Fresh");
        ASSERT_TRUE(writable->Add(cert, CERT_STORE_ADD_REPLACE_EXISTING));
        // This object was opened before the folder existed and still sees the new certificate, so
        // Enumerate has to read the folder when called and not keep a listing from the opening.
        EXPECT_EQ(readOnly->Enumerate().size(), 1u);
    }
}

TEST(CertStore, FindsByEveryKindAndDeletes)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    auto store = Open(L"CA", kUserWritable);
    ASSERT_TRUE(store);
    CertContext root = pki.Root(), inter = pki.Intermediate(), alice = pki.User("Alice"), bob = pki.User("Bob");
    for (const CertContext& cert : {root, inter, alice, bob})
        ASSERT_TRUE(store->Add(cert, CERT_STORE_ADD_NEW));
    // Enumeration goes by ascending thumbprint, whatever the order of adding was.
    std::vector<std::string> order;
    for (const CertContext& cert : store->Enumerate())
        order.push_back(cert.Thumbprint());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.size(), 4u);

    // Compares results as sets of thumbprints, so these checks say which certificates match but
    // nothing of their order.
    auto thumbprints = [&](DWORD type, const CertBytes& value) {
        std::set<std::string> found;
        for (const CertContext& cert : store->Find(type, value))
            found.insert(cert.Thumbprint());
        return found;
    };
    using Set = std::set<std::string>;
    EXPECT_EQ(thumbprints(CERT_FIND_EXISTING, alice.Encoded()), Set{alice.Thumbprint()});
    EXPECT_EQ(thumbprints(CERT_FIND_SHA1_HASH, bob.Sha1Hash()), Set{bob.Thumbprint()});
    EXPECT_EQ(thumbprints(CERT_FIND_PUBLIC_KEY, inter.PublicKeyInfo()), Set{inter.Thumbprint()});
    EXPECT_EQ(thumbprints(CERT_FIND_SUBJECT_NAME, root.SubjectName()), Set{root.Thumbprint()});
    // The intermediate issued both users, while its own issuer is the root, so it is not in the
    // result. The extra parentheses keep the macro from splitting the braces at the comma.
    EXPECT_EQ(thumbprints(CERT_FIND_ISSUER_NAME, inter.SubjectName()), (Set{alice.Thumbprint(), bob.Thumbprint()}));
    EXPECT_EQ(thumbprints(CERT_FIND_SUBJECT_CERT, alice.Encoded()), Set{alice.Thumbprint()});
    auto text = [](const std::string& part) { return CertBytes(part.begin(), part.end()); };
    // The search text differs from the subject only in case, which must not matter; a name nobody
    // has finds nothing.
    EXPECT_EQ(thumbprints(CERT_FIND_SUBJECT_STR_A, text("aLIce")), Set{alice.Thumbprint()});
    EXPECT_TRUE(thumbprints(CERT_FIND_SUBJECT_STR_A, text("Carol")).empty());
    // The root signed itself, so both its names agree; the intermediate's issuer is the root, so
    // its names differ.
    EXPECT_TRUE(CertCompareCertificateName(root.SubjectName(), root.IssuerName()));
    EXPECT_FALSE(CertCompareCertificateName(inter.SubjectName(), inter.IssuerName()));
    EXPECT_TRUE(CertCompareCertificate(alice, alice));
    EXPECT_FALSE(CertCompareCertificate(alice, bob));

    ASSERT_TRUE(store->Delete(alice));
    EXPECT_FALSE(store->FindFirst(CERT_FIND_EXISTING, alice.Encoded()));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(CRYPT_E_NOT_FOUND));
    // Deleting twice fails the second time, and the count below confirms that only one of the four
    // went.
    EXPECT_FALSE(store->Delete(alice));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(CRYPT_E_NOT_FOUND));
    EXPECT_EQ(store->Enumerate().size(), 3u);
    // An unknown kind of search gives an empty result like a search without matches; only the
    // error code tells them apart.
    EXPECT_TRUE(store->Find(0x12345, {}).empty());
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
}

TEST(CertStore, DamagedFilesAreSkippedLoggedAndKept)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    auto store = Open(L"MY", kUserWritable);
    ASSERT_TRUE(store);
    CertContext good = pki.User("Alice"), other = pki.User("Bob");
    // Stored with a good record at first, which the table below overwrites with one whose
    // container is a number.
    CertContext keyed = pki.User("Carol");
    keyed.SetKeyProvInfo(SmartCardKey());
    ASSERT_TRUE(store->Add(good, CERT_STORE_ADD_NEW));
    ASSERT_TRUE(store->Add(keyed, CERT_STORE_ADD_NEW));
    // Records whose container names would lead out of the key folder.
    std::vector<CertContext> pathNamed;
    // These five are stored without a record. Each then gets one that is complete but for its
    // container name, so only the name can be the reason to refuse it.
    for (const char* user : {"Dave", "Erin", "Frank", "Grace", "Heidi"}) {
        pathNamed.push_back(pki.User(user));
        ASSERT_TRUE(store->Add(pathNamed.back(), CERT_STORE_ADD_NEW));
    }
    const std::string folder = store->Folder();
    std::string otherDer(other.Encoded().begin(), other.Encoded().end());
    // On a case-sensitive file system this is a second file beside the upper-case one, and its
    // name must not be taken for a thumbprint.
    std::string lowerCase = other.Thumbprint();
    for (char& c : lowerCase)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Pastes the container in unescaped, so the caller writes JSON text: "a\\\\b" in the source is
    // a\\b in the file and a\b once parsed.
    auto record = [](const std::string& container) {
        return R"({"container": ")" + container +
               R"(", "provider": "P", "providerType": 1, "flags": 0, "keySpec": 2})";
    };
    // Five bad certificate files and six bad records, eleven in all. A bad certificate file hides
    // its entry, whereas a bad record costs an entry only its key information.
    std::map<std::string, std::string> damaged = {
        {"0000000000000000000000000000000000000000.cer", "not a certificate"},
        {"1111111111111111111111111111111111111111.cer", otherDer},                     // wrong name
        {"2222222222222222222222222222222222222222.cer", otherDer.substr(0, 100)},      // truncated
        {other.Thumbprint() + ".cer", otherDer + "x"},                                   // trailing byte
        {keyed.Thumbprint() + ".keyprov", "{\"container\": 5}"},
        {lowerCase + ".cer", otherDer},                                                  // lower-case name
        {pathNamed[0].Thumbprint() + ".keyprov", record("../../.ssh/id")},
        {pathNamed[1].Thumbprint() + ".keyprov", record("keys/k")},
        {pathNamed[2].Thumbprint() + ".keyprov", record("..")},
        {pathNamed[3].Thumbprint() + ".keyprov", record(".")},
        {pathNamed[4].Thumbprint() + ".keyprov", record("a\\\\b")},
    };
    for (const auto& file : damaged)
        storagetest::WriteText(folder + "/" + file.first, file.second);
    std::vector<std::string> logged;
    SetPlatformLogSink([&logged](const std::string& line) { logged.push_back(line); });
    std::vector<CertContext> listed = store->Enumerate();
    SetPlatformLogSink(nullptr);
    // Two good certificates and the five with path-like records make seven. Bob's is not among
    // them, as none of the files holding it is acceptable.
    ASSERT_EQ(listed.size(), 2u + pathNamed.size());
    std::set<std::string> thumbprints, expected{good.Thumbprint(), keyed.Thumbprint()};
    for (const CertContext& cert : listed)
        thumbprints.insert(cert.Thumbprint());
    for (const CertContext& cert : pathNamed)
        expected.insert(cert.Thumbprint());
    EXPECT_EQ(thumbprints, expected);
    for (const CertContext& cert : listed)
        EXPECT_FALSE(cert.KeyProvInfo()); // the damaged record is not used
    // One line for each damaged file and none for the good ones: eleven lines here.
    EXPECT_EQ(logged.size(), damaged.size());
    for (const auto& file : damaged) {
        // Listing must neither repair, rename nor remove a damaged file; only an Add over it sets
        // it aside.
        EXPECT_EQ(storagetest::ReadText(folder + "/" + file.first), file.second);
        bool named = false;
        for (const std::string& line : logged)
            named = named || line.find(folder + "/" + file.first) != std::string::npos;
        EXPECT_TRUE(named) << file.first;
    }
}

// A FIFO under a certificate's or record's name does not block the reader.
TEST(CertStore, AFifoInTheFolderIsSkippedWithoutBlocking)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    auto store = Open(L"MY", kUserWritable);
    ASSERT_TRUE(store);
    CertContext alice = pki.User("Alice"), bob = pki.User("Bob");
    bob.SetKeyProvInfo(SmartCardKey());
    ASSERT_TRUE(store->Add(bob, CERT_STORE_ADD_NEW));
    const std::string folder = store->Folder();
    // Makes room for the FIFO, which needs the record's own name. Alice is never added, so her
    // name stands for a FIFO alone.
    fs::remove(folder + "/" + bob.Thumbprint() + ".keyprov");
    TestSupport::FifoTrap certificate(folder + "/" + alice.Thumbprint() + ".cer");
    TestSupport::FifoTrap record(folder + "/" + bob.Thumbprint() + ".keyprov");
    ASSERT_TRUE(certificate.Made() && record.Made());
    // Both vectors are held through shared pointers by the callbacks that fill them, so their
    // lifetime is not tied to this function's local variables.
    auto logged = std::make_shared<std::vector<std::string>>();
    SetPlatformLogSink([logged](const std::string& line) { logged->push_back(line); });
    auto listed = std::make_shared<std::vector<CertContext>>();
    // Opening a FIFO to read normally waits for a writer, and none comes here, so an Enumerate
    // that simply opened the file would hang.
    EXPECT_TRUE(certificate.Finishes([&store, listed] { *listed = store->Enumerate(); }));
    SetPlatformLogSink(nullptr);
    // Bob's certificate file is intact, so he is listed without key information; Alice has nothing
    // but the FIFO.
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].Thumbprint(), bob.Thumbprint());
    EXPECT_FALSE((*listed)[0].KeyProvInfo());
    // One line for each FIFO, the certificate's and the record's.
    ASSERT_EQ(logged->size(), 2u);
    EXPECT_NE((*logged)[0].find("not a regular file"), std::string::npos) << (*logged)[0];
    EXPECT_NE((*logged)[1].find("not a regular file"), std::string::npos) << (*logged)[1];
}

TEST(CertStore, AMemoryStoreKeepsItsCertificatesInThisProcess)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    auto memory = CertStore::OpenMemory();
    ASSERT_TRUE(memory);
    // No name and no folder is how a memory store shows that it has no files behind it.
    EXPECT_TRUE(memory->Name().empty());
    EXPECT_TRUE(memory->Folder().empty());
    CertContext alice = pki.User("Alice"), bob = pki.User("Bob");
    CertContext keyed = alice;
    keyed.SetKeyProvInfo(SmartCardKey());
    ASSERT_TRUE(memory->Add(bob, CERT_STORE_ADD_NEW));
    ASSERT_TRUE(memory->Add(alice, CERT_STORE_ADD_NEW));
    EXPECT_FALSE(memory->Add(alice, CERT_STORE_ADD_NEW));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(CRYPT_E_EXISTS));
    // Begins with a record and must lose it: use-existing hands back the stored entry, which was
    // added without one.
    CertContext stored = keyed;
    ASSERT_TRUE(memory->Add(keyed, CERT_STORE_ADD_USE_EXISTING, &stored));
    EXPECT_FALSE(stored.KeyProvInfo());
    ASSERT_TRUE(memory->Add(keyed, CERT_STORE_ADD_REPLACE_EXISTING));
    std::vector<CertContext> listed = memory->Enumerate();
    ASSERT_EQ(listed.size(), 2u);
    // Bob went in first, yet the listing is in thumbprint order, as it is for a store on disk.
    EXPECT_LT(listed[0].Thumbprint(), listed[1].Thumbprint());
    auto found = memory->FindFirst(CERT_FIND_SUBJECT_CERT, alice.Encoded());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->KeyProvInfo(), SmartCardKey());
    // The stored entry carries a key record and alice does not, so deleting matches on the
    // certificate alone.
    ASSERT_TRUE(memory->Delete(alice));
    EXPECT_FALSE(memory->Delete(alice));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(CRYPT_E_NOT_FOUND));
    EXPECT_EQ(memory->Enumerate().size(), 1u);
    // Not even the common stores folder may appear.
    EXPECT_FALSE(fs::exists(sandbox / "data/qel-certstores"));
}

TEST(CertStore, AnEncodedCertificateGoesIntoTheUsersSystemStoreOnce)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    CertContext root = pki.Root();
    ASSERT_TRUE(CertAddEncodedCertificateToSystemStore(L"ROOT", root.Encoded()));
    // Adding again succeeds, unlike CERT_STORE_ADD_NEW, and the other spelling of the name leads
    // to the same folder, so one certificate file remains.
    ASSERT_TRUE(CertAddEncodedCertificateToSystemStore(L"Root", root.Encoded()));
    EXPECT_EQ(FilesOf(sandbox / "data/qel-certstores/Root"),
              (std::vector<std::string>{".lock", root.Thumbprint() + ".cer"}));
    // Bytes that are no certificate are refused with the same code that CertContext::FromDer sets.
    EXPECT_FALSE(CertAddEncodedCertificateToSystemStore(L"Root", CertBytes{0x30, 0x00}));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
}

TEST(CertContext, OnlyOneWholeDerCertificateMakesAContext)
{
    Sandbox sandbox;
    Pki pki(sandbox);
    CertBytes der = pki.Root().Encoded();
    CertBytes longer = der;
    longer.push_back(0);
    // Nothing at all, one byte missing, one byte too many, and two bytes that are no certificate.
    // A lenient parser would take the third and ignore the extra byte.
    for (const CertBytes& bad : {CertBytes(), CertBytes(der.begin(), der.end() - 1), longer, CertBytes{0x30, 0x00}}) {
        SetLastError(0);
        EXPECT_FALSE(CertContext::FromDer(bad));
        EXPECT_EQ(GetLastError(), static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    }
}

// Root run with a user's HOME (sudo -E): the user's stores are reached below
// that home through none of the links the user placed, and a data folder
// the environment names outside that home is not taken; root's folder that
// a link leads to stays as it was.
TEST(CertStore, RootRunWithAUsersHomeFollowsNoneOfItsLinks)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root and another user's home";
    constexpr uid_t kNobody = 65534;
    Sandbox sandbox;
    Pki pki(sandbox);
    CertContext cert = pki.User("Alice");
    // Opens the sandbox folder itself to other users, who could otherwise not reach a home inside
    // it.
    fs::permissions(sandbox / "", fs::perms(0755));
    const std::string secret = sandbox / "secret", outside = sandbox / "outside";
    // The link target belongs to root and is closed to others, so a file turning up in it could
    // only have come from root following the user's link.
    fs::create_directory(secret);
    fs::permissions(secret, fs::perms(0700));
    fs::create_directory(outside);
    // Anyone may write here, so it is not a lack of permission that keeps the store out when
    // XDG_DATA_HOME names it.
    fs::permissions(outside, fs::perms(0777));
    struct Case {
        const char* name;
        std::vector<std::string> folders, links; // below the home, the links to `secret`
        bool outsideNamed;                       // XDG_DATA_HOME outside the home
        // Whether the certificate must end up below the home. With XDG_DATA_HOME outside, it does:
        // the store falls back to .local/share and makes the missing folders.
        bool written;
    } cases[] = {
        {"the data folder a link", {".local"}, {".local/share"}, false, false},
        {"the stores' folder a link", {".local", ".local/share"}, {".local/share/qel-certstores"}, false, false},
        {"the store's folder a link",
         {".local", ".local/share", ".local/share/qel-certstores"},
         {".local/share/qel-certstores/MY"},
         false,
         false},
        {"a data folder outside the home", {}, {}, true, true},
        {"folders of the user's own", {".local", ".local/share"}, {}, false, true},
    };
    const char* const oldHome = getenv("HOME");
    // Copied at once, since the setenv calls in the loop may invalidate the pointer from getenv.
    const std::string savedHome = oldHome ? oldHome : "";
    int n = 0;
    for (const Case& c : cases) {
        // A new home for each case, home1 to home5, so no folder or link is carried over.
        const std::string home = sandbox / ("home" + std::to_string(++n));
        ASSERT_TRUE(storagetest::MakeUsersHome(home, c.folders, c.links, secret, kNobody)) << c.name;
        setenv("HOME", home.c_str(), 1);
        // Without the else branch the outside folder named in the fourth case would still be in
        // force in the fifth.
        if (c.outsideNamed)
            setenv("XDG_DATA_HOME", outside.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::unique_ptr<CertStore> store = CertStore::OpenSystem(L"MY", kUserWritable);
        // A refusal may come from the opening or from the Add; the test accepts either, as long as
        // nothing is stored.
        const bool added = store && store->Add(cert, CERT_STORE_ADD_REPLACE_EXISTING);
        EXPECT_EQ(added, c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(FilesOf(home + "/.local/share/qel-certstores/MY"),
                      (std::vector<std::string>{".lock", cert.Thumbprint() + ".cer"}))
                << c.name;
        }
        // Checked in every case, also in those that store successfully: neither folder may gain a
        // file.
        EXPECT_TRUE(fs::is_empty(secret)) << c.name;
        EXPECT_TRUE(fs::is_empty(outside)) << c.name;
        // Reading finds nothing where a link leads either.
        storagetest::WriteText(secret + "/" + cert.Thumbprint() + ".cer",
                               std::string(cert.Encoded().begin(), cert.Encoded().end()));
        // The file just planted is a valid entry under its right name. In the third case the link
        // makes `secret` the MY folder itself, so a reader that followed it would list one
        // certificate.
        std::unique_ptr<CertStore> reader = CertStore::OpenSystem(L"MY", kUserReadOnly);
        // A store that would not open counts as zero certificates, the same as one that opened
        // empty.
        EXPECT_EQ(reader ? reader->Enumerate().size() : 0u, c.written ? 1u : 0u) << c.name;
        // Removed again, because the next round expects `secret` to be empty after its Add.
        fs::remove(secret + "/" + cert.Thumbprint() + ".cer");
    }
    setenv("HOME", savedHome.c_str(), 1);
}
