// The lookup worker against a loopback HTTPS stand-in of the authority's
// service (test PKI of testing/tsa), on the worker thread: what a key
// pair's certificate retrieval and validity check make of the answers, and
// how the failures are reported.
#include "QmlShell.h"

#include "model/CKeyCertPair.h"
#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"
#include "model/ModelMetaTypes.h"
#include "workers/CAWorker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Object.h"
#include "common/QelHelpers.h"
#include "testsupport/OpenSslCli.h"
#include "tsa/PeerProcess.h"

#include <QFile>
#include <QPointer>
#include <QThread>
#include <QSemaphore>

#include <cstdlib>
#include <memory>

namespace {

using TestSupport::Bytes;

// The QByteArray constructor copies the bytes, so the result stays good after the local buffer is
// gone.
QByteArray FileBytes(const std::string& path)
{
    const Bytes bytes = TestSupport::ReadFileBytes(path);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Armours DER bytes as a PEM certificate, with the base64 text broken into lines of 64 characters.
// The encoder hands back a C string that belongs to the caller, hence the free once it has been
// copied into the text.
std::string Pem(const QByteArray& der)
{
    char* base64 = qel_base64_encode(reinterpret_cast<const unsigned char*>(der.constData()), der.size(), 64, "\n");
    std::string text = std::string("-----BEGIN CERTIFICATE-----\n") + base64 + "\n-----END CERTIFICATE-----\n";
    std::free(base64);
    return text;
}

// The texts go in without XML escaping; PEM text has no character that would need it. The root
// attributes are put straight after "<Qel", so a value that is not empty has to begin with a
// space: " xmlns=..." gives "<Qel xmlns=...>".
std::string Answer(const std::string& status, const std::vector<std::string>& certificates,
                   const std::string& rootAttributes = "")
{
    std::string text = "<?xml version=\"1.0\"?>\n<Qel" + rootAttributes + "><Answer><Body status=\"" + status + "\"><OK>";
    for (const std::string& certificate : certificates)
        text += "<Certificate>" + certificate + "</Certificate>";
    return text + "</OK></Body></Answer></Qel>\n";
}

// What the worker answers, received on this thread.
struct Answers : QObject {
    // One entry for each answer: the certificates and the success flag. The tests never clear this
    // list, they compare its size with an earlier count; it is the errors that get cleared between
    // rounds.
    QList<QPair<QList<CertificateDisplayData>, bool>> finished;
    // Takes the texts of three signals, so a test that expects silence has to look at this one
    // list and no other.
    QStringList errors;
    void watch(CAWorker* worker)
    {
        // With this object as the context, the slots run on its own thread and end with its life.
        // The lists therefore need no lock, but they fill up only while the test turns its event
        // loop, as in WaitFor. Queued arguments need registered types, which is why SetUp
        // registers them before it calls watch.
        connect(worker, &CAWorker::getCert4CardFinished, this,
                [this](QList<CertificateDisplayData> certs, bool ok) { finished.append({certs, ok}); });
        connect(worker, qOverload<QSharedPointer<qelstd::QelException>>(&Worker::exceptionThrown), this,
                [this](QSharedPointer<qelstd::QelException> e) {
                    // Description and message are joined by a bar, so a test can check the message
                    // alone by its ending, as with "|No public keys to send".
                    errors.append(QString::fromStdWString(e->GetErrorDescription() + L"|" + e->GetErrorMessage()));
                });
        connect(worker, qOverload<CardManagerException>(&Worker::exceptionThrown), this,
                [this](CardManagerException e) { errors.append(e.GetMessage()); });
        connect(worker, &Worker::message, this,
                [this](QString text, CommonDialog::IconType, QString) { errors.append(text); });
    }
};

// Keeps the worker thread busy until it goes out of scope: what is asked of
// the worker meanwhile waits in its queue.
class WorkerThreadHold {
public:
    // Posts a job that reports its start through one semaphore and then blocks on the other. The
    // constructor returns once the job runs, so what is queued to that thread afterwards has to
    // wait behind it.
    explicit WorkerThreadHold(QObject* onWorkerThread) : gates_(std::make_shared<Gates>())
    {
        // The job holds its own share of the semaphores. It may still be inside tryAcquire when
        // the hold is destroyed, and must not be left with semaphores that are gone.
        auto gates = gates_;
        QMetaObject::invokeMethod(
            onWorkerThread,
            [gates] {
                gates->entered.release();
                // The wait has a limit of 20 seconds, so the worker thread gets free again even if
                // nobody releases it.
                gates->leave.tryAcquire(1, 20000);
            },
            Qt::QueuedConnection);
        // Stays false when the job did not start within the time limit. The order a test relies on
        // is then not given, so tests assert entered() before they go on.
        entered_ = gates_->entered.tryAcquire(1, 20000);
    }
    ~WorkerThreadHold() { gates_->leave.release(); }
    bool entered() const { return entered_; }

private:
    struct Gates {
        QSemaphore entered;
        QSemaphore leave;
    };
    std::shared_ptr<Gates> gates_;
    bool entered_ = false;
};

// The server, the key and its certificates are made once for the suite; each test gets a fresh key
// pair, pair and recorder. A test puts an answer in place with Serve or ServePath, starts a
// lookup, and waits for the result in answers_ or in the pair.
class OnlineLookupTest : public QmlShellFixture {
protected:
    static void SetUpTestSuite()
    {
        pki_ = QelTesting::TsaPkiDirectory();
        folder_ = new TestSupport::TempDir;
        // The server is given the same folder that Serve writes the answers to and in which the
        // tests look for the recorded "<name>.request" files.
        server_ = new QelTesting::PeerProcess({"python3", QEL_LOOKUP_SERVER, pki_ + "/server.pem", pki_ + "/server.key"},
                                              folder_->Path());
        const std::string dir = folder_->Path();
        // One RSA key in three forms: the PEM file that signs the certificates, the DER public key
        // and the modulus as hex text. SetUp builds the key pair from the last two, so that it
        // matches the certificates.
        ASSERT_TRUE(TestSupport::GenerateKeyFile(dir, "rsa2048", "key.pem"));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"pkey", "-in", "key.pem", "-pubout", "-outform", "DER", "-out", "key.spki"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"rsa", "-in", "key.pem", "-modulus", "-noout", "-out", "key.modulus"}));
        // Two self-signed certificates over the same key, told apart by their common name. The
        // second one lets an answer hold two certificates for one key pair.
        for (const char* name : {"holder", "renewed"})
            ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-x509", "-key", "key.pem", "-subj",
                                                   std::string("/CN=") + name, "-days", "30", "-outform", "DER",
                                                   "-out", std::string(name) + ".der"}));
    }
    static void TearDownTestSuite()
    {
        // The server process goes before the folder it was started with.
        delete server_;
        server_ = nullptr;
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        registerModelMetaTypes();
        // Names the root of the test PKI whose server certificate the loopback service uses.
        // TearDown takes the variable away again, so it does not reach later tests in the same
        // process.
        setenv("QEL_TRUST_BUNDLE", (pki_ + "/root.pem").c_str(), 1);
        // "Modulus=<hex>" of the key.
        const QByteArray modulusLine = FileBytes(*folder_ / "key.modulus").trimmed();
        // Takes what follows the equals sign: in "Modulus=C105" it is at index 7, so the hex text
        // starts at 8 and gives the two bytes C1 and 05.
        const QByteArray modulus = QByteArray::fromHex(modulusLine.mid(modulusLine.indexOf('=') + 1));
        // The length is given because the middle byte is zero; without it the array would end
        // after the first byte.
        const QByteArray exponent("\x01\x00\x01", 3);
        auto* key = new QelCertMgrc::RSAPublicKey;
        key->Modulus.SetValue(qelstd::QelArray<unsigned char>(
            reinterpret_cast<const unsigned char*>(modulus.constData()), static_cast<size_t>(modulus.size())));
        key->PublicExponent.SetValue(qelstd::QelArray<unsigned char>({1, 0, 1}));
        keyPair_ = std::make_unique<CKeyPair>();
        keyPair_->setHandle(key);
        keyPair_->setPublicKeyParts(modulus, exponent, FileBytes(*folder_ / "key.spki"));
        pair_ = std::make_unique<CKeyCertPair>();
        // The pair gets a plain pointer while the fixture keeps the ownership. TearDown therefore
        // deletes the pair first and the key pair after it.
        pair_->setKeyPair(keyPair_.get());
        answers_.watch(pair_->lookupWorker());
    }
    void TearDown() override
    {
        pair_.reset();
        keyPair_.reset();
        unsetenv("QEL_TRUST_BUNDLE");
        QmlShellFixture::TearDown();
    }

    // The service's address answers with this text.
    void Serve(const std::string& name, const std::string& answer)
    {
        TestSupport::WriteText(*folder_ / name, answer);
        WriteIni("[Manager]\nGetCert4CardUrl=https://127.0.0.1:" + std::to_string(server_->Port()) + "/answer/" + name +
                 "\n");
    }
    // For paths the server answers by itself, without an answer file, such as "/status/404".
    void ServePath(const std::string& path)
    {
        WriteIni("[Manager]\nGetCert4CardUrl=https://127.0.0.1:" + std::to_string(server_->Port()) + path + "\n");
    }
    // Asks the pair's worker directly; waits for its answer.
    bool Ask(bool validOnly)
    {
        const int before = answers_.finished.size();
        emit pair_->GetCertForKeys(QList<CKeyPair*>{keyPair_.get()}, validOnly);
        return WaitFor([&] { return answers_.finished.size() == before + 1; });
    }
    static std::string HolderPem() { return Pem(FileBytes(*folder_ / "holder.der")); }

    static std::string pki_;
    static TestSupport::TempDir* folder_;
    static QelTesting::PeerProcess* server_;
    std::unique_ptr<CKeyPair> keyPair_;
    std::unique_ptr<CKeyCertPair> pair_;
    Answers answers_;
};

std::string OnlineLookupTest::pki_;
TestSupport::TempDir* OnlineLookupTest::folder_ = nullptr;
QelTesting::PeerProcess* OnlineLookupTest::server_ = nullptr;

TEST_F(OnlineLookupTest, AnOkAnswerOfOneCertificateGivesThePairItsCertificate)
{
    // The same document without and with a default namespace; the reader has to find the elements
    // in both.
    for (const char* root : {"", " xmlns=\"urn:qel:getcert4card\""}) {
        SCOPED_TRACE(root);
        // A new pair for each round: the one from the first round is already Valid, and the wait
        // below would succeed before the second answer came.
        pair_ = std::make_unique<CKeyCertPair>();
        pair_->setKeyPair(keyPair_.get());
        // A recorder of its own for this round, as answers_ was connected to the worker of the
        // pair that SetUp made.
        Answers answers;
        answers.watch(pair_->lookupWorker());
        Serve("one.xml", Answer("ok", {HolderPem()}, root));
        pair_->GetCertOnline();
        // The retrieval, then the validity check of the same answer.
        ASSERT_TRUE(WaitFor([&] { return pair_->validity() == CKeyCertPair::Valid; }));
        ASSERT_NE(nullptr, pair_->certificate());
        EXPECT_TRUE(pair_->certGotOnline());
        EXPECT_EQ(QStringLiteral("holder"), pair_->certificate()->subjectCN());
        // The answer was made on the worker thread, but the certificate object has to live on the
        // pair's thread.
        EXPECT_EQ(pair_->thread(), pair_->certificate()->thread());
        EXPECT_EQ(QStringLiteral("valid"), pair_->certValidity());
        EXPECT_TRUE(answers.errors.isEmpty()) << answers.errors.join('\n').toStdString();
    }
}

TEST_F(OnlineLookupTest, TwoCertificatesInAValidityCheckMeanRevoked)
{
    Serve("two.xml", Answer("ok", {HolderPem(), Pem(FileBytes(*folder_ / "renewed.der"))}));
    auto* card = new CPersonalCert;
    card->setHandle(new QelCertMgrc::Object);
    card->setPublicKey(keyPair_->publicKey());
    // The certificate's own dates are good, from yesterday to 30 days ahead, so the verdict below
    // must come from the answer.
    card->setValidity(QDateTime::currentDateTimeUtc().addDays(-1), QDateTime::currentDateTimeUtc().addDays(30));
    // The test owns the certificate and the pair just points to it.
    std::unique_ptr<CPersonalCert> held(card);
    pair_->setCertificate(card);
    pair_->CheckCertValidity();
    ASSERT_TRUE(WaitFor([&] { return answers_.finished.size() == 1; }));
    EXPECT_EQ(2, answers_.finished.first().first.size());
    // The flag tells that the service answered properly, not that the certificate is good: here it
    // is true and the verdict is still "revoked".
    EXPECT_TRUE(answers_.finished.first().second);
    // Waited for separately, because the recorder and the pair receive the answer independently of
    // each other.
    ASSERT_TRUE(WaitFor([&] { return pair_->validity() == CKeyCertPair::Invalidated; }));
    EXPECT_EQ(QStringLiteral("certificate was revoked"), pair_->certValidity());
    EXPECT_EQ(card, pair_->certificate());
    // The pair lives on until TearDown, while the certificate goes at the end of this test. The
    // pointer has to be taken out first.
    pair_->setCertificate(nullptr);
}

TEST_F(OnlineLookupTest, AnswersWithoutSuccessAndFailures)
{
    // Has the opening armour line but no closing one.
    const std::string notPem = "-----BEGIN CERTIFICATE-----\nMAMCAQU=\n";
    struct Case {
        const char* name;
        std::string answer;  // empty: the path below
        std::string path;
        // The expected flag of the answer. It is no mirror of the error column: status "OK" in
        // capitals is no success, yet reports no error.
        bool successful;
        const char* error;  // empty: none
    } cases[] = {
        {"status OK", Answer("OK", {HolderPem()}), "", false, ""},
        {"ok without certificates", Answer("ok", {}), "", true, ""},
        {"two bodies", "<Qel><Answer><Body status=\"ok\"/><Body status=\"ok\"/></Answer></Qel>", "", false,
         "Server error|Bad xml received from server"},
        {"no closing armour", Answer("ok", {notPem}), "", false, "Server error|Received non-PEM cert"},
        {"404", "", "/status/404", false, "HTTP status code wasn't 200 OK"},
        {"a certificate that does not parse", Answer("ok", {Pem(QByteArray("\x30\x03\x02\x01\x05", 5))}), "", false,
         "ASN.1 decoding error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the error of the case before would satisfy the wait below.
        answers_.errors.clear();
        if (c.answer.empty())
            ServePath(c.path);
        else
            Serve("case.xml", c.answer);
        ASSERT_TRUE(Ask(false));
        EXPECT_EQ(c.successful, answers_.finished.last().second);
        // Holds for each case, also for status "OK", whose document does contain a certificate:
        // without success none is passed on.
        EXPECT_TRUE(answers_.finished.last().first.isEmpty());
        if (!*c.error) {
            // Nothing arrives after the answer.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_TRUE(answers_.errors.isEmpty()) << answers_.errors.join('\n').toStdString();
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return !answers_.errors.isEmpty(); }));
        // Looks for a part of the text, since some rows give description and message and others
        // just a piece of the whole.
        EXPECT_TRUE(answers_.errors.first().contains(QString::fromUtf8(c.error)))
            << answers_.errors.first().toStdString();
    }
    // The worker thread goes on: the next request is answered.
    Serve("after.xml", Answer("ok", {HolderPem()}));
    ASSERT_TRUE(Ask(false));
    EXPECT_TRUE(answers_.finished.last().second);
    ASSERT_EQ(1, answers_.finished.last().first.size());
    EXPECT_TRUE(answers_.finished.last().first.first().subjectLines.contains(QStringLiteral("CN=holder")))
        << answers_.finished.last().first.first().subjectLines.join('|').toStdString();
}

TEST_F(OnlineLookupTest, WithoutTheServicesAddressNothingIsAsked)
{
    // A missing setting and one with an empty value have to end the same way.
    for (const char* ini : {"", "[Manager]\nGetCert4CardUrl=\n"}) {
        SCOPED_TRACE(ini);
        answers_.errors.clear();
        WriteIni(ini);
        ASSERT_TRUE(Ask(true));
        // The worker ends the request with an answer even though it had nowhere to send it; a
        // caller that waits for one is not left hanging.
        EXPECT_FALSE(answers_.finished.last().second);
        EXPECT_TRUE(answers_.finished.last().first.isEmpty());
        ASSERT_TRUE(WaitFor([&] { return !answers_.errors.isEmpty(); }));
        // "GetCert4CardUrl setting not set", as the English translation shows it.
        EXPECT_EQ(QStringLiteral("The address for looking up certificates online is not set."),
                  answers_.errors.first());
    }
    // No keys to ask for.
    Serve("none.xml", Answer("ok", {}));
    answers_.errors.clear();
    // Emitted here because Ask always sends the fixture's key pair. The address is set by now, so
    // the empty list is what the error is about.
    emit pair_->GetCertForKeys(QList<CKeyPair*>{}, false);
    ASSERT_TRUE(WaitFor([&] { return !answers_.errors.isEmpty(); }));
    EXPECT_TRUE(answers_.errors.first().endsWith(QStringLiteral("|No public keys to send")))
        << answers_.errors.first().toStdString();
}

TEST_F(OnlineLookupTest, AKeyPairWithoutItsPublicValuesIsReported)
{
    Serve("unset.xml", Answer("ok", {HolderPem()}));
    // One key pair has no key object at all, the other has a modulus but no exponent. Both end in
    // the same error.
    CKeyPair withoutObject;
    CKeyPair withoutExponent;
    auto* key = new QelCertMgrc::RSAPublicKey;
    key->Modulus.SetValue(qelstd::QelArray<unsigned char>({0xC1, 0x05}));
    withoutExponent.setHandle(key);
    for (CKeyPair* keyPair : {&withoutObject, &withoutExponent}) {
        answers_.errors.clear();
        const int before = answers_.finished.size();
        // The complete key pair comes first, which shows that one incomplete entry makes the whole
        // request fail instead of being left out.
        emit pair_->GetCertForKeys(QList<CKeyPair*>{keyPair_.get(), keyPair}, false);
        // Waits for the answer and the error together, so their order does not matter.
        ASSERT_TRUE(WaitFor([&] { return answers_.finished.size() == before + 1 && !answers_.errors.isEmpty(); }));
        EXPECT_FALSE(answers_.finished.last().second);
        EXPECT_TRUE(answers_.errors.first().endsWith(QStringLiteral("|Attempted to get value of unset attribute")))
            << answers_.errors.first().toStdString();
    }
}

TEST_F(OnlineLookupTest, ALookupQueuedWhenTheCardsItemsAreDeletedAsksForTheKeysItStartedWith)
{
    Serve("queued.xml", Answer("ok", {HolderPem()}));
    {
        // The hold ends with this block, after the key pair is deleted. So the lookup is sure to
        // run when the key pair no longer exists.
        WorkerThreadHold hold(pair_->lookupWorker());
        ASSERT_TRUE(hold.entered());
        pair_->GetCertOnline();
        // The card is dropped: its key pair and the card object go before
        // the worker gets to the lookup.
        keyPair_.reset();
    }
    ASSERT_TRUE(WaitFor([&] { return answers_.finished.size() == 1; }));
    EXPECT_TRUE(answers_.finished.first().second);
    // A full answer shows that the request was built from values taken when the lookup was
    // started, not from the deleted key pair.
    EXPECT_EQ(1, answers_.finished.first().first.size());
    EXPECT_TRUE(answers_.errors.isEmpty()) << answers_.errors.join('\n').toStdString();
    // The pair, without its key pair, takes no certificate.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(nullptr, pair_->certificate());
    // The server's record of what it was sent: the digests reached it although their key pair was
    // gone.
    const QByteArray request = FileBytes(*folder_ / "queued.xml.request");
    EXPECT_TRUE(request.contains("<Digests algorithm=\"1.3.14.3.2.26\">")) << request.toStdString();
}

// A pair that goes takes its lookups along: one still queued does not ask
// the service, one under way stops (the silent service would hold it for
// the stall timer's 20 s), and neither reports a failure; the worker
// still ends each with its answer, which nobody takes.
TEST_F(OnlineLookupTest, APairDeletedBeforeItsAnswerCancelsItsLookup)
{
    Serve("orphan.xml", Answer("ok", {HolderPem()}));
    {
        WorkerThreadHold hold(pair_->lookupWorker());
        ASSERT_TRUE(hold.entered());
        pair_->GetCertOnline();
        // The worker outlives the pair, so answers_ still receives the answer of the cancelled
        // lookup.
        pair_.reset();
    }
    ASSERT_TRUE(WaitFor([&] { return answers_.finished.size() == 1; }));
    EXPECT_FALSE(answers_.finished.first().second);
    EXPECT_TRUE(answers_.finished.first().first.isEmpty());
    // No record of a request means the service was never contacted.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(*folder_ / "orphan.xml.request")));

    pair_ = std::make_unique<CKeyCertPair>();
    pair_->setKeyPair(keyPair_.get());
    // The new pair's worker has to be watched as well. The count goes on from the first half, so
    // the second answer makes it 2.
    answers_.watch(pair_->lookupWorker());
    ServePath("/silent");
    pair_->GetCertOnline();
    // Give the worker the time to send it (when it has not yet, the lookup
    // does not start at all, as above).
    QThread::msleep(500);
    pair_.reset();
    ASSERT_TRUE(WaitFor([&] { return answers_.finished.size() == 2; }));
    EXPECT_FALSE(answers_.finished.last().second);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The errors were not cleared in between, so this covers both the queued lookup and the one
    // under way.
    EXPECT_TRUE(answers_.errors.isEmpty()) << answers_.errors.join('\n').toStdString();
}

} // namespace
