// Writing to the card through the module's own functions, against
// simulated cards behind a private pcscd: reader 1 holds a Starcos 3.5
// card, reader 2 a Starcos 3.7 card, reader 3 a Starcos 3.0 card. Refused
// and failed writes are checked in the cards' saved images: nothing of
// them stays on the card.
#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModuleUnderTest.h"
#include "testsupport/OpenSslCli.h"

using p11test::Env;
using p11test::Field;
using TestSupport::Join;
using TestSupport::Le32;
using Bytes = std::vector<uint8_t>;

namespace {

// One module for the whole program, loaded once by SetUpTestSuite; the tests initialise and
// finalise it themselves.
p11test::Module g_module;
std::unique_ptr<TestSupport::TempDir> g_dir; // removed at program exit


// Needs g_dir, so it can be called once SetUpTestSuite has made the folder.
Bytes FileBytes(const std::string& name)
{
    return TestSupport::ReadFileBytes(*g_dir / name);
}

std::string Base64(const Bytes& bytes)
{
    // Four characters for each started group of three bytes, plus the zero byte that
    // EVP_EncodeBlock writes at the end: 5 bytes need 4 * 2 + 1 = 9.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(),
                                       static_cast<int>(bytes.size()));
    // The returned length leaves out the zero byte, so this drops it from the string.
    out.resize(static_cast<size_t>(length));
    return out;
}

// The eight parts of an RSA private key, big-endian.
struct RsaParts {
    Bytes n, e, d, p, q, dp, dq, qinv;
};

// Reads a PEM key from the suite's folder and takes out its numbers. When the file cannot be
// opened or parsed, the parts stay empty and no error is raised here.
RsaParts PartsOf(const std::string& pemFile)
{
    RsaParts parts;
    FILE* file = std::fopen((*g_dir / pemFile).c_str(), "r");
    if (file == nullptr)
        return parts;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    auto get = [key](const char* name) {
        // Starting from null makes OpenSSL allocate the number, which is then freed below.
        BIGNUM* bn = nullptr;
        Bytes bytes;
        if (key != nullptr && EVP_PKEY_get_bn_param(key, name, &bn) == 1) {
            // The bytes come without leading zeros, so the exponent 65537 has three: 01 00 01. The
            // test that needs a four-byte exponent puts a zero in front itself.
            bytes.resize(static_cast<size_t>(BN_num_bytes(bn)));
            BN_bn2bin(bn, bytes.data());
            BN_free(bn);
        }
        return bytes;
    };
    parts.n = get(OSSL_PKEY_PARAM_RSA_N);
    parts.e = get(OSSL_PKEY_PARAM_RSA_E);
    parts.d = get(OSSL_PKEY_PARAM_RSA_D);
    parts.p = get(OSSL_PKEY_PARAM_RSA_FACTOR1);
    parts.q = get(OSSL_PKEY_PARAM_RSA_FACTOR2);
    parts.dp = get(OSSL_PKEY_PARAM_RSA_EXPONENT1);
    parts.dq = get(OSSL_PKEY_PARAM_RSA_EXPONENT2);
    parts.qinv = get(OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    // Freed after the last get, since the lambda reads from the key; a null key is allowed here.
    EVP_PKEY_free(key);
    return parts;
}

// A template whose byte values it owns.
class Template {
public:
    // Appends and does not replace: setting a type twice leaves both entries in the template, in
    // the order they were set. Returning the object allows calls to be chained.
    Template& Set(CK_ATTRIBUTE_TYPE type, const Bytes& value)
    {
        values_.push_back(value);
        types_.push_back(type);
        return *this;
    }
    Template& Set(CK_ATTRIBUTE_TYPE type, const std::string& text) { return Set(type, Bytes(text.begin(), text.end())); }
    // The value is stored in the machine's own byte order and width, as the interface expects a
    // CK_ULONG in memory.
    Template& Ulong(CK_ATTRIBUTE_TYPE type, CK_ULONG value)
    {
        Bytes bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return Set(type, bytes);
    }
    Template& Bool(CK_ATTRIBUTE_TYPE type, bool value) { return Set(type, Bytes{static_cast<uint8_t>(value)}); }
    // Builds the attribute array anew on each call, because its pointers lead into values_: after
    // another Set, or in a copied Template, the earlier ones would lead elsewhere. The result is
    // good until the template is next changed, copied over or destroyed.
    CK_ATTRIBUTE_PTR Data()
    {
        attributes_.clear();
        for (size_t i = 0; i < types_.size(); ++i)
            attributes_.push_back({types_[i], values_[i].data(), values_[i].size()});
        return attributes_.data();
    }
    CK_ULONG Count() const { return types_.size(); }

private:
    // types_ and values_ run in parallel: entry i of one belongs to entry i of the other.
    std::vector<CK_ATTRIBUTE_TYPE> types_;
    std::vector<Bytes> values_;
    // Rebuilt by Data(); it owns none of the bytes it points to.
    std::vector<CK_ATTRIBUTE> attributes_;
};

// The least a token certificate needs. Identifier and category are left out, so that tests can add
// them or see what the module works out.
Template Certificate(const Bytes& value)
{
    Template t;
    t.Ulong(CKA_CLASS, CKO_CERTIFICATE).Ulong(CKA_CERTIFICATE_TYPE, CKC_X_509).Bool(CKA_TOKEN, true).Set(CKA_VALUE,
                                                                                                         value);
    return t;
}

// A signing key for the token with all eight numbers of the RSA key, the private exponent as well
// as the primes and their derived values.
Template PrivateKey(const RsaParts& k)
{
    Template t;
    t.Ulong(CKA_CLASS, CKO_PRIVATE_KEY).Ulong(CKA_KEY_TYPE, CKK_RSA).Bool(CKA_TOKEN, true).Bool(CKA_PRIVATE, true);
    t.Bool(CKA_SIGN, true).Set(CKA_MODULUS, k.n).Set(CKA_PUBLIC_EXPONENT, k.e).Set(CKA_PRIVATE_EXPONENT, k.d);
    t.Set(CKA_PRIME_1, k.p).Set(CKA_PRIME_2, k.q).Set(CKA_EXPONENT_1, k.dp).Set(CKA_EXPONENT_2, k.dq);
    t.Set(CKA_COEFFICIENT, k.qinv);
    return t;
}

// Looked up by name in the loaded library, as it is no part of the standard function list. A
// module without it gives an error code, so the calling check fails and the test does not crash.
CK_RV DeleteContainer(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    auto call = reinterpret_cast<CK_C_DeleteContainer>(dlsym(g_module.handle, "C_DeleteContainer"));
    return call == nullptr ? CKR_FUNCTION_NOT_SUPPORTED : call(session, object);
}

// Looked up in the same way. info has to have room for two numbers.
CK_RV FreeEsignSlotInfo(CK_SESSION_HANDLE session, CK_ULONG kind, CK_ULONG_PTR info)
{
    auto call = reinterpret_cast<CK_C_GetFreeEsignSlotInfo>(dlsym(g_module.handle, "C_GetFreeEsignSlotInfo"));
    return call == nullptr ? CKR_FUNCTION_NOT_SUPPORTED : call(session, kind, info);
}

// The suite prepares keys, certificates and the module once. A test brackets its work with
// C_Initialize and C_Finalize and takes card images outside that bracket; SlotOf, UserSession and
// the Find functions work inside it. The cards keep their contents from test to test, which is why
// several tests put an earlier image back.
class ObjectWriteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Already prepared, for instance when the tests are repeated in one process: the module
        // and the folder are used again.
        if (g_module.handle != nullptr)
            return;
        g_dir = std::make_unique<TestSupport::TempDir>();
        const TestSupport::TempDir& d = *g_dir;
        using TestSupport::OpenSsl;
        // An authority (its certificate also as a signed package), a key
        // the tests import with a certificate the authority issued for it,
        // a partner certificate and a self-signed one without a key.
        ASSERT_TRUE(TestSupport::GenerateKey(d, "rsa2048", "ca"));
        // The key that signs the authority's package; the module is given its public half below.
        ASSERT_TRUE(TestSupport::GenerateKey(d, "rsa2048", "cmf"));
        ASSERT_TRUE(TestSupport::GenerateKey(d, "rsa2048", "user"));
        ASSERT_TRUE(TestSupport::GenerateKey(d, "rsa2048", "partner"));
        // Larger than the 2048 bits of the other keys, for the import that must be refused.
        ASSERT_TRUE(TestSupport::GenerateKey(d, "rsa3072", "big"));
        ASSERT_TRUE(OpenSsl(d, {"req", "-x509", "-key", "ca.pem", "-subj", "/CN=Tarnel Test CA", "-days", "30",
                                "-addext", "basicConstraints=critical,CA:TRUE", "-outform", "DER", "-out", "ca.der"}));
        // Signed with the partner's key, so self.der and partner.der hold the same public key. No
        // test here puts its private key on a card.
        ASSERT_TRUE(OpenSsl(d, {"req", "-x509", "-key", "partner.pem", "-subj", "/CN=Self Signed", "-days", "30",
                                "-outform", "DER", "-out", "self.der"}));
        // Both certificates come from the authority above and differ in subject and key; user.pem
        // is the key that is imported later.
        for (const char* name : {"user", "partner"}) {
            const std::string n = name;
            ASSERT_TRUE(OpenSsl(d, {"req", "-new", "-key", n + ".pem", "-subj", "/CN=Tarnel " + n, "-out", n + ".csr"}));
            ASSERT_TRUE(OpenSsl(d, {"x509", "-req", "-in", n + ".csr", "-CA", "ca.der", "-CAform", "DER", "-CAkey",
                                    "ca.pem", "-set_serial", "9", "-days", "30", "-outform", "DER", "-out", n + ".der"}));
        }
        // Signs the whole DER certificate. With a 2048-bit key the signature has 256 bytes, the
        // length that the package in the personal certificate test states.
        ASSERT_TRUE(OpenSsl(d, {"dgst", "-sha1", "-sign", "cmf.pem", "-out", "ca.sig", "ca.der"}));
        ASSERT_TRUE(OpenSsl(d, {"pkey", "-in", "cmf.pem", "-pubout", "-outform", "DER", "-out", "cmf.pub"}));
        // The verification key has to match cmf.pem, or the signed package would not be accepted.
        // Load answers an error text, empty on success.
        ASSERT_EQ(g_module.Load("QelCmfVerificationKey=" + Base64(FileBytes("cmf.pub")) +
                                "\nSignatureKeyType=2\nEsignErrorDialog=0\n"),
                  "");
    }

    // Covers tests that a failed ASSERT ended early and those that leave the module initialised.
    // The result is ignored, because most tests have finalised it by then.
    void TearDown() override { f()->C_Finalize(nullptr); }

    static CK_FUNCTION_LIST_PTR f() { return g_module.f; }
    static std::string Reader(int n) { return Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00"; }

    // Finds the slot by its reader's name and not by position. The list is asked for twice, first
    // for the number of slots, then for the slots themselves.
    static CK_SLOT_ID SlotOf(int reader)
    {
        CK_ULONG count = 0;
        if (f()->C_GetSlotList(CK_FALSE, nullptr, &count) != CKR_OK)
            return 0;
        std::vector<CK_SLOT_ID> slots(count);
        if (f()->C_GetSlotList(CK_FALSE, slots.data(), &count) != CKR_OK)
            return 0;
        for (CK_SLOT_ID slot : slots) {
            CK_SLOT_INFO info;
            // The description is a field of fixed size, padded and without a terminator, so it
            // goes through Field before it is compared.
            if (f()->C_GetSlotInfo(slot, &info) == CKR_OK && Field(info.slotDescription) == Reader(reader))
                return slot;
        }
        return 0;
    }

    // A read-write session on the reader's token, the user logged in.
    static CK_SESSION_HANDLE UserSession(int reader)
    {
        // The checks here are EXPECT, as ASSERT cannot be used in a function that returns a value.
        // After a failure the caller goes on with an unusable session and its own checks fail too.
        CK_SESSION_HANDLE session = 0;
        const CK_SLOT_ID slot = SlotOf(reader);
        EXPECT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session),
                  static_cast<CK_RV>(CKR_OK));
        CK_UTF8CHAR pin[] = "123456";
        // The login counts for the token and not just for this session, so sessions opened later
        // on the same token share it.
        EXPECT_EQ(f()->C_Login(session, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_OK));
        return session;
    }

    // The card of the reader pulled (it saves its image as `name` in the
    // harness's work folder) and put back with that image, or with
    // `next` and the cardsim options given; the module is not initialised
    // meanwhile.
    static std::string Snapshot(int reader, const std::string& name, const std::string& next = "",
                                const std::string& options = "")
    {
        // Works in the shell, with the harness's card_remove and card_insert. The returned path is
        // the image saved when the card was pulled, for a comparison or to be put back later.
        const std::string n = std::to_string(reader);
        const std::string image = Env("CARDSIM_WORKDIR") + "/" + name;
        // Keeps the process number of the card put back last, so that the next call for this
        // reader, and the clean-up at program exit, can stop it. Before the first call there is no
        // such file and the harness's own number holds.
        const std::string pidFile = Env("CARDSIM_WORKDIR") + "/reinserted" + n + ".pid";
        // The steps are joined by &&, so one failure skips the rest and fails the check below. The
        // image is copied before a card goes back in. An empty `next` means the image just saved;
        // the options apply to the new card alone, so a fault given once is gone after the next
        // Snapshot.
        const std::string line = "pid=$(cat " + pidFile + " 2>/dev/null); [ -n \"$pid\" ] && export CARDSIM_PID_" + n +
                                 "=$pid; card_remove " + n + " && cp \"$CARDSIM_SAVE_" + n + "\" " + image +
                                 " && card_insert " + n + " " + (next.empty() ? image : next) + " " + options +
                                 " && echo $CARDSIM_PID_" + n + " >" + pidFile;
        EXPECT_EQ(p11test::Harness(line), 0) << line;
        return image;
    }

    // Both images hold the same files and records, but for the card's
    // object counters (file 5640), which every write moves on, the audit
    // log of Starcos 3.7 cards (file 56D0), which records the writes, and
    // the record slots a deletion leaves free (a record "00").
    static bool SameImages(const std::string& a, const std::string& b)
    {
        // strip works down the file tree. In the file control data, 83 is the tag of the file
        // identifier and 02 its length, so '83025640' picks out file 5640. Records "00" are
        // dropped wherever they stand: ["A1", "00", "B2"] equals ["A1", "B2"], but a different
        // order of the others counts as a difference.
        const std::string script = "import json, sys\n"
                                   "def strip(f):\n"
                                   "    f['children'] = [strip(c) for c in f.get('children', [])\n"
                                   "                     if '83025640' not in c.get('fcp', '')\n"
                                   "                     and '830256D0' not in c.get('fcp', '')]\n"
                                   "    if 'records' in f:\n"
                                   "        f['records'] = [r for r in f['records'] if r != '00']\n"
                                   "    return f\n"
                                   "a, b = (strip(json.load(open(p))['mf']) for p in sys.argv[1:3])\n"
                                   "sys.exit(0 if a == b else 1)\n";
        const std::string path = g_dir->Path() + "/same-images.py";
        TestSupport::WriteText(path, script);
        // The script exits with 0 for equal images. An image that is missing or cannot be parsed
        // ends it with an error, which reads as "not the same".
        return std::system(("python3 " + path + " " + a + " " + b).c_str()) == 0;
    }

    // The object's attribute as bytes; empty when it cannot be read.
    static Bytes Attribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
    {
        // Asks twice: with no buffer for the length, then with a buffer of that length. An
        // attribute whose value is empty looks the same as one that cannot be read, and the tests
        // use the empty answer to tell that a handle is gone.
        CK_ATTRIBUTE attribute{type, nullptr, 0};
        if (f()->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK ||
            attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION)
            return {};
        Bytes value(attribute.ulValueLen);
        attribute.pValue = value.data();
        f()->C_GetAttributeValue(session, object, &attribute, 1);
        return value;
    }

    // Takes the pattern by value, because Data() changes the template it is called on. The result
    // has room for 64 handles and is cut to the number found; a search that cannot start gives an
    // empty result.
    static std::vector<CK_OBJECT_HANDLE> Find(CK_SESSION_HANDLE session, Template pattern)
    {
        std::vector<CK_OBJECT_HANDLE> found(64);
        CK_ULONG count = 0;
        if (f()->C_FindObjectsInit(session, pattern.Data(), pattern.Count()) != CKR_OK)
            return {};
        f()->C_FindObjects(session, found.data(), found.size(), &count);
        // Ends the search; a session can have one search open at a time, so the next Find would
        // otherwise be refused.
        f()->C_FindObjectsFinal(session);
        found.resize(count);
        return found;
    }

    // Answers 0 for no match and also for several, so a check against 0 proves that the match is
    // unique.
    static CK_OBJECT_HANDLE FindOne(CK_SESSION_HANDLE session, Template pattern)
    {
        const std::vector<CK_OBJECT_HANDLE> found = Find(session, std::move(pattern));
        return found.size() == 1 ? found[0] : 0;
    }
};

// Stops the cards the tests put back into readers (the harness knows only
// its own); the harness's card_remove leaves alone a number that is no
// longer the card's (one that left on its own).
class ReinsertedCards : public ::testing::Environment {
public:
    // Runs after the last test of the program. A reader that no Snapshot touched has no number
    // file, and its line ends at the -z test without doing anything.
    void TearDown() override
    {
        for (int n = 1; n <= 3; ++n) {
            const std::string number = std::to_string(n);
            p11test::Harness("pid=$(cat \"$CARDSIM_WORKDIR/reinserted" + number + ".pid\" 2>/dev/null); [ -z \"$pid\" ] || "
                             "CARDSIM_PID_" + number + "=$pid card_remove " + number);
        }
    }
};
// Registered while the program's globals are set up, before the tests run. GoogleTest owns the
// object and deletes it.
const ::testing::Environment* const g_cards = ::testing::AddGlobalTestEnvironment(new ReinsertedCards);

} // namespace

// Sends the module a row of requests it must refuse, for key pairs first and for single objects
// after, and compares the card's image from before with the one from after.
TEST_F(ObjectWriteTest, RefusedKeyPairsAndObjectsLeaveTheCardAsItWas)
{
    const std::string before = Snapshot(1, "refusals-before.json");
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_SESSION_HANDLE session = UserSession(1);
    CK_MECHANISM generation{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    // Starts from a template that is good for a 2048-bit key and lets each row add its one
    // deviation.
    auto publicOf = [](std::function<void(Template&)> change) {
        Template t;
        t.Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Ulong(CKA_MODULUS_BITS, 2048).Bool(CKA_VERIFY, true);
        change(t);
        return t;
    };
    // Leaves out CKA_TOKEN, which the `token` change adds; the first row goes without it on
    // purpose.
    auto privateOf = [](std::function<void(Template&)> change) {
        Template t;
        t.Ulong(CKA_CLASS, CKO_PRIVATE_KEY).Bool(CKA_SIGN, true);
        change(t);
        return t;
    };
    auto none = [](Template&) {};
    auto token = [](Template& t) { t.Bool(CKA_TOKEN, true); };
    struct Row {
        const char* name;
        Template publicKey;
        Template privateKey;
        CK_RV expected;
    };
    std::vector<Row> rows;
    rows.push_back({"private template without CKA_TOKEN", publicOf(none), privateOf(none), CKR_TEMPLATE_INCONSISTENT});
    // The template then holds CKA_MODULUS_BITS twice, 2048 and after it 3072, and must still be
    // refused.
    rows.push_back({"3072 bits", publicOf([](Template& t) { t.Ulong(CKA_MODULUS_BITS, 3072); }), privateOf(token),
                    CKR_TEMPLATE_INCONSISTENT});
    // As a number this is 65537, the usual exponent; it is the leading zero byte that makes this
    // form differ.
    rows.push_back({"exponent 00 01 00 01", publicOf([](Template& t) { t.Set(CKA_PUBLIC_EXPONENT, Bytes{0, 1, 0, 1}); }),
                    privateOf(token), CKR_TEMPLATE_INCONSISTENT});
    rows.push_back({"CKA_ENCRYPT with CKA_ESIGN",
                    publicOf([](Template& t) { t.Bool(CKA_ENCRYPT, true).Bool(0x80000013UL, true); }),
                    privateOf(token), CKR_TEMPLATE_INCONSISTENT});
    rows.push_back({"CKA_ESIGN with CKA_QELAPP", publicOf(none),
                    privateOf([](Template& t) { t.Bool(CKA_TOKEN, true).Bool(0x80000013UL, true).Bool(0x80000014UL, true); }),
                    CKR_TEMPLATE_INCONSISTENT});
    // Neither template names a use for the key, such as signing or verifying.
    rows.push_back({"no use", Template().Ulong(CKA_CLASS, CKO_PUBLIC_KEY), Template().Bool(CKA_TOKEN, true),
                    CKR_TEMPLATE_INCONSISTENT});
    rows.push_back({"private key of class public", publicOf(none),
                    privateOf([](Template& t) { t.Bool(CKA_TOKEN, true).Ulong(CKA_CLASS, CKO_PUBLIC_KEY); }),
                    CKR_TEMPLATE_INCONSISTENT});
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        CK_OBJECT_HANDLE pub = 0, priv = 0;
        EXPECT_EQ(f()->C_GenerateKeyPair(session, &generation, row.publicKey.Data(), row.publicKey.Count(),
                                         row.privateKey.Data(), row.privateKey.Count(), &pub, &priv),
                  row.expected);
    }
    // The same base templates without a deviation, so the refusals below come from the mechanism
    // and from the session.
    Template pub = publicOf(none);
    Template priv = privateOf(token);
    CK_OBJECT_HANDLE hPub = 0, hPriv = 0;
    CK_MECHANISM other{CKM_RSA_X9_31_KEY_PAIR_GEN, nullptr, 0};
    EXPECT_EQ(f()->C_GenerateKeyPair(session, &other, pub.Data(), pub.Count(), priv.Data(), priv.Count(), &hPub, &hPriv),
              static_cast<CK_RV>(CKR_MECHANISM_INVALID));
    CK_SESSION_HANDLE readOnly = 0;
    ASSERT_EQ(f()->C_OpenSession(SlotOf(1), CKF_SERIAL_SESSION, nullptr, nullptr, &readOnly), static_cast<CK_RV>(CKR_OK));
    // The user is logged in through the other session, yet key generation in a read-only session
    // answers this code. C_CreateObject, in the rows below, answers CKR_SESSION_READ_ONLY for a
    // read-only session.
    EXPECT_EQ(f()->C_GenerateKeyPair(readOnly, &generation, pub.Data(), pub.Count(), priv.Data(), priv.Count(), &hPub,
                                     &hPriv),
              static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN));

    // Creation refusals.
    const Bytes caDer = FileBytes("ca.der");
    // A package is the six letters, the signature's length in four bytes with the lowest first,
    // the signature and the certificate. The stated length agrees with the 100 bytes that follow,
    // so the package is well formed, but a signature by the 2048-bit key has 256.
    Bytes caBadPackage = Join({Bytes{'Q', 'E', 'L', 'C', 'M', 'F'}, Le32(100), Bytes(100, 1), caDer});
    RsaParts big = PartsOf("big.pem");
    RsaParts wideExponent = PartsOf("user.pem");
    // 01 00 01 becomes 00 01 00 01: the same number in four bytes.
    wideExponent.e.insert(wideExponent.e.begin(), 0);
    // Each row carries its session, since one of them uses the read-only one.
    struct CreateRow {
        const char* name;
        Template t;
        CK_SESSION_HANDLE session;
        CK_RV expected;
    };
    Template noToken;
    noToken.Ulong(CKA_CLASS, CKO_CERTIFICATE).Ulong(CKA_CERTIFICATE_TYPE, CKC_X_509).Set(CKA_VALUE, caDer);
    // The same template with the attribute present but false. Leaving it out is an incomplete
    // template, setting it false an inconsistent one, and the two rows tell these apart.
    Template tokenFalse = noToken;
    tokenFalse.Bool(CKA_TOKEN, false);
    Template attributeCertificate;
    attributeCertificate.Ulong(CKA_CLASS, CKO_CERTIFICATE).Ulong(CKA_CERTIFICATE_TYPE, CKC_X_509_ATTR_CERT);
    attributeCertificate.Bool(CKA_TOKEN, true).Set(CKA_VALUE, caDer);
    Template longId = Certificate(FileBytes("partner.der"));
    longId.Set(CKA_ID, Bytes(33, 7));
    Template publicKey;
    publicKey.Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Ulong(CKA_KEY_TYPE, CKK_RSA).Bool(CKA_TOKEN, true);
    // Starts with 0x31, a SET, where a certificate starts with 0x30. The length field says 1 and
    // one byte follows, so the tag is what is wrong.
    Template notDer = Certificate(Bytes{0x31, 0x82, 0, 1, 0});
    // The rows go from faults visible in the template to requests that need the card's contents to
    // be judged, such as the root hashes or a missing private key.
    std::vector<CreateRow> creates = {
        {"certificate without CKA_TOKEN", noToken, session, CKR_TEMPLATE_INCOMPLETE},
        {"certificate with CKA_TOKEN false", tokenFalse, session, CKR_TEMPLATE_INCONSISTENT},
        {"attribute certificate", attributeCertificate, session, CKR_ATTRIBUTE_VALUE_INVALID},
        {"public key", publicKey, session, CKR_ATTRIBUTE_VALUE_INVALID},
        {"token object in a read-only session", Certificate(FileBytes("partner.der")), readOnly, CKR_SESSION_READ_ONLY},
        {"CKA_ID of 33 bytes", longId, session, CKR_ATTRIBUTE_VALUE_INVALID},
        {"QELCMF with a signature of 100 bytes", Certificate(caBadPackage), session, CKR_DATA_INVALID},
        {"no DER SEQUENCE", notDer, session, CKR_DATA_INVALID},
        {"CA certificate not in the card's root hashes", Certificate(caDer), session, CKR_FUNCTION_FAILED},
        {"self-signed certificate without its key", Certificate(FileBytes("self.der")), session, CKR_FUNCTION_FAILED},
        {"partner certificate asked for as a client one",
         Certificate(FileBytes("partner.der")).Ulong(CKA_CERTIFICATE_CATEGORY, 1), session, CKR_FUNCTION_FAILED},
        {"private key of 3072 bits", PrivateKey(big), session, CKR_TEMPLATE_INCONSISTENT},
        {"public exponent of 4 bytes", PrivateKey(wideExponent), session, CKR_TEMPLATE_INCONSISTENT},
        {"data object over the card's 16 kB", Template().Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, true).Set(
                                                   CKA_VALUE, Bytes(16385, 0x44)),
         session, CKR_DEVICE_MEMORY},
        {"secret key", Template().Ulong(CKA_CLASS, CKO_SECRET_KEY).Ulong(CKA_KEY_TYPE, CKK_AES).Bool(CKA_TOKEN, true).Set(
                           CKA_VALUE, Bytes{0xC3, 0x5A, 0x71, 0x9E, 0x2B, 0xD4, 0x68, 0xF0}),
         session, CKR_ATTRIBUTE_VALUE_INVALID},
    };
    for (CreateRow& row : creates) {
        SCOPED_TRACE(row.name);
        // A value no refusal should leave behind: the call has to set the handle to 0 even though
        // it fails.
        CK_OBJECT_HANDLE handle = 99;
        EXPECT_EQ(f()->C_CreateObject(row.session, row.t.Data(), row.t.Count(), &handle), row.expected);
        EXPECT_EQ(handle, 0u);
    }
    // The refused secret key's bytes are not in the log; its length is.
    const std::string log = g_module.Log();
    EXPECT_EQ(log.find("C3 5A 71 9E"), std::string::npos);
    EXPECT_NE(log.find("CKA_VALUE (0x11) = (8 bytes, not shown)"), std::string::npos);
    // Relies on the card of reader 1 holding exactly one data object, which belongs to no key
    // container and so cannot be deleted as one.
    CK_OBJECT_HANDLE data = FindOne(session, Template().Ulong(CKA_CLASS, CKO_DATA));
    ASSERT_NE(data, 0u);
    EXPECT_EQ(DeleteContainer(session, data), static_cast<CK_RV>(CKR_FUNCTION_FAILED));
    // The module lets go of the card before it is pulled for the second image.
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    EXPECT_TRUE(SameImages(before, Snapshot(1, "refusals-after.json")));
}

// Two writes to the Starcos 3.0 card that fail, one after something was already written and one
// because of the label's length.
TEST_F(ObjectWriteTest, FailedWritesTakeBackWhatTheyWrote)
{
    // Starcos 3.0 records have no room for a stored identifier: the
    // certificate written first goes again.
    const std::string before30 = Snapshot(3, "failed-30-before.json");
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    CK_SESSION_HANDLE session = UserSession(3);
    Template withId = Certificate(FileBytes("partner.der"));
    withId.Set(CKA_ID, Bytes{1, 2, 3});
    CK_OBJECT_HANDLE handle = 0;
    // The certificate alone could be stored; the three-byte identifier is what makes the whole
    // call fail.
    EXPECT_EQ(f()->C_CreateObject(session, withId.Data(), withId.Count(), &handle),
              static_cast<CK_RV>(CKR_FUNCTION_FAILED));
    // The running module's own list must not show the certificate either; the images compared at
    // the end cover the card itself.
    EXPECT_EQ(Find(session, Template().Set(CKA_VALUE, FileBytes("partner.der"))).size(), 0u);
    // The profile's own label "Certificate" answers as the subject's name
    // and the object id.
    const CK_OBJECT_HANDLE certificate =
        FindOne(session, Template().Ulong(CKA_CLASS, CKO_CERTIFICATE).Ulong(CKA_CERTIFICATE_CATEGORY, 1));
    // Category 1 is the token user's certificate in PKCS #11; FindOne also proves that there is
    // one such certificate and no more.
    ASSERT_NE(certificate, 0u);
    const Bytes shown = Attribute(session, certificate, CKA_LABEL);
    // rfind with position 0 tests the beginning of the string; what follows the bracket is left
    // open.
    EXPECT_EQ(std::string(shown.begin(), shown.end()).rfind("Cardsim User (", 0), 0u)
        << std::string(shown.begin(), shown.end());
    // A 41-byte label does not fit a Starcos 3.0 record.
    Template label;
    label.Set(CKA_LABEL, std::string(41, 'x'));
    EXPECT_EQ(f()->C_SetAttributeValue(session, certificate, label.Data(), label.Count()),
              static_cast<CK_RV>(CKR_ATTRIBUTE_VALUE_INVALID));
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    // Shows that the withdrawn certificate left neither a file nor a record, apart from the
    // counters and free slots that SameImages passes over.
    EXPECT_TRUE(SameImages(before30, Snapshot(3, "failed-30-after.json")));
}

// A card pulled in the middle of a store (its file written, the card gone
// before the write's answer): the store says the device went, and every
// call after it that needs the card says the token is not there.
TEST_F(ObjectWriteTest, ACardPulledDuringAStoreIsGoneForEveryCallAfterIt)
{
    // The card leaves at its first UPDATE BINARY, plain or secured.
    const std::string before = Snapshot(1, "pulled-before.json", "", "--fault removeon=0?D6:1");
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    // Kept for the calls after the pull, which need a slot and not a session.
    const CK_SLOT_ID slot = SlotOf(1);
    // The login still works, because the fault waits for the first write to a file.
    const CK_SESSION_HANDLE session = UserSession(1);
    Template data;
    data.Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, true).Set(CKA_LABEL, std::string("pulled"));
    data.Set(CKA_VALUE, std::string("the card leaves while this is written"));
    CK_OBJECT_HANDLE file = 0;
    // The call during which the card goes answers CKR_DEVICE_REMOVED; the later ones answer
    // CKR_TOKEN_NOT_PRESENT.
    EXPECT_EQ(f()->C_CreateObject(session, data.Data(), data.Count(), &file), static_cast<CK_RV>(CKR_DEVICE_REMOVED));
    Template any;
    any.Ulong(CKA_CLASS, CKO_DATA);
    // The old session still exists but cannot search; the next two calls try the slot without it.
    EXPECT_EQ(f()->C_FindObjectsInit(session, any.Data(), any.Count()), static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT));
    CK_SESSION_HANDLE again = 0;
    EXPECT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &again),
              static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT));
    CK_TOKEN_INFO token;
    EXPECT_EQ(f()->C_GetTokenInfo(slot, &token), static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT));
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    // The card as it was goes back for the tests after this one.
    Snapshot(1, "pulled-after.json", before);
}

// First a generation the card breaks off on reader 1, checked by comparing images, then one that
// succeeds in the eSign area on reader 2, whose two keys are deleted singly.
TEST_F(ObjectWriteTest, FailedKeyGenerationsLeaveNoContainer)
{
    CK_MECHANISM generation{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    Template pub;
    pub.Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Ulong(CKA_MODULUS_BITS, 2048).Bool(CKA_VERIFY, true);
    // The card refuses the GENERATE command once.
    const std::string before = Snapshot(1, "generation-before.json", "", "--fault sw=0046:1:6581");
    // The card now in the reader carries the fault; its image in `before` was saved ahead of that
    // and knows nothing of it.
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    CK_SESSION_HANDLE session = UserSession(1);
    Template signing;
    signing.Ulong(CKA_CLASS, CKO_PRIVATE_KEY).Bool(CKA_TOKEN, true).Bool(CKA_SIGN, true);
    CK_OBJECT_HANDLE hPub = 0, hPriv = 0;
    // The templates are good, so the call gets as far as the card's GENERATE command, and what was
    // set up for the key before that has to be taken back.
    EXPECT_EQ(f()->C_GenerateKeyPair(session, &generation, pub.Data(), pub.Count(), signing.Data(), signing.Count(),
                                     &hPub, &hPriv),
              static_cast<CK_RV>(CKR_FUNCTION_FAILED));
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    // This Snapshot also puts the card back without the fault.
    EXPECT_TRUE(SameImages(before, Snapshot(1, "generation-after.json")));

    // A qualified key in the eSign area of a Starcos 3.7 card, deleted again.
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    // The earlier session ended with C_Finalize, so the variable takes a new one, now on the other
    // reader.
    session = UserSession(2);
    // Copies of the templates that worked up to the card's refusal, with the same extra attribute
    // set in both halves.
    Template esignPublic = pub;
    esignPublic.Bool(0x80000013UL, true);
    Template esignPrivate = signing;
    esignPrivate.Bool(0x80000013UL, true);
    ASSERT_EQ(f()->C_GenerateKeyPair(session, &generation, esignPublic.Data(), esignPublic.Count(),
                                     esignPrivate.Data(), esignPrivate.Count(), &hPub, &hPriv),
              static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(Attribute(session, hPriv, 0x80000013UL), Bytes{CK_TRUE});
    // A qualified key signs and does not decrypt, though the template never mentioned decryption.
    EXPECT_EQ(Attribute(session, hPriv, CKA_DECRYPT), Bytes{CK_FALSE});
    // Both halves carry one identifier, which is how applications pair them.
    EXPECT_EQ(Attribute(session, hPub, CKA_ID), Attribute(session, hPriv, CKA_ID));
    EXPECT_EQ(f()->C_DestroyObject(session, hPriv), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_DestroyObject(session, hPub), static_cast<CK_RV>(CKR_OK));
}

// Imports a key and then its certificate on both card generations, repeats each import, deletes
// everything and checks the cards by reading them again.
TEST_F(ObjectWriteTest, PersonalCertificatesNeedTheirKeyAndOnOlderCardsTheirIssuer)
{
    const std::string before37 = Snapshot(2, "personal-37-before.json");
    // Put back into reader 1 at the end; the other image is compared with the card of reader 2.
    const std::string before35 = Snapshot(1, "personal-35-before.json");
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    const RsaParts user = PartsOf("user.pem");
    const Bytes userDer = FileBytes("user.der");
    // Reader 1 holds the Starcos 3.5 card and reader 2 the 3.7 card; the differences are handled
    // inside the loop.
    for (int reader : {1, 2}) {
        SCOPED_TRACE(reader);
        const CK_SESSION_HANDLE session = UserSession(reader);
        Template key = PrivateKey(user);
        key.Set(CKA_LABEL, std::string("imported"));
        CK_OBJECT_HANDLE privateKey = 0;
        ASSERT_EQ(f()->C_CreateObject(session, key.Data(), key.Count(), &privateKey), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(Attribute(session, privateKey, CKA_MODULUS), user.n);
        // The test creates the private key alone; the public key appears with it and takes over
        // the same label.
        const CK_OBJECT_HANDLE publicKey =
            FindOne(session, Template().Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Set(CKA_MODULUS, user.n));
        ASSERT_NE(publicKey, 0u);
        EXPECT_EQ(Attribute(session, publicKey, CKA_LABEL), Bytes({'i', 'm', 'p', 'o', 'r', 't', 'e', 'd'}));
        // The same key again: nothing imported, its public key answers.
        CK_OBJECT_HANDLE again = 0;
        EXPECT_EQ(f()->C_CreateObject(session, key.Data(), key.Count(), &again), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(again, publicKey);

        Template certificate = Certificate(userDer);
        CK_OBJECT_HANDLE handle = 0;
        // The result is kept and judged below, because it differs between the two cards.
        const CK_RV first = f()->C_CreateObject(session, certificate.Data(), certificate.Count(), &handle);
        if (reader == 1) {
            // Starcos 3.5: its issuer must be on the card first, which a
            // signed package brings.
            EXPECT_EQ(first, static_cast<CK_RV>(CKR_FUNCTION_FAILED));
            // The signature's 256 bytes are stated as 00 01 00 00. The same authority certificate
            // without this wrapping is refused in the test of refusals.
            Template package = Certificate(Join({Bytes{'Q', 'E', 'L', 'C', 'M', 'F'}, Le32(256), FileBytes("ca.sig"),
                                                 FileBytes("ca.der")}));
            CK_OBJECT_HANDLE root = 0;
            ASSERT_EQ(f()->C_CreateObject(session, package.Data(), package.Count(), &root), static_cast<CK_RV>(CKR_OK));
            EXPECT_EQ(Attribute(session, root, CKA_TRUSTED), Bytes{CK_TRUE});
            EXPECT_EQ(Attribute(session, root, CKA_VALUE), FileBytes("ca.der"));
            // The very template refused a moment ago, now that the issuer is on the card.
            ASSERT_EQ(f()->C_CreateObject(session, certificate.Data(), certificate.Count(), &handle),
                      static_cast<CK_RV>(CKR_OK));
        } else {
            ASSERT_EQ(first, static_cast<CK_RV>(CKR_OK)) << "Starcos 3.7 takes it without its issuer";
        }
        CK_ULONG category = 0;
        std::memcpy(&category, Attribute(session, handle, CKA_CERTIFICATE_CATEGORY).data(), sizeof category);
        // The template gave no category, so the module worked out for itself that this is the
        // user's own certificate.
        EXPECT_EQ(category, 1u);
        // The template gave no identifier either: it comes from the key the certificate belongs
        // to.
        EXPECT_EQ(Attribute(session, handle, CKA_ID), Attribute(session, privateKey, CKA_ID));
        CK_OBJECT_HANDLE duplicate = 0;
        EXPECT_EQ(f()->C_CreateObject(session, certificate.Data(), certificate.Count(), &duplicate),
                  static_cast<CK_RV>(CKR_OK));
        // Storing the same certificate twice succeeds but answers the first one's handle and adds
        // no second copy.
        EXPECT_EQ(duplicate, handle);
        // Two ways to the same end: on reader 1 the whole container goes in one call, on reader 2
        // the objects go one by one.
        if (reader == 1) {
            EXPECT_EQ(DeleteContainer(session, privateKey), static_cast<CK_RV>(CKR_OK));
        } else {
            for (CK_OBJECT_HANDLE object : {handle, privateKey, publicKey})
                EXPECT_EQ(f()->C_DestroyObject(session, object), static_cast<CK_RV>(CKR_OK));
        }
        // The class can be read from any living object, so an empty answer means that the handle
        // no longer leads to one.
        for (CK_OBJECT_HANDLE object : {handle, privateKey, publicKey})
            EXPECT_TRUE(Attribute(session, object, CKA_CLASS).empty()) << "left the object list";
    }
    // Read again from the cards: the container and its objects are gone.
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    // Starting anew drops the object list, so the searches below see what the cards hold and not
    // what the module remembered.
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    for (int reader : {1, 2}) {
        const CK_SESSION_HANDLE session = UserSession(reader);
        // The modulus would match the private and the public key alike, so one search covers both.
        EXPECT_EQ(Find(session, Template().Set(CKA_MODULUS, user.n)).size(), 0u) << reader;
        EXPECT_EQ(Find(session, Template().Set(CKA_VALUE, userDer)).size(), 0u) << reader;
    }
    // Deleting the last object of the Starcos 3.7 card's new container
    // deleted the container too.
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    EXPECT_TRUE(SameImages(before37, Snapshot(2, "personal-37-after.json")));
    // The Starcos 3.5 card keeps the root it was given: the card as it was
    // goes back for the tests after this one.
    Snapshot(1, "personal-35-after.json", before35);
}

// Changes a certificate and a data object on the card of reader 2, mixes in requests that must
// fail, then starts the module anew and reads the values back.
TEST_F(ObjectWriteTest, AttributesAreWrittenBackEachOfThem)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    CK_SESSION_HANDLE session = UserSession(2);
    const CK_OBJECT_HANDLE certificate =
        FindOne(session, Template().Ulong(CKA_CLASS, CKO_CERTIFICATE).Ulong(CKA_CERTIFICATE_CATEGORY, 1));
    ASSERT_NE(certificate, 0u);
    // Every attribute is processed: the label after a refused identifier
    // is written all the same.
    Template both;
    // The order matters: the identifier of 33 bytes is refused first, and the label after it must
    // still reach the card. The call as a whole reports the refusal.
    both.Set(CKA_ID, Bytes(33, 1)).Set(CKA_LABEL, std::string("Renamed"));
    EXPECT_EQ(f()->C_SetAttributeValue(session, certificate, both.Data(), both.Count()),
              static_cast<CK_RV>(CKR_ATTRIBUTE_VALUE_INVALID));
    // Twenty bytes are accepted; the same value is looked for after the restart.
    const Bytes id(20, 0x5A);
    Template identifier;
    identifier.Set(CKA_ID, id);
    EXPECT_EQ(f()->C_SetAttributeValue(session, certificate, identifier.Data(), identifier.Count()),
              static_cast<CK_RV>(CKR_OK));
    Template data;
    data.Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, true).Set(CKA_LABEL, std::string("notes"));
    data.Set(CKA_VALUE, std::string("first"));
    CK_OBJECT_HANDLE file = 0;
    ASSERT_EQ(f()->C_CreateObject(session, data.Data(), data.Count(), &file), static_cast<CK_RV>(CKR_OK));
    Template value;
    // Longer than the first value, 12 bytes after 5, so the stored file has to grow.
    value.Set(CKA_VALUE, std::string("second value"));
    EXPECT_EQ(f()->C_SetAttributeValue(session, file, value.Data(), value.Count()), static_cast<CK_RV>(CKR_OK));
    Template tooLong;
    // One byte more than 16 * 1024 = 16384.
    tooLong.Set(CKA_VALUE, Bytes(16385, 0x45));
    EXPECT_EQ(f()->C_SetAttributeValue(session, file, tooLong.Data(), tooLong.Count()),
              static_cast<CK_RV>(CKR_DEVICE_MEMORY))
        << "the card's data store takes at most 16 kB; the value stays";
    Template memoryOnly;
    memoryOnly.Set(CKA_ID, id);
    EXPECT_EQ(f()->C_SetAttributeValue(session, file, memoryOnly.Data(), memoryOnly.Count()),
              static_cast<CK_RV>(CKR_OK))
        << "a data object's identifier is kept in memory only";
    Template wrongType;
    // The contents of a certificate cannot be replaced this way, unlike those of the data object
    // above.
    wrongType.Set(CKA_VALUE, std::string("x"));
    EXPECT_EQ(f()->C_SetAttributeValue(session, certificate, wrongType.Data(), wrongType.Count()),
              static_cast<CK_RV>(CKR_ATTRIBUTE_TYPE_INVALID));
    CK_SESSION_HANDLE readOnly = 0;
    ASSERT_EQ(f()->C_OpenSession(SlotOf(2), CKF_SERIAL_SESSION, nullptr, nullptr, &readOnly),
              static_cast<CK_RV>(CKR_OK));
    // The identifier was accepted in the read-write session, so the refusal is due to the session
    // and not to the value.
    EXPECT_EQ(f()->C_SetAttributeValue(readOnly, certificate, identifier.Data(), identifier.Count()),
              static_cast<CK_RV>(CKR_SESSION_READ_ONLY));

    // Read again from the card.
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    // Without a restart the reads below could be answered from the object list in memory.
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    session = UserSession(2);
    // Looked up by category, since label and identifier are what is being checked.
    const CK_OBJECT_HANDLE reread =
        FindOne(session, Template().Ulong(CKA_CLASS, CKO_CERTIFICATE).Ulong(CKA_CERTIFICATE_CATEGORY, 1));
    EXPECT_EQ(Attribute(session, reread, CKA_LABEL), Bytes({'R', 'e', 'n', 'a', 'm', 'e', 'd'}));
    EXPECT_EQ(Attribute(session, reread, CKA_ID), id);
    const CK_OBJECT_HANDLE notes = FindOne(session, Template().Ulong(CKA_CLASS, CKO_DATA).Set(CKA_LABEL,
                                                                                              std::string("notes")));
    ASSERT_NE(notes, 0u);
    const std::string second = "second value";
    // The refused value of 16385 bytes must have left this one as it was.
    EXPECT_EQ(Attribute(session, notes, CKA_VALUE), Bytes(second.begin(), second.end()));
    // Removes the data object; the certificate keeps its new label and identifier.
    EXPECT_EQ(f()->C_DestroyObject(session, notes), static_cast<CK_RV>(CKR_OK));
}

// Asks for the number of eSign slots, first on the card reader 2 already holds and then on one
// without a free slot, where generating a qualified key must fail and leave no trace.
TEST_F(ObjectWriteTest, FreeEsignSlotsAndAQualifiedKeyWithoutOne)
{
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(f()->C_OpenSession(SlotOf(2), CKF_SERIAL_SESSION, nullptr, nullptr, &session), static_cast<CK_RV>(CKR_OK));
    CK_ULONG info[2] = {99, 99};
    // The kinds are 0, 1 and 2, as the loop below shows; 3 is refused, and so is a missing result
    // buffer.
    EXPECT_EQ(FreeEsignSlotInfo(session, 3, info), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
    EXPECT_EQ(FreeEsignSlotInfo(session, 0, nullptr), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
    ASSERT_EQ(FreeEsignSlotInfo(session, 0, info), static_cast<CK_RV>(CKR_OK));
    EXPECT_GT(info[1], 0u);
    // The first number counts the free slots and the second the slots there are, so the first
    // cannot be the larger.
    EXPECT_LE(info[0], info[1]);
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));

    // A Starcos 3.5 eSign card whose eSign slots are all taken: no free
    // slot of any kind, and a qualified key is refused for want of memory.
    Snapshot(2, "esign-swap.json", Env("CARDSIM_IMAGES") + "/3.5esign-esign-full.json");
    // Pulls the new card once more, so that both images compared at the end were saved by the
    // simulated card itself.
    const std::string before = Snapshot(2, "esign-full-before.json");
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    session = UserSession(2);
    // One row for each kind, free slots before all slots: kind 1 has two slots, both taken, and
    // the other kinds have none on this card.
    const CK_ULONG expected[3][2] = {{0, 0}, {0, 2}, {0, 0}};
    for (CK_ULONG kind : {0ul, 1ul, 2ul}) {
        // Reset each time; otherwise a call that writes nothing could pass with the numbers of the
        // kind before.
        info[0] = info[1] = 99;
        ASSERT_EQ(FreeEsignSlotInfo(session, kind, info), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(info[0], expected[kind][0]) << kind;
        EXPECT_EQ(info[1], expected[kind][1]) << kind;
    }
    CK_MECHANISM generation{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    Template esignPublic;
    esignPublic.Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Ulong(CKA_MODULUS_BITS, 2048).Bool(CKA_VERIFY, true);
    // Set in both halves, as for the key that the Starcos 3.7 card accepts in the key generation
    // test.
    esignPublic.Bool(0x80000013UL, true);
    Template esignPrivate;
    esignPrivate.Ulong(CKA_CLASS, CKO_PRIVATE_KEY).Bool(CKA_TOKEN, true).Bool(CKA_SIGN, true).Bool(0x80000013UL, true);
    CK_OBJECT_HANDLE hPub = 0, hPriv = 0;
    // The templates are good and the user is logged in, so what stops the call is the lack of a
    // free slot.
    EXPECT_EQ(f()->C_GenerateKeyPair(session, &generation, esignPublic.Data(), esignPublic.Count(),
                                     esignPrivate.Data(), esignPrivate.Count(), &hPub, &hPriv),
              static_cast<CK_RV>(CKR_DEVICE_MEMORY));
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    // The comparison uses the image saved as the card is pulled, while a Starcos 3.7 card goes
    // back into reader 2 in its place.
    EXPECT_TRUE(SameImages(before, Snapshot(2, "esign-full-after.json", Env("CARDSIM_IMAGES") + "/3.7-in-use.json")));
}
