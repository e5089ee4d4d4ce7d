// The card facade over softhsm2: module, reader choice, login with the PIN
// window, and a key pair with its certificate imported as pkcs11-tool then
// sees them.
#include "PinWindows.h"
#include "QtPrinting.h"

#include "workers/CardMgrQelPKIParser.h"
#include "workers/PKCS11Interface.h"

#include "model/CardObjectCopy.h"

#include "cardmanager/CardManagerException.h"
#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "testsupport/SoftHsm.h"

#include <openssl/pem.h>

#include <cstdio>
#include <memory>

namespace {

using TestSupport::OpenSsl;
using TestSupport::ReadFileBytes;

class FacadeSoftHsmTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        thread_ = std::make_unique<RequestThread>();
        label_ = "facade" + std::to_string(++counter_);
        SoftHsm::InitToken(label_);
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        facade_->loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
    }
    void TearDown() override
    {
        facade_.reset();
        thread_.reset();
        QmlShellFixture::TearDown();
    }

    // The position of the test's token (or of another label's) in a new
    // listing.
    int ReaderIndex() const { return ReaderIndex(label_); }
    int ReaderIndex(const std::string& label) const
    {
        auto& readers = facade_->GetReaders(true, true);
        for (size_t i = 0; i < readers.size(); ++i)
            if (readers[i]->GetSlotInfo().IsTokenPresent() &&
                readers[i]->GetTokenInfo().label == std::wstring(label.begin(), label.end()))
                return static_cast<int>(i);
        return -1;
    }

    int Login(const QString& pin)
    {
        int result = -1;
        EXPECT_TRUE(RunAnswering(*thread_, [&] { result = facade_->login(); }, {pin}));
        return result;
    }

    static int counter_;
    std::string label_;
    std::unique_ptr<RequestThread> thread_;
    std::unique_ptr<PKCS11Interface> facade_;
};

int FacadeSoftHsmTest::counter_ = 0;

TEST_F(FacadeSoftHsmTest, LoginGivesOkWrongPinAndCancelled)
{
    // Nothing selected yet: no card, and logout only logs.
    EXPECT_THROW(facade_->login(), CardManagerException);
    facade_->logout();

    const int index = ReaderIndex();
    ASSERT_GE(index, 0);
    ASSERT_TRUE(facade_->setReader(index));
    ASSERT_NE(nullptr, facade_->getCard());

    EXPECT_EQ(PKCS11Interface::WrongPin, Login(QStringLiteral("9999")));
    EXPECT_EQ(PKCS11Interface::Cancelled, Login(QString()));
    EXPECT_EQ(PKCS11Interface::LoggedIn, Login(QString::fromLatin1(SoftHsm::kPin)));
    // Logged in: no window is asked for.
    EXPECT_EQ(PKCS11Interface::LoggedIn, Login(QString()));
    // The answer is not kept after the login.
    EXPECT_EQ(L"", facade_->pinDialog().GetPIN());
    facade_->logout();
}

TEST_F(FacadeSoftHsmTest, ImportedSigningKeyAndCertificateAsPkcs11ToolSeesThem)
{
    TestSupport::TempDir files;
    ASSERT_TRUE(OpenSsl(files, {"genrsa", "-out", "key.pem", "2048"}));
    ASSERT_TRUE(OpenSsl(files, {"req", "-x509", "-new", "-key", "key.pem", "-subj", "/CN=Imported Signer", "-days", "30",
                                "-addext", "keyUsage=critical,digitalSignature", "-outform", "DER", "-out", "cert.der"}));
    std::unique_ptr<FILE, decltype(&std::fclose)> keyFile(std::fopen((files / "key.pem").c_str(), "r"), std::fclose);
    ASSERT_TRUE(keyFile);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    ASSERT_TRUE(key);
    const TestSupport::Bytes der = ReadFileBytes(files / "cert.der");
    const CardMgrQelPKIParser::Certificate certificate(qelstd::QelArray<unsigned char>(der.data(), der.size()));
    EXPECT_EQ(0x80, certificate.GetKeyUsage());

    ASSERT_TRUE(facade_->setReader(ReaderIndex()));
    ASSERT_EQ(PKCS11Interface::LoggedIn, Login(QString::fromLatin1(SoftHsm::kPin)));
    std::unique_ptr<QelCertMgrc::RSAPublicKey> publicKey;
    std::unique_ptr<QelCertMgrc::X509Certificate> stored;
    ASSERT_TRUE(RunAnswering(*thread_, [&] {
        publicKey.reset(facade_->importRSAKey(key.get(), &certificate));
        stored.reset(facade_->importCertificate(certificate, 1));
    }));
    ASSERT_TRUE(publicKey);
    ASSERT_TRUE(stored);
    facade_->logout();

    const std::string listing = SoftHsm::Run("pkcs11-tool --module " + std::string(SoftHsm::kModule) +
                                             " --token-label " + label_ + " --login --pin " + SoftHsm::kPin +
                                             " --list-objects 2>&1; echo \"exit status $?\"");
    EXPECT_NE(std::string::npos, listing.find("exit status 0")) << listing;
    const size_t privateKey = listing.find("Private Key Object; RSA");
    ASSERT_NE(std::string::npos, privateKey) << listing;
    const size_t usage = listing.find("Usage:", privateKey);
    ASSERT_NE(std::string::npos, usage) << listing;
    const std::string usageLine = listing.substr(usage, listing.find('\n', usage) - usage);
    EXPECT_NE(std::string::npos, usageLine.find("sign")) << usageLine;
    EXPECT_EQ(std::string::npos, usageLine.find("decrypt")) << usageLine;
    EXPECT_NE(std::string::npos, listing.find("Certificate Object; type = X.509 cert")) << listing;
    EXPECT_NE(std::string::npos, listing.find("Imported Signer")) << listing;
}

// A card object is copied on the GUI thread and read again on the worker,
// where another reader may have been chosen meanwhile: the facade's card is
// then another in the same place, and the read fails as for a card that
// went instead of asking the other card's session for the handle.
TEST_F(FacadeSoftHsmTest, AnObjectsCopyIsNotReadFromTheCardOfAnotherReader)
{
    // (pkcs11-tool takes a token whose label begins with the one given.)
    const std::string other = "other-" + label_;
    SoftHsm::InitToken(other);
    SoftHsm::MakeKeyPair(label_, "first card key", "01");
    SoftHsm::MakeKeyPair(other, "other card key", "02");
    // The module sees the new token and keys once it is loaded again.
    facade_.reset();
    facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
    facade_->loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
    ASSERT_TRUE(facade_->setReader(ReaderIndex()));
    QelCertMgrc::Card* card = facade_->getCard();
    ASSERT_NE(nullptr, card);
    qelstd::QelVector<QelCertMgrc::Object*> found = card->GetSession().FindObjects(0x4);
    ASSERT_EQ(1u, found.size());
    const std::unique_ptr<QelCertMgrc::Object> key(found[0]);
    const CardObjectCopy copy(key.get());
    EXPECT_EQ(key->GetHandle(), copy.read()->GetHandle());

    // The other reader, then the first one again (a new session of its card).
    for (const std::string& label : {other, label_}) {
        ASSERT_TRUE(facade_->setReader(ReaderIndex(label))) << label;
        ASSERT_NE(nullptr, facade_->getCard()) << label;
        try {
            const std::unique_ptr<QelCertMgrc::Object> read = copy.read();
            ADD_FAILURE() << label << ": read as " << (read ? read->GetHandle() : 0);
        } catch (const QelCertMgrc::Exceptions::CardError& e) {
            EXPECT_EQ(static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT), e.GetResultCode()) << label;
        }
        EXPECT_THROW(std::unique_ptr<QelCertMgrc::Object>(key->Clone()), QelCertMgrc::Exceptions::CardError) << label;
    }
}

} // namespace
