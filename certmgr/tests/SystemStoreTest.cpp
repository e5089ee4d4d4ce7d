// Card certificates into the stand-in system stores, read back with
// openssl: untrusted ones to "MY", trusted roots (self-signature verifies)
// to "Root", every other trusted one to "CA", whatever its names say.
#include "testsupport/SoftHsm.h"

#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace QelCertMgrc;

namespace {

class SystemStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/certmgr-storesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Store() reads from data/qel-certstores below this folder, so the variable has to be set
        // before a test first calls AddToSystemStore.
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        // A root, a certificate it issued, and an impostor whose issuer
        // names itself but whose signature is another key's.
        Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=Root -keyout root.key "
            "-out root.pem");
        Run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=Issued -keyout "
            "issued.key -out issued.csr");
        Run("openssl x509 -req -in issued.csr -CA root.pem -CAkey root.key -CAcreateserial -out issued.pem");
        Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=Impostor -keyout "
            "signer.key -out signer.pem");
        // The request carries the same subject as signer.pem but a key of its own. Signed with
        // signer.key, the certificate has Impostor as subject and issuer, while its own key does
        // not verify the signature.
        Run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=Impostor -keyout "
            "impostor.key -out impostor.csr");
        Run("openssl x509 -req -in impostor.csr -CA signer.pem -CAkey signer.key -CAcreateserial -out "
            "impostor.pem");
        for (const char* name : {"root", "issued", "impostor"})
            Run(std::string("openssl x509 -in ") + name + ".pem -outform DER -out " + name + ".der");
    }
    static void TearDownTestSuite() { SoftHsm::Run("rm -rf '" + dir_ + "'"); }

    static std::string Run(const std::string& command)
    {
        return SoftHsm::Run("cd '" + dir_ + "' && " + command + " 2>/dev/null");
    }
    static qelstd::QelArray<unsigned char> Der(const std::string& name)
    {
        // The exit status of the openssl steps in the set-up is not looked at there. A step that
        // failed shows up here, as a file that cannot be read and so gives no bytes.
        std::ifstream in(dir_ + "/" + name + ".der", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << name;
        return qelstd::QelArray<unsigned char>(bytes.begin(), bytes.end());
    }
    // The subjects and issuers of a store's certificates as openssl reads
    // them, with openssl's exit status.
    static std::string Store(const std::string& store)
    {
        // A store that was never made lets the cd fail and gives an empty text. A folder without
        // certificates gives "failed" instead, because the shell passes the unmatched *.cer on to
        // openssl.
        return SoftHsm::Run("cd '" + dir_ + "/data/qel-certstores/" + store +
                            "' 2>/dev/null && for f in *.cer; do openssl x509 -inform DER -in \"$f\" -noout "
                            "-subject -issuer || echo failed; done");
    }

    static std::string dir_;
};

std::string SystemStoreTest::dir_;

} // namespace

TEST_F(SystemStoreTest, TheStoreFollowsTrustAndTheSelfSignature)
{
    // The two "issued" rows differ only in the trust flag, so trust alone moves that certificate
    // from "MY" to "CA". The impostor shows that equal names are not enough for "Root".
    const struct {
        const char* name;
        bool trusted;
        const char* store;
        const char* subject;
    } cases[] = {
        {"issued", false, "MY", "subject=CN = Issued\nissuer=CN = Root\n"},
        {"root", true, "Root", "subject=CN = Root\nissuer=CN = Root\n"},
        {"issued", true, "CA", "subject=CN = Issued\nissuer=CN = Root\n"},
        {"impostor", true, "CA", "subject=CN = Impostor\nissuer=CN = Impostor\n"},
    };
    for (const auto& c : cases) {
        // This is the folder XDG_DATA_HOME points to. Without the removal, a certificate of an
        // earlier row would be found in a store this row expects to be empty.
        Run("rm -rf data");
        X509Certificate certificate;
        certificate.Value.SetValue(Der(c.name));
        certificate.Trusted.SetValue(c.trusted);
        certificate.AddToSystemStore();
        EXPECT_EQ(Store(c.store), c.subject) << c.name << " " << c.trusted;
        for (const char* other : {"MY", "Root", "CA"}) {
            if (std::string(other) != c.store) {
                EXPECT_EQ(Store(other), "") << c.name << " not in " << other;
            }
        }
    }
}

TEST_F(SystemStoreTest, MissingValuesAndBrokenCertificatesAreRefused)
{
    // Trusted is left unset on purpose: the error has to come from reading it, not from a default
    // taken for it.
    X509Certificate noTrust;
    noTrust.Value.SetValue(Der("root"));
    try {
        noTrust.AddToSystemStore();
        FAIL();
    } catch (const Exceptions::InvalidOperation& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Attempted to get value of unset attribute");
    }
    X509Certificate broken;
    auto der = Der("root");
    // The outer DER length still announces the whole certificate, so half of the bytes cannot be
    // parsed.
    der.resize(der.size() / 2);
    broken.Value.SetValue(der);
    // With the trust given, the refusal cannot be the one for an unset attribute above.
    broken.Trusted.SetValue(true);
    try {
        broken.AddToSystemStore();
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"parsing cert value failed");
    }
}
