// The module's cryptography as PKCS#11 applications use it, against fresh
// simulated cards behind a private pcscd: reader 1 holds a Starcos 3.7
// card, reader 2 a Starcos 3.5 card whose user PIN the last test blocks,
// reader 3 a Starcos 3.0 card.
// The cards' command logs show what each call costs.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ModuleUnderTest.h"
#include "core/CardRecords.h"
#include "core/ReaderCardPair.h"

using p11test::CallRow;
using p11test::Env;
using p11test::HexOf;

namespace {

// One loaded module serves the whole program. The tests initialize and finalize it but do not load
// it again, so what they leave on a simulated card is still there for the next test.
p11test::Module g_module;

using Bytes = std::vector<CK_BYTE>;

// The commands (header and data, in hex) the card in reader `n` got so far.
std::vector<std::string> Commands(int n)
{
    // The file is read from its start on each call, so the size of one result is a position in the
    // next: with 40 commands before an action, the action's own commands begin at index 40. Lines
    // without the "C: " mark are skipped, and a file that cannot be opened gives an empty list.
    std::vector<std::string> commands;
    std::ifstream in(Env(("CARDSIM_LOG_" + std::to_string(n)).c_str()));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("C: ", 0) == 0)
            commands.push_back(line.substr(3));
    return commands;
}

// Wraps each test in C_Initialize and C_Finalize and gives it helpers for sessions, searches and
// signatures. The helpers are static and keep no state; sessions they open are left to C_Finalize
// unless the test closes them.
class MechanismTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The check keeps a second set-up of the suite, as with --gtest_repeat, from loading the
        // module twice. The proof keys come from the environment and go into the configuration
        // handed to the module.
        if (g_module.handle == nullptr) {
            ASSERT_EQ(g_module.Load("[Core]\nProofKeyStarcos37=" + Env("CARDSIM_PROOF_KEY_37") +
                                    "\nProofKeyStarcos37Esign=" + Env("CARDSIM_PROOF_KEY_37_ESIGN") + "\n"),
                      "");
        }
    }

    // A failure here makes gtest skip the test body. A test that finalizes the module itself has
    // to initialize it again before it goes on.
    void SetUp() override { ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK)); }
    void TearDown() override { f()->C_Finalize(nullptr); }

    static CK_FUNCTION_LIST_PTR f() { return g_module.f; }

    static CK_SLOT_ID SlotOf(int reader)
    {
        // pcscd lists a reader under its configured name followed by two numbers, interface and
        // slot, so the name from the environment needs this ending to match.
        return p11test::SlotOf(f(), Env(("CARDSIM_READER_" + std::to_string(reader)).c_str()) + " 00 00");
    }

    // Every handle a search with this template yields.
    static std::vector<CK_OBJECT_HANDLE> FindAll(CK_SESSION_HANDLE session, CK_ATTRIBUTE* pattern, CK_ULONG count)
    {
        // Takes the handles four at a time until a call yields none: ten matches arrive as 4, 4, 2
        // and 0. A refused search gives an empty list just as a search without matches does, so
        // callers that need objects must check for emptiness. A null pattern with count 0 matches
        // all objects the session can see.
        std::vector<CK_OBJECT_HANDLE> found;
        if (f()->C_FindObjectsInit(session, pattern, count) != CKR_OK)
            return found;
        CK_OBJECT_HANDLE handles[4];
        CK_ULONG got = 0;
        while (f()->C_FindObjects(session, handles, 4, &got) == CKR_OK && got > 0)
            found.insert(found.end(), handles, handles + got);
        // Without this call the search would stay active in the session and the next
        // C_FindObjectsInit would be refused.
        f()->C_FindObjectsFinal(session);
        return found;
    }

    static std::vector<CK_OBJECT_HANDLE> FindClass(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass)
    {
        CK_ATTRIBUTE pattern = {CKA_CLASS, &objectClass, sizeof objectClass};
        return FindAll(session, &pattern, 1);
    }

    // The user's session on the slot of reader `n`, logged in.
    static CK_SESSION_HANDLE LoggedIn(int n)
    {
        // Zero stands for failure, as PKCS#11 reserves handle 0 as invalid. After a refused login
        // the session stays open until C_Finalize; the caller has no handle to close it with.
        CK_SESSION_HANDLE session = 0;
        if (f()->C_OpenSession(SlotOf(n), CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK)
            return 0;
        CK_UTF8CHAR pin[] = "123456";
        // The length counts the six digits and leaves out the terminator of the array.
        if (f()->C_Login(session, CKU_USER, pin, 6) != CKR_OK)
            return 0;
        return session;
    }

    // The public key with the private key's CKA_ID.
    static CK_OBJECT_HANDLE PublicKeyOf(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE privateKey)
    {
        CK_BYTE id[64];
        CK_ATTRIBUTE idAttribute = {CKA_ID, id, sizeof id};
        if (f()->C_GetAttributeValue(session, privateKey, &idAttribute, 1) != CKR_OK)
            return 0;
        CK_OBJECT_CLASS publicKey = CKO_PUBLIC_KEY;
        // The pattern uses the length that C_GetAttributeValue wrote back, not the size of the
        // buffer: an ID of 20 bytes is compared as 20 bytes. With all 64 the unset rest of the
        // buffer would take part and no key would match.
        CK_ATTRIBUTE pattern[] = {{CKA_CLASS, &publicKey, sizeof publicKey}, {CKA_ID, id, idAttribute.ulValueLen}};
        const std::vector<CK_OBJECT_HANDLE> found = FindAll(session, pattern, 2);
        // Two public keys with the same ID count as a failure like none at all, so a test never
        // goes on with an arbitrary one of them.
        return found.size() == 1 ? found[0] : 0;
    }

    // The user's session on reader 1, logged in, with the card's first
    // private key and its public key.
    static void LoggedInWithKeyPair(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE& privateKey,
                                    CK_OBJECT_HANDLE& publicKey)
    {
        // The results go out by reference because gtest's ASSERT macros need a function returning
        // void. Such a failure leaves just this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        session = LoggedIn(1);
        ASSERT_NE(session, 0u);
        const std::vector<CK_OBJECT_HANDLE> keys = FindClass(session, CKO_PRIVATE_KEY);
        ASSERT_FALSE(keys.empty());
        privateKey = keys[0];
        publicKey = PublicKeyOf(session, privateKey);
        ASSERT_NE(publicKey, 0u);
    }

    // Runs C_SignInit and C_Sign as one step. Mechanism and data are taken by value because
    // PKCS#11 wants pointers to non-const. A failure of either call gives an empty result, which
    // callers notice by checking the size; the code itself is lost, so tests of a particular
    // refusal call the functions directly.
    static Bytes Sign(CK_SESSION_HANDLE session, CK_MECHANISM mechanism, CK_OBJECT_HANDLE key, Bytes data)
    {
        Bytes signature(512);
        // On input the room in the buffer, on output the length of the signature: 512 becomes 256
        // for a 2048-bit key, and the buffer is cut to that.
        CK_ULONG length = signature.size();
        if (f()->C_SignInit(session, &mechanism, key) != CKR_OK ||
            f()->C_Sign(session, data.data(), data.size(), signature.data(), &length) != CKR_OK)
            return {};
        signature.resize(length);
        return signature;
    }

    static CK_RV Verify(CK_SESSION_HANDLE session, CK_MECHANISM mechanism, CK_OBJECT_HANDLE key, Bytes data,
                        Bytes signature)
    {
        // The caller gets the code of the first call that fails and cannot see which of the two it
        // was; CKR_OK means that both succeeded.
        const CK_RV rv = f()->C_VerifyInit(session, &mechanism, key);
        if (rv != CKR_OK)
            return rv;
        return f()->C_Verify(session, data.data(), data.size(), signature.data(), signature.size());
    }
};

Bytes Sha256(const std::string& text)
{
    Bytes hash(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash.data());
    return hash;
}

Bytes DigestInfoSha256(const Bytes& hash)
{
    // CKM_RSA_PKCS pads the bytes it is given and adds no hash identifier, so the caller has to
    // put this prefix before the hash. The 19 bytes here and a 32-byte hash make 51 bytes to sign.
    static const CK_BYTE prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    Bytes info(sizeof prefix + hash.size());
    std::memcpy(info.data(), prefix, sizeof prefix);
    std::memcpy(info.data() + sizeof prefix, hash.data(), hash.size());
    return info;
}

} // namespace

// Runs one table of calls twice, first on the finalized and then on the initialized module. The
// first pass shows that a missing initialization is reported ahead of bad arguments; the second
// shows that bad arguments are reported ahead of an unknown session, since the test opens none and
// session 1 still gives CKR_ARGUMENTS_BAD.
TEST_F(MechanismTest, BadInputGivesTheNamedCodes)
{
    // SetUp() has already initialized the module, so it has to be shut down for the first pass.
    ASSERT_EQ(f()->C_Finalize(nullptr), static_cast<CK_RV>(CKR_OK));
    const CK_RV notInit = CKR_CRYPTOKI_NOT_INITIALIZED;
    CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
    // The rows capture these variables by reference, so they must live through both loops. Their
    // addresses are also what the log lines at the end are compared with, so the same variables
    // have to be used there.
    CK_BYTE data[4] = {};
    CK_ULONG length = 4;
    const CallRow rows[] = {
        {"C_VerifyInit(no key)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_VerifyInit(1, &pkcs, 0); }},
        {"C_VerifyInit(no mechanism)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_VerifyInit(1, nullptr, 1); }},
        {"C_VerifyInit(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_VerifyInit(4000, &pkcs, 1); }},
        {"C_Verify(no signature)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_Verify(1, data, 4, nullptr, 4); }},
        {"C_Verify(no data)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_Verify(1, nullptr, 4, data, 4); }},
        {"C_EncryptInit(no session)", notInit, CKR_ARGUMENTS_BAD, [&] { return f()->C_EncryptInit(0, &pkcs, 1); }},
        {"C_Encrypt(no length)", notInit, CKR_ARGUMENTS_BAD,
         [&] { return f()->C_Encrypt(1, data, 4, data, nullptr); }},
        {"C_Encrypt(unknown)", notInit, CKR_SESSION_HANDLE_INVALID,
         [&] { return f()->C_Encrypt(4000, data, 4, nullptr, &length); }},
        {"C_DigestKey(unknown)", notInit, CKR_SESSION_HANDLE_INVALID, [&] { return f()->C_DigestKey(4000, 1); }},
        {"C_GenerateRandom", CKR_FUNCTION_NOT_SUPPORTED, CKR_FUNCTION_NOT_SUPPORTED,
         [&] { return f()->C_GenerateRandom(1, data, 4); }},
        {"C_SeedRandom", CKR_RANDOM_NO_RNG, CKR_RANDOM_NO_RNG, [&] { return f()->C_SeedRandom(1, data, 4); }},
        {"C_VerifyFinal", CKR_FUNCTION_NOT_SUPPORTED, CKR_FUNCTION_NOT_SUPPORTED,
         [&] { return f()->C_VerifyFinal(1, data, 4); }},
        {"C_EncryptUpdate", CKR_FUNCTION_NOT_SUPPORTED, CKR_FUNCTION_NOT_SUPPORTED,
         [&] { return f()->C_EncryptUpdate(1, data, 4, data, &length); }},
    };
    for (const CallRow& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(row.run(), row.before) << "before C_Initialize";
    }
    // Needed for the second pass, and it restores the state in which TearDown() expects the
    // module.
    ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK));
    for (const CallRow& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(row.run(), row.after) << "after C_Initialize";
    }
    // The functions this build does not provide log their arguments.
    const std::string log = g_module.Log();
    char line[160];
    // The pointer is printed with the same %p form that is looked for in the log, so no address
    // has to be known beforehand. The session and the length appear as hex: 1 as 0x1 and 4 as 0x4.
    std::snprintf(line, sizeof line, "Pkcs11Provider::C_VerifyFinal(0x1, %p, 0x4)", static_cast<void*>(data));
    EXPECT_NE(log.find(line), std::string::npos) << line;
    std::snprintf(line, sizeof line, "Pkcs11Provider::C_EncryptUpdate(0x1, %p, 0x4, %p, %p)", static_cast<void*>(data),
                  static_cast<void*>(data), static_cast<void*>(&length));
    EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find("Pkcs11Provider::C_GenerateRandom() => CKR_FUNCTION_NOT_SUPPORTED"), std::string::npos);
}

// Signs on the card and verifies in the module. The signatures are made once and then verified
// under different mechanisms, keys and data, so a row's result depends on the verification and not
// on a new signature.
TEST_F(MechanismTest, VerificationInTheModuleOfCardSignatures)
{
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE privateKey = 0, publicKey = 0;
    ASSERT_NO_FATAL_FAILURE(LoggedInWithKeyPair(session, privateKey, publicKey));

    const std::string message = "Tarnel verifies this";
    const Bytes hash = Sha256(message);
    // The card signs the complete DigestInfo, yet the same signature also verifies as
    // SHA256-RSA-PKCS over the bare hash, because both lead to the same padded block. That
    // mechanism takes a finished hash of 32 bytes here and does not hash the data itself: the 20
    // bytes of the message are refused for their length.
    const Bytes digestInfo = DigestInfoSha256(hash);
    const Bytes pkcsSignature = Sign(session, {CKM_RSA_PKCS, nullptr, 0}, privateKey, digestInfo);
    // 256 bytes mean a 2048-bit key; the literal 256 in the C_Verify call after the table relies
    // on it.
    ASSERT_EQ(pkcsSignature.size(), 256u);
    // The salt is as long as the hash, 32 bytes for SHA-256 and 20 for SHA-1. The SHA-1 set is
    // well formed in itself and is refused because it does not fit the SHA-256 mechanism it is
    // given with.
    CK_RSA_PKCS_PSS_PARAMS sha256Pss = {CKM_SHA256, CKG_MGF1_SHA256, 32};
    CK_RSA_PKCS_PSS_PARAMS sha1Pss = {CKM_SHA_1, CKG_MGF1_SHA1, 20};
    const CK_MECHANISM pss = {CKM_RSA_PKCS_PSS, &sha256Pss, sizeof sha256Pss};
    const Bytes pssSignature = Sign(session, pss, privateKey, hash);
    ASSERT_EQ(pssSignature.size(), 256u);
    Bytes damaged = pkcsSignature;
    // One flipped bit leaves the length at 256, so the signature passes the length check and fails
    // in the comparison; the short signature in the table covers the length.
    damaged[100] ^= 1;
    const Bytes messageBytes(message.begin(), message.end());

    struct Row {
        const char* name;
        CK_MECHANISM mechanism;
        CK_OBJECT_HANDLE key;
        Bytes data;
        Bytes signature;
        CK_RV expected;
    } rows[] = {
        {"RSA-PKCS over the DigestInfo", {CKM_RSA_PKCS, nullptr, 0}, publicKey, digestInfo, pkcsSignature, CKR_OK},
        {"SHA256-RSA-PKCS over the hash", {CKM_SHA256_RSA_PKCS, nullptr, 0}, publicKey, hash, pkcsSignature, CKR_OK},
        {"SHA256-RSA-PKCS over the message", {CKM_SHA256_RSA_PKCS, nullptr, 0}, publicKey, messageBytes,
         pkcsSignature, CKR_DATA_LEN_RANGE},
        {"an unknown mechanism as RSA-PKCS", {CKM_SHA_1, nullptr, 0}, publicKey, digestInfo, pkcsSignature, CKR_OK},
        {"a damaged signature", {CKM_RSA_PKCS, nullptr, 0}, publicKey, digestInfo, damaged, CKR_SIGNATURE_INVALID},
        {"a short signature", {CKM_RSA_PKCS, nullptr, 0}, publicKey, digestInfo,
         Bytes(pkcsSignature.begin() + 1, pkcsSignature.end()), CKR_SIGNATURE_LEN_RANGE},
        {"another hash", {CKM_SHA256_RSA_PKCS, nullptr, 0}, publicKey, Sha256("other"), pkcsSignature,
         CKR_SIGNATURE_INVALID},
        {"PSS", pss, publicKey, hash, pssSignature, CKR_OK},
        {"SHA256-PSS", {CKM_SHA256_RSA_PKCS_PSS, &sha256Pss, sizeof sha256Pss}, publicKey, hash, pssSignature, CKR_OK},
        {"SHA256-PSS with SHA-1 parameters", {CKM_SHA256_RSA_PKCS_PSS, &sha1Pss, sizeof sha1Pss}, publicKey, hash,
         pssSignature, CKR_MECHANISM_PARAM_INVALID},
        {"PSS with short parameters", {CKM_RSA_PKCS_PSS, &sha256Pss, 12}, publicKey, hash, pssSignature,
         CKR_MECHANISM_PARAM_INVALID},
        {"PSS as PKCS #1 v1.5", {CKM_SHA256_RSA_PKCS, nullptr, 0}, publicKey, hash, pssSignature,
         CKR_SIGNATURE_INVALID},
        {"the private key", {CKM_RSA_PKCS, nullptr, 0}, privateKey, digestInfo, pkcsSignature,
         CKR_KEY_TYPE_INCONSISTENT},
        {"an unknown key", {CKM_RSA_PKCS, nullptr, 0}, 65000, digestInfo, pkcsSignature, CKR_KEY_HANDLE_INVALID},
    };
    // The rows share one session, so each must leave no verification behind: one still active
    // would make the next row's C_VerifyInit fail with another code than expected.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Verify(session, row.mechanism, row.key, row.data, row.signature), row.expected);
    }
    // Every end of C_Verify ends the verification.
    EXPECT_EQ(f()->C_Verify(session, const_cast<CK_BYTE*>(hash.data()), 32, const_cast<CK_BYTE*>(pkcsSignature.data()),
                            256),
              static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));

    ASSERT_EQ(f()->C_Logout(session), static_cast<CK_RV>(CKR_OK));
    CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
    // The handle is still the one found before the logout. The module asks for the user's login
    // even for operations with a public key, which it computes without the card.
    EXPECT_EQ(f()->C_VerifyInit(session, &pkcs, publicKey), static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN));
    EXPECT_EQ(f()->C_EncryptInit(session, &pkcs, publicKey), static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN));
}

// Encrypts in the module with the public key and has the card decrypt with the private one, so the
// two sides must agree on padding and parameters. The table after it lists mechanisms and keys
// that either side refuses at its init call.
TEST_F(MechanismTest, EncryptionInTheModuleForTheCardsDecryption)
{
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE privateKey = 0, publicKey = 0;
    ASSERT_NO_FATAL_FAILURE(LoggedInWithKeyPair(session, privateKey, publicKey));

    CK_RSA_PKCS_OAEP_PARAMS sha256 = {CKM_SHA256, CKG_MGF1_SHA256, CKZ_DATA_SPECIFIED, nullptr, 0};
    CK_RSA_PKCS_OAEP_PARAMS sha1 = {CKM_SHA_1, CKG_MGF1_SHA1, CKZ_DATA_SPECIFIED, nullptr, 0};
    CK_BYTE label[] = "label";
    // The length 5 covers the letters of the label without the terminator. The label is the one
    // difference from the first parameter set, so it alone causes the refusal.
    CK_RSA_PKCS_OAEP_PARAMS labelled = {CKM_SHA256, CKG_MGF1_SHA256, CKZ_DATA_SPECIFIED, label, 5};
    CK_BYTE secret[] = "Tarnel keeps this secret";
    // 24 bytes: the terminator is not part of the plaintext.
    const CK_ULONG secretLength = sizeof secret - 1;
    CK_MECHANISM mechanisms[] = {{CKM_RSA_PKCS, nullptr, 0}, {CKM_RSA_PKCS_OAEP, &sha256, sizeof sha256}};
    for (CK_MECHANISM& mechanism : mechanisms) {
        SCOPED_TRACE(mechanism.mechanism == CKM_RSA_PKCS ? "RSA-PKCS" : "OAEP");
        // The size protocol keeps the encryption: a size query, a buffer one
        // byte short, then the cryptogram.
        ASSERT_EQ(f()->C_EncryptInit(session, &mechanism, publicKey), static_cast<CK_RV>(CKR_OK));
        CK_ULONG length = 0;
        ASSERT_EQ(f()->C_Encrypt(session, secret, secretLength, nullptr, &length), static_cast<CK_RV>(CKR_OK));
        ASSERT_EQ(length, 256u);
        CK_BYTE cryptogram[256];
        // One byte less than needed. The refused call writes the needed 256 back into length, and
        // the next call uses that as its buffer size, so the order of these calls matters and
        // length is not set again in between.
        length = 255;
        EXPECT_EQ(f()->C_Encrypt(session, secret, secretLength, cryptogram, &length),
                  static_cast<CK_RV>(CKR_BUFFER_TOO_SMALL));
        EXPECT_EQ(length, 256u);
        ASSERT_EQ(f()->C_Encrypt(session, secret, secretLength, cryptogram, &length), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(length, 256u);
        // The cryptogram has been delivered and that ends the operation; another one needs a new
        // C_EncryptInit.
        EXPECT_EQ(f()->C_Encrypt(session, secret, secretLength, cryptogram, &length),
                  static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));

        // The card takes it back.
        ASSERT_EQ(f()->C_DecryptInit(session, &mechanism, privateKey), static_cast<CK_RV>(CKR_OK));
        CK_BYTE plain[256];
        // Starts as the room in the buffer and comes back as the length of the plaintext with the
        // padding removed, 24 here. The comparison below uses it, so leftover padding would show
        // as a longer string.
        CK_ULONG plainLength = sizeof plain;
        ASSERT_EQ(f()->C_Decrypt(session, cryptogram, 256, plain, &plainLength), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plainLength),
                  std::string(reinterpret_cast<char*>(secret), secretLength));
        const std::string log = g_module.Log();
        EXPECT_NE(log.find("    velikost desifrovanych dat: " + std::to_string(secretLength)), std::string::npos);
        // Sixteen bytes from inside the cryptogram are enough to make a chance match in the log
        // practically impossible.
        EXPECT_EQ(log.find(HexOf(cryptogram + 8, 16)), std::string::npos) << "cryptogram bytes in the log";
        EXPECT_EQ(log.find(HexOf(secret, 8)), std::string::npos) << "plaintext bytes in the log";
    }

    struct Row {
        const char* name;
        CK_MECHANISM mechanism;
        // A switch and not an object handle: 0 gives each call the key that belongs to it, 1 the
        // opposite one.
        CK_OBJECT_HANDLE key;
        // The two directions can refuse the same input differently: for an unsuitable OAEP
        // parameter set encryption answers CKR_MECHANISM_PARAM_INVALID, decryption
        // CKR_MECHANISM_INVALID.
        CK_RV encryptInit;
        CK_RV decryptInit;
    } rows[] = {
        {"OAEP over SHA-1", {CKM_RSA_PKCS_OAEP, &sha1, sizeof sha1}, 0, CKR_MECHANISM_PARAM_INVALID,
         CKR_MECHANISM_INVALID},
        {"OAEP with a label", {CKM_RSA_PKCS_OAEP, &labelled, sizeof labelled}, 0, CKR_MECHANISM_PARAM_INVALID,
         CKR_MECHANISM_INVALID},
        {"a signature mechanism", {CKM_SHA256_RSA_PKCS, nullptr, 0}, 0, CKR_MECHANISM_INVALID,
         CKR_MECHANISM_INVALID},
        {"the other key", {CKM_RSA_PKCS, nullptr, 0}, 1, CKR_KEY_TYPE_INCONSISTENT, CKR_KEY_TYPE_INCONSISTENT},
    };
    // All these init calls are refused, so no operation stays active from one row to the next or
    // into the check after the loop.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Encryption with the public key, decryption with the private one;
        // "the other key" swaps them.
        EXPECT_EQ(f()->C_EncryptInit(session, &row.mechanism, row.key ? privateKey : publicKey), row.encryptInit);
        EXPECT_EQ(f()->C_DecryptInit(session, &row.mechanism, row.key ? publicKey : privateKey), row.decryptInit);
    }
    // The parameters are the valid SHA-256 set used above; just the stated length is wrong, so the
    // refusal comes from the length check.
    CK_MECHANISM oaepShort = {CKM_RSA_PKCS_OAEP, &sha256, 20};
    EXPECT_EQ(f()->C_EncryptInit(session, &oaepShort, publicKey), static_cast<CK_RV>(CKR_MECHANISM_PARAM_INVALID));
}

TEST_F(MechanismTest, KeyAttributesDigestKeyAndContextLogin)
{
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE privateKey = 0, publicKey = 0;
    ASSERT_NO_FATAL_FAILURE(LoggedInWithKeyPair(session, privateKey, publicKey));
    const std::vector<CK_OBJECT_HANDLE> certificates = FindClass(session, CKO_CERTIFICATE);
    ASSERT_FALSE(certificates.empty());

    // A key of the application area signs without a PIN of its own; the
    // card proves the key's origin.
    CK_BBOOL always = CK_TRUE;
    CK_BYTE proof[1024];
    CK_ATTRIBUTE attributes[] = {{CKA_ALWAYS_AUTHENTICATE, &always, sizeof always},
                                 {CKA_TARNEL_PROOF, proof, sizeof proof}};
    EXPECT_EQ(f()->C_GetAttributeValue(session, privateKey, attributes, 2), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(always, CK_FALSE);
    EXPECT_GT(attributes[1].ulValueLen, 0u);
    EXPECT_LE(attributes[1].ulValueLen, sizeof proof);
    // The length first, then the value into a buffer of that length, as
    // PKCS#11 callers read an attribute of unknown size.
    CK_ATTRIBUTE sizeQuery = {CKA_TARNEL_PROOF, nullptr, 0};
    EXPECT_EQ(f()->C_GetAttributeValue(session, privateKey, &sizeQuery, 1), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(sizeQuery.ulValueLen, attributes[1].ulValueLen);
    // The EXPECT checks above let the test run on after a failure. This condition keeps a bad
    // length from reaching the vector and the range over proof, which ends after 1024 bytes.
    if (sizeQuery.ulValueLen > 0 && sizeQuery.ulValueLen <= sizeof proof) {
        std::vector<CK_BYTE> exact(sizeQuery.ulValueLen);
        CK_ATTRIBUTE read = {CKA_TARNEL_PROOF, exact.data(), sizeQuery.ulValueLen};
        EXPECT_EQ(f()->C_GetAttributeValue(session, privateKey, &read, 1), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(read.ulValueLen, exact.size());
        // Two separate reads must give the same bytes, so a caller can rely on the length from the
        // first query when it fetches the value.
        EXPECT_EQ(exact, std::vector<CK_BYTE>(proof, proof + exact.size())) << "the same proof";
        // One byte short is too small, and says so.
        CK_ATTRIBUTE shortRead = {CKA_TARNEL_PROOF, exact.data(), sizeQuery.ulValueLen - 1};
        EXPECT_EQ(f()->C_GetAttributeValue(session, privateKey, &shortRead, 1),
                  static_cast<CK_RV>(CKR_BUFFER_TOO_SMALL));
        EXPECT_EQ(shortRead.ulValueLen, CK_UNAVAILABLE_INFORMATION);
    }
    CK_ATTRIBUTE publicProof = {CKA_TARNEL_PROOF, proof, sizeof proof};
    EXPECT_EQ(f()->C_GetAttributeValue(session, publicKey, &publicProof, 1), static_cast<CK_RV>(CKR_OK));
    // The call as a whole returns CKR_OK although the attribute has no value. A caller has to look
    // at the length too, or it would take the untouched buffer for a proof.
    EXPECT_EQ(publicProof.ulValueLen, CK_UNAVAILABLE_INFORMATION) << "only the private key answers the proof";

    CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
    CK_UTF8CHAR pin[] = "123456";
    // A context-specific login belongs to a started operation, so the signing has to begin first.
    // The login is still refused, since the key answered CK_FALSE to CKA_ALWAYS_AUTHENTICATE
    // above.
    ASSERT_EQ(f()->C_SignInit(session, &pkcs, privateKey), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_Login(session, CKU_CONTEXT_SPECIFIC, pin, 6), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED))
        << "the key asks for no re-login";

    // Only a secret key's value can be digested; each refusal ends the
    // digest.
    CK_MECHANISM sha256 = {CKM_SHA256, nullptr, 0};
    CK_BYTE digest[32];
    CK_ULONG length = sizeof digest;
    // A key that cannot be digested and a handle that is no key get different codes: the
    // certificate is a real object but is refused like the handle 65000.
    const struct {
        CK_OBJECT_HANDLE key;
        CK_RV expected;
    } digestKeys[] = {{privateKey, CKR_KEY_INDIGESTIBLE}, {publicKey, CKR_KEY_INDIGESTIBLE},
                      {certificates[0], CKR_KEY_HANDLE_INVALID}, {65000, CKR_KEY_HANDLE_INVALID}};
    for (const auto& row : digestKeys) {
        // Succeeds in each round because the refusal before it has ended the digest; otherwise the
        // session would answer that an operation is already active.
        ASSERT_EQ(f()->C_DigestInit(session, &sha256), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(f()->C_DigestKey(session, row.key), row.expected);
        EXPECT_EQ(f()->C_DigestFinal(session, digest, &length), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));
    }

    // A search reads the attributes it compares without logging them; a
    // read of the caller's logs them.
    const auto valueLines = [] {
        const std::string log = g_module.Log();
        size_t count = 0;
        for (size_t at = log.find("attr->ulValueLen:"); at != std::string::npos;
             at = log.find("attr->ulValueLen:", at + 1))
            ++count;
        return count;
    };
    const size_t before = valueLines();
    CK_BYTE id[20] = {};
    CK_ATTRIBUTE byId = {CKA_ID, id, sizeof id};
    // The search has to compare CKA_ID on the token's objects to find that none fits, so it would
    // leave value lines behind if comparisons were logged.
    EXPECT_TRUE(FindAll(session, &byId, 1).empty());
    EXPECT_EQ(valueLines(), before);
    CK_ATTRIBUTE label = {CKA_LABEL, nullptr, 0};
    EXPECT_EQ(f()->C_GetAttributeValue(session, privateKey, &label, 1), static_cast<CK_RV>(CKR_OK));
    // Asking for the length alone, with a null buffer, counts as a read and adds one line.
    EXPECT_EQ(valueLines(), before + 1);
}

// A key of the card's eSign area asks for its own PIN before each
// signature: the user's login does not sign with it.
TEST_F(MechanismTest, EsignKeyAsksForItsPinBeforeEachSignature)
{
    // The key made into an eSign slot through the module's card core, before
    // the token's objects are loaded.
    const CK_SLOT_ID slot = SlotOf(1);
    // The module's own object for this reader and card, used here beneath the PKCS#11 calls. It is
    // logged out, closed and unlocked again before the test opens a session on the same slot.
    TarnelReaderCardPair* pair = nullptr;
    ASSERT_EQ(g_module.getReaderCardPair(slot, &pair), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(pair->OpenCard(), 0);
    ASSERT_EQ(pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), 0);
    Tarnel::Core::CardContainerRecord* container = nullptr;
    Tarnel::Core::List<Tarnel::Core::CardContainerRecord>* containers = pair->GetContainerList(false);
    uint32_t position = 0;
    // Walks the list with the position that GetFirst() and GetNext() update, until one of them
    // returns null; a missing list is treated like an empty one.
    for (auto* record = containers != nullptr ? containers->GetFirst(&position) : nullptr; record != nullptr;
         record = containers->GetNext(&position))
        if (record->GetObjectId() >= 0x200)
            container = record;
    Tarnel::Core::CardPrivateKeyRecord* made = nullptr;
    Tarnel::Core::CardPublicKeyRecord* madePublic = nullptr;
    // Without a container the result is -1 and the generation is not tried, so a null pointer
    // never gets there and the check below still fails the test.
    const int32_t generated =
        container == nullptr ? -1 : pair->GenerateKeyPair(container, 0xB0, &made, &madePublic, nullptr);
    // Cleaned up before the result is checked: a failing ASSERT leaves the test at once, and the
    // card would otherwise stay logged in, open and locked.
    pair->Logout();
    pair->CloseCard();
    pair->Unlock();
    ASSERT_EQ(generated, 0);

    const CK_SESSION_HANDLE session = LoggedIn(1);
    ASSERT_NE(session, 0u);
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY, publicKey = CKO_PUBLIC_KEY;
    CK_BBOOL yes = CK_TRUE;
    CK_ATTRIBUTE esignPrivate[] = {{CKA_CLASS, &privateKey, sizeof privateKey}, {CKA_ESIGN, &yes, sizeof yes}};
    CK_ATTRIBUTE esignPublic[] = {{CKA_CLASS, &publicKey, sizeof publicKey}, {CKA_ESIGN, &yes, sizeof yes}};
    // The new key pair is looked up through PKCS#11 and not through the records from the
    // generation. Exactly one match each shows that the module loaded both halves and marks no
    // other key as an eSign key.
    const std::vector<CK_OBJECT_HANDLE> keys = FindAll(session, esignPrivate, 2);
    const std::vector<CK_OBJECT_HANDLE> publics = FindAll(session, esignPublic, 2);
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(publics.size(), 1u);
    // Starts with the opposite of the expected answer, as for the other key in the test above, but
    // the other way round.
    CK_BBOOL always = CK_FALSE;
    CK_ATTRIBUTE alwaysAttribute = {CKA_ALWAYS_AUTHENTICATE, &always, sizeof always};
    ASSERT_EQ(f()->C_GetAttributeValue(session, keys[0], &alwaysAttribute, 1), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(always, CK_TRUE);

    Bytes digestInfo = DigestInfoSha256(Sha256("qualified"));
    CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
    CK_BYTE signature[512];
    CK_ULONG length = sizeof signature;
    // The eSign PIN of these cards has the user PIN's value, under its own
    // card references.
    CK_UTF8CHAR esignPin[] = "123456", wrong[] = "998877";
    // Without the context-specific login the signature is refused and the
    // operation ends.
    ASSERT_EQ(f()->C_SignInit(session, &pkcs, keys[0]), static_cast<CK_RV>(CKR_OK));
    // The user is logged in at this point, so the refusal can only concern the key's own PIN.
    EXPECT_EQ(f()->C_Sign(session, digestInfo.data(), digestInfo.size(), signature, &length),
              static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN));
    EXPECT_EQ(f()->C_Sign(session, digestInfo.data(), digestInfo.size(), signature, &length),
              static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));
    // A wrong eSign PIN is the card's to refuse.
    ASSERT_EQ(f()->C_SignInit(session, &pkcs, keys[0]), static_cast<CK_RV>(CKR_OK));
    // The failed login leaves the signing active: the C_Sign after it answers
    // CKR_USER_NOT_LOGGED_IN and not CKR_OPERATION_NOT_INITIALIZED. That refused C_Sign is what
    // ends the operation, which lets the next C_SignInit succeed.
    EXPECT_EQ(f()->C_Login(session, CKU_CONTEXT_SPECIFIC, wrong, 6), static_cast<CK_RV>(CKR_PIN_INCORRECT));
    EXPECT_EQ(f()->C_Sign(session, digestInfo.data(), digestInfo.size(), signature, &length),
              static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN));
    // With it, one signature; the next needs the PIN again.
    ASSERT_EQ(f()->C_SignInit(session, &pkcs, keys[0]), static_cast<CK_RV>(CKR_OK));
    // Has to come between C_SignInit and C_Sign, since the PIN is given for the operation already
    // started.
    ASSERT_EQ(f()->C_Login(session, CKU_CONTEXT_SPECIFIC, esignPin, 6), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_Sign(session, digestInfo.data(), digestInfo.size(), signature, &length),
              static_cast<CK_RV>(CKR_OK));
    // The successful C_Sign has set length to the size of the signature, so just the filled part
    // of the 512-byte buffer is verified.
    EXPECT_EQ(Verify(session, pkcs, publics[0], digestInfo, Bytes(signature, signature + length)),
              static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_SignInit(session, &pkcs, keys[0]), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_Sign(session, digestInfo.data(), digestInfo.size(), signature, &length),
              static_cast<CK_RV>(CKR_USER_NOT_LOGGED_IN));

    // A logout ends the signing and with it the PIN of its login.
    ASSERT_EQ(f()->C_SignInit(session, &pkcs, keys[0]), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_Login(session, CKU_CONTEXT_SPECIFIC, esignPin, 6), static_cast<CK_RV>(CKR_OK));
    ASSERT_EQ(f()->C_Logout(session), static_cast<CK_RV>(CKR_OK));
    // The user logs in again so that the refusal below cannot come from a missing user login; it
    // shows that the signing begun before the logout is gone. The eSign PIN variable serves
    // because both PINs have the same digits.
    ASSERT_EQ(f()->C_Login(session, CKU_USER, esignPin, 6), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_Sign(session, digestInfo.data(), digestInfo.size(), signature, &length),
              static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));

    // The user's PIN stays in the cache for the user's keys.
    const CK_OBJECT_HANDLE userKey = FindClass(session, CKO_PRIVATE_KEY).at(0);
    ASSERT_NE(userKey, keys[0]);
    // Signs without a context-specific login, so it needs the user's PIN to have survived the
    // eSign logins before it.
    EXPECT_EQ(Sign(session, pkcs, userKey, digestInfo).size(), 256u);
    EXPECT_EQ(g_module.Log().find("998877"), std::string::npos) << "the wrong PIN in the log";
}

// A certificate label that the card profile made up gives way to the
// subject's name and the object id: "Certificate" is one on Starcos 3.0,
// not on 3.7 (whose own carry a number).
TEST_F(MechanismTest, MadeUpCertificateLabels)
{
    for (int reader : {1, 3}) {
        SCOPED_TRACE(reader);
        CK_SESSION_HANDLE session = 0;
        // No login follows: certificates and their labels can be read in a session without one.
        ASSERT_EQ(f()->C_OpenSession(SlotOf(reader), CKF_SERIAL_SESSION, nullptr, nullptr, &session),
                  static_cast<CK_RV>(CKR_OK));
        std::vector<std::string> labels;
        for (CK_OBJECT_HANDLE certificate : FindClass(session, CKO_CERTIFICATE)) {
            char label[128];
            CK_ATTRIBUTE attribute = {CKA_LABEL, label, sizeof label};
            ASSERT_EQ(f()->C_GetAttributeValue(session, certificate, &attribute, 1), static_cast<CK_RV>(CKR_OK));
            // PKCS#11 strings carry no terminator, so the label is built from the returned length.
            labels.emplace_back(label, attribute.ulValueLen);
        }
        const bool madeUp = reader == 3;
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "Certificate"), madeUp ? 0 : 1);
        // Looking backwards from position 0 can match at the start only, so this is a test for the
        // prefix. The object id that follows the bracket is left open.
        EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                                [](const std::string& label) { return label.rfind("Cardsim User (", 0) == 0; }),
                  madeUp ? 1 : 0);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "Cardsim Root"), 1) << "a label of its own stays";
        f()->C_CloseSession(session);
    }
}

// Objects are read from the card once per token; a signature costs the
// card login, the signing commands and the logout alone.
TEST_F(MechanismTest, WhatTheCardIsAskedFor)
{
    const CK_SESSION_HANDLE session = LoggedIn(1);
    ASSERT_NE(session, 0u);
    // The first full search makes sure the objects have been read, so the counting below starts
    // after that cost.
    const std::vector<CK_OBJECT_HANDLE> all = FindAll(session, nullptr, 0);
    ASSERT_FALSE(all.empty());
    const CK_OBJECT_HANDLE privateKey = FindClass(session, CKO_PRIVATE_KEY).at(0);

    // Taken as a position in the card's log: the commands from here on belong to the calls that
    // follow.
    size_t sent = Commands(1).size();
    // The same handles in the same order, so a repeated search does not give the objects new
    // handles.
    EXPECT_EQ(FindAll(session, nullptr, 0), all);
    EXPECT_EQ(FindClass(session, CKO_CERTIFICATE).empty(), false);
    CK_BYTE value[4096];
    // Both attributes are written into one buffer, which is fine here because just the traffic to
    // the card counts and the values are not looked at.
    CK_ATTRIBUTE read[] = {{CKA_LABEL, value, sizeof value}, {CKA_ID, value, sizeof value}};
    EXPECT_EQ(f()->C_GetAttributeValue(session, privateKey, read, 2), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(Commands(1).size(), sent) << "a second listing and attribute reads send nothing to the card";

    sent = Commands(1).size();
    const Bytes signature = Sign(session, {CKM_RSA_PKCS, nullptr, 0}, privateKey, DigestInfoSha256(Sha256("cost")));
    ASSERT_EQ(signature.size(), 256u);
    const std::vector<std::string> commands = Commands(1);
    std::vector<std::string> signing(commands.begin() + static_cast<long>(sent), commands.end());
    // The user's PIN once, the key's folder selected, the security
    // environment set, the signature computed: nothing is read.
    std::string shown, instructions;
    // Collects two views of the commands: the header of four bytes, eight hex digits, for failure
    // messages, and the instruction byte for the order check. The data after the header is left
    // out of the messages, as for the login it would hold the PIN.
    for (const std::string& command : signing) {
        shown += command.substr(0, 8) + "\n";
        instructions += command.substr(2, 2) + " ";
    }
    // Counts commands equal to the first one, so a second login with the same PIN would raise it
    // to 2.
    EXPECT_EQ(std::count(signing.begin(), signing.end(), signing.front()), 1) << shown;
    EXPECT_EQ(signing.front().substr(2, 2), "20") << "the login first\n" << shown;
    // With five commands this checks indexes 1 and 2 and leaves 3 and 4 to the check of the
    // ending. Adding 2 to i, instead of subtracting it from the size, avoids an unsigned
    // wrap-around for a short list.
    for (size_t i = 1; i + 2 < signing.size(); ++i)
        EXPECT_EQ(signing[i].substr(2, 2), "A4") << "only selections before the signature\n" << shown;
    ASSERT_GE(signing.size(), 3u) << shown;
    // Each instruction takes two hex digits and a space, so the last six characters are the last
    // two commands.
    EXPECT_EQ(instructions.substr(instructions.size() - 6), "22 2A ") << "MSE, then PSO\n" << shown;
}

// PINs never reach the log; three wrong PINs block the user PIN on the card.
TEST_F(MechanismTest, WrongPinsBlockTheCard)
{
    // The blocked PIN stays blocked, so this test has reader 2 to itself; the others use readers 1
    // and 3.
    const CK_SLOT_ID slot = SlotOf(2);
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(f()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), static_cast<CK_RV>(CKR_OK));
    CK_UTF8CHAR wrong[] = "918273", pin[] = "123456";
    EXPECT_EQ(f()->C_Login(session, CKU_USER, wrong, 6), static_cast<CK_RV>(CKR_PIN_INCORRECT));
    EXPECT_EQ(f()->C_Login(session, CKU_USER, wrong, 6), static_cast<CK_RV>(CKR_PIN_INCORRECT));
    const CK_RV third = f()->C_Login(session, CKU_USER, wrong, 6);
    // The attempt that uses up the last try may be reported as a wrong PIN or already as a locked
    // one, so both are accepted.
    EXPECT_TRUE(third == CKR_PIN_INCORRECT || third == CKR_PIN_LOCKED) << third;
    // The correct PIN is refused as well, which shows the block and not merely another wrong
    // entry.
    EXPECT_EQ(f()->C_Login(session, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_PIN_LOCKED));
    CK_TOKEN_INFO token;
    ASSERT_EQ(f()->C_GetTokenInfo(slot, &token), static_cast<CK_RV>(CKR_OK));
    EXPECT_NE(token.flags & CKF_USER_PIN_LOCKED, 0u);

    // The token's serial holds the PIN's digits: it goes first.
    std::string log = g_module.Log();
    // The 16 digits contain 123456, so leaving the serial in would look like a logged PIN. The
    // search starts over after each removal because erasing shifts the text; it ends since each
    // round shortens the log.
    for (size_t at = log.find("7890123456789012"); at != std::string::npos; at = log.find("7890123456789012"))
        log.erase(at, 16);
    // Looks for both PINs, the wrong one too, as plain text and in the hex form a dump of the
    // buffer would have.
    for (const CK_UTF8CHAR* secret : {wrong, pin}) {
        EXPECT_EQ(log.find(reinterpret_cast<const char*>(secret)), std::string::npos) << secret;
        EXPECT_EQ(log.find(HexOf(secret, 6)), std::string::npos) << secret;
    }
}
