// The certificate items over softhsm2 tokens: their texts against what
// openssl prints, the export to a file (which never damages an existing
// target), the lazy container information, and the user's trusted stores.
#include "QmlShell.h"
#include "SoftHsmFacade.h"

#include "model/CAuthCert.h"
#include "model/CPersonalCert.h"
#include "model/CertificateItemBuilders.h"
#include "workers/CertificateDisplayData.h"
#include "workers/CertificateViewer.h"
#include "workers/PKCS11Interface.h"
#include "workers/WorkerThread.h"

#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using TestSupport::OpenSsl;
using TestSupport::TempDir;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What `openssl x509 <args>` prints for a certificate file (exit status
// checked).
std::string X509Print(const TempDir& dir, const std::string& file, const std::vector<std::string>& args,
                      const std::string& inform = "DER")
{
    std::vector<std::string> all = {"x509", "-inform", inform, "-in", file, "-noout", "-out", "print.txt"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_TRUE(OpenSsl(dir, all));
    std::string text = ReadText(dir / "print.txt");
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A file of openssl's settings for a leaf with qcStatements (the ETSI
// compliance statement), a CA and a plain leaf.
void WriteExtensions(const TempDir& dir)
{
    std::ofstream(dir / "ext.cnf") << "[qc]\nbasicConstraints=CA:FALSE\n"
                                      "1.3.6.1.5.5.7.1.3=DER:30:0a:30:08:06:06:04:00:8e:46:01:01\n"
                                      "[ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n"
                                      "[plain]\nbasicConstraints=CA:FALSE\n";
}

class CertificateItemsTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        label_ = "items" + std::to_string(++counter_);
        SoftHsm::InitToken(label_);
        WriteExtensions(files_);
        // A root, and a holder certificate it issued with a Qel identifier
        // and qcStatements.
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "root.key"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-new", "-key", "root.key", "-subj", "/C=CZ/O=Test Authority/CN=Test Root",
                                     "-days", "30", "-extensions", "ca", "-config", "ext.cnf", "-out", "root.pem"}));
        ASSERT_TRUE(OpenSsl(files_, {"x509", "-in", "root.pem", "-outform", "DER", "-out", "root.der"}));
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "holder.key"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-new", "-key", "holder.key", "-subj",
                                     "/C=CZ/O=Holder Company/serialNumber=Qel - 4711/CN=Test Holder", "-out", "holder.csr"}));
        ASSERT_TRUE(OpenSsl(files_, {"x509", "-req", "-in", "holder.csr", "-CA", "root.pem", "-CAkey", "root.key",
                                     "-set_serial", "0x012C", "-days", "20", "-extfile", "ext.cnf", "-extensions", "qc",
                                     "-outform", "DER", "-out", "holder.der"}));
        Tool("--write-object " + files_ / "holder.der" + " --type cert --id 0a01 --label holder");
        Tool("--write-object " + files_ / "root.der" + " --type cert --id 0a02 --label root");

        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        facade_->loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
        ASSERT_TRUE(SelectSoftHsmToken(*facade_, label_));
        for (QelCertMgrc::Object* object : facade_->getCard()->FindObjects(1u << CKO_CERTIFICATE)) {
            auto* certificate = dynamic_cast<QelCertMgrc::X509Certificate*>(object);
            const auto& id = certificate->Id.GetValue();
            (id.size() == 2 && id[1] == 1 ? holder_ : root_).reset(certificate);
        }
        ASSERT_TRUE(holder_ && root_);
    }
    void TearDown() override
    {
        holder_.reset();
        root_.reset();
        facade_.reset();
        QmlShellFixture::TearDown();
    }

    std::string Tool(const std::string& arguments)
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label " +
                            label_ + " --login --pin " + SoftHsm::kPin + " " + arguments + " 2>&1");
    }

    std::unique_ptr<CPersonalCert> Holder()
    {
        CertificateDisplayData record;
        record.facade = facade_.get();
        return std::unique_ptr<CPersonalCert>(createPersonalCert(record, *holder_));
    }

    // Queues an operation on the worker thread that ends only once
    // `release` is released; `done` is set then.
    static void HoldWorker(QSemaphore& release, std::atomic<bool>& done)
    {
        auto* context = new QObject;
        context->moveToThread(workerThread());
        QMetaObject::invokeMethod(context, [&release, &done, context] {
            release.acquire();
            done = true;
            context->deleteLater();
        }, Qt::QueuedConnection);
    }

    static int counter_;
    std::string label_;
    TempDir files_;
    std::unique_ptr<PKCS11Interface> facade_;
    std::unique_ptr<QelCertMgrc::X509Certificate> holder_;
    std::unique_ptr<QelCertMgrc::X509Certificate> root_;
};

int CertificateItemsTest::counter_ = 0;

QDateTime OpenSslDate(const std::string& printed, const std::string& key)
{
    const QString text = QString::fromStdString(printed.substr(key.size() + 1)).simplified();
    return QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'")).toUTC();
}

TEST_F(CertificateItemsTest, PersonalAndAuthorityTextsAreWhatOpenSslPrints)
{
    std::unique_ptr<CPersonalCert> holder = Holder();
    // RFC 2253 prints the most specific attribute first.
    QStringList expected = QString::fromStdString(X509Print(files_, "holder.der", {"-subject", "-nameopt", "RFC2253"}))
                               .mid(QStringLiteral("subject=").size())
                               .split(QLatin1Char(','));
    std::reverse(expected.begin(), expected.end());
    expected.removeAll(QStringLiteral("serialNumber=Qel - 4711"));
    EXPECT_EQ(expected.join(QLatin1Char('\n')), holder->subject());
    EXPECT_EQ(QStringLiteral("4711"), holder->qelId());
    EXPECT_EQ(QStringLiteral("QC Test Holder"), holder->objectTitle());
    EXPECT_EQ(QStringLiteral("QC"), holder->getCertTypeAcronym());
    EXPECT_EQ(QStringLiteral("personalCert"), holder->objectType());
    EXPECT_EQ(QByteArray::fromHex("0a01"), holder->identifier());
    EXPECT_EQ(QStringLiteral("RSA (2048 bits)"), holder->keyType());

    const std::string serial = X509Print(files_, "holder.der", {"-serial"});
    EXPECT_EQ(QStringLiteral("%1 (hex)\n300 (dec)").arg(QString::fromStdString(serial.substr(7))), holder->serialNo());
    const std::string dates = X509Print(files_, "holder.der", {"-dates"});
    const size_t split = dates.find('\n');
    EXPECT_EQ(OpenSslDate(dates.substr(0, split), "notBefore"), holder->validFrom().toUTC());
    EXPECT_EQ(OpenSslDate(dates.substr(split + 1), "notAfter"), holder->validTo().toUTC());

    CertificateDisplayData record;
    record.facade = facade_.get();
    std::unique_ptr<CAuthCert> root(createAuthCert(record, *root_));
    QStringList rootLines = QString::fromStdString(X509Print(files_, "root.der", {"-subject", "-nameopt", "RFC2253"}))
                                .mid(QStringLiteral("subject=").size())
                                .split(QLatin1Char(','));
    std::reverse(rootLines.begin(), rootLines.end());
    EXPECT_EQ(rootLines.join(QLatin1Char('\n')), root->subject());
    EXPECT_EQ(QStringLiteral("Test Root"), root->objectTitle());
    EXPECT_EQ(QStringLiteral("authCert"), root->objectType());
    EXPECT_EQ(QStringLiteral("SC"), root->getCertTypeAcronym());
    EXPECT_EQ(QByteArray::fromStdString(ReadText(files_ / "root.der")), root->der());
    EXPECT_FALSE(root->isDeletable());

    // The lookup's certificates: no card object, no key identifier.
    CertificateDisplayData bytes;
    std::unique_ptr<CPersonalCert> fromDer(
        createPersonalCertFromDer(bytes, QByteArray::fromStdString(ReadText(files_ / "holder.der"))));
    EXPECT_EQ(nullptr, fromDer->handle());
    EXPECT_TRUE(fromDer->identifier().isEmpty());
    EXPECT_EQ(holder->subject(), fromDer->subject());
    EXPECT_THROW(createPersonalCertFromDer(bytes, QByteArray("not a certificate")), std::exception);
}

TEST_F(CertificateItemsTest, ExportWritesDerAndPemOrRefusesTheSuffix)
{
    std::unique_ptr<CPersonalCert> holder = Holder();
    const std::string source = X509Print(files_, "holder.der", {"-fingerprint", "-sha256"});
    struct Case {
        const char* name;
        const char* defaultExtension;
        const char* written;  // empty: nothing may be written
        const char* inform;
    } cases[] = {
        {"plain", ".der", "plain.der", "DER"},
        {"armoured", ".pem", "armoured.pem", "PEM"},
        {"given.der", ".pem", "given.der", "DER"},
        {"upper.PEM", ".pem", "", nullptr},
        {"text.txt", ".der", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holder->exportCert(QUrl::fromLocalFile(QString::fromStdString(files_ / c.name)),
                           QString::fromLatin1(c.defaultExtension));
        if (*c.written) {
            EXPECT_EQ(source, X509Print(files_, c.written, {"-fingerprint", "-sha256"}, c.inform));
            EXPECT_EQ(1, WindowsWith("windowTitle", QStringLiteral("Certificate export")).size());
        } else {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(files_ / c.name)));
            EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("File type is not supported.")).size());
        }
        for (QWindow* window : QGuiApplication::topLevelWindows())
            delete window;
    }
}

TEST_F(CertificateItemsTest, FailedExportLeavesTheTargetAsItWas)
{
    const std::string target = files_ / "kept.der";
    const std::string old = std::string("old contents\0\x01\x02", 15);
    std::ofstream(target, std::ios::binary) << old;
    // An item whose card object has no value: the read fails before the
    // target is opened.
    CertificateDisplayData bytes;
    std::unique_ptr<CPersonalCert> detached(
        createPersonalCertFromDer(bytes, QByteArray::fromStdString(ReadText(files_ / "holder.der"))));
    detached->exportCert(QUrl::fromLocalFile(QString::fromStdString(target)), QStringLiteral(".der"));
    EXPECT_EQ(old, ReadText(target));
    EXPECT_EQ(1, WindowsWith("windowTitle", QStringLiteral("Error")).size());
}

// An address that is no file of the file system is refused: nothing is
// written, also not a name made up in the current folder.
TEST_F(CertificateItemsTest, ExportToAnAddressThatIsNoFileIsRefused)
{
    std::unique_ptr<CPersonalCert> holder = Holder();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(files_.Path())));
    const QStringList listed = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const char* address : {"https://example.invalid/cert", "qrc:/cert", "cert.der", ""}) {
        SCOPED_TRACE(address);
        holder->exportCert(QUrl(QString::fromLatin1(address)), QStringLiteral(".der"));
        EXPECT_EQ(0, WindowsWith("windowTitle", QStringLiteral("Certificate export")).size());
        EXPECT_EQ(1, WindowsWith("windowTitle", QStringLiteral("Error")).size());
        for (QWindow* window : QGuiApplication::topLevelWindows())
            delete window;
    }
    EXPECT_EQ(listed, QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QDir::setCurrent(before);
}

// Whatever was thrown, the report shows a box and lets nothing through.
TEST_F(CertificateItemsTest, ReportOfAnyExceptionShowsTheErrorBox)
{
    EXPECT_NO_THROW({
        try {
            throw 42;
        } catch (...) {
            CCertificate::reportCurrentException("test");
        }
    });
    EXPECT_EQ(1, WindowsWith("windowTitle", QStringLiteral("Error")).size());
    for (QWindow* window : QGuiApplication::topLevelWindows())
        delete window;
}

TEST_F(CertificateItemsTest, ContainerInformationIsAskedOnceAndFailureSticks)
{
    std::unique_ptr<CPersonalCert> holder = Holder();
    QSignalSpy asked(holder.get(), &CPKIObject::GetContainerInfo);
    QSignalSpy finished(holder.get(), qOverload<>(&CPKIObject::getContainerInfoFinished));
    const QString unavailable = QStringLiteral("<i>information is not available</i>");
    EXPECT_EQ(unavailable, holder->containerName());
    EXPECT_EQ(unavailable, holder->containerCreationTime());
    EXPECT_EQ(1, asked.count());
    // softhsm2 has no key containers.
    ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(CPKIObject::Failed, holder->containerInfoState());
    EXPECT_EQ(unavailable, holder->containerName());
    EXPECT_EQ(1, asked.count());
}

// The certificate gone from the token under the item: the item's calls
// that reach the card read it on the worker thread, behind the operation
// under way there (the GUI thread reads nothing of the card and gets no
// exception), and the failure of the store's registration is told in the
// error box.
TEST_F(CertificateItemsTest, CardReadsOfTheItemsRunOnTheWorkerAndTheirFailuresAreTold)
{
    std::unique_ptr<CPersonalCert> holder = Holder();
    Tool("--delete-object --type cert --id 0a01");
    QSemaphore release;
    std::atomic<bool> operationDone{false};
    HoldWorker(release, operationDone);
    EXPECT_NO_THROW(holder->importCertToWindows());
    EXPECT_NO_THROW(holder->isWinLogonDefault());
    EXPECT_NO_THROW(holder->setForWinLogon());
    EXPECT_EQ(0, WindowsWith("windowTitle", QStringLiteral("Error")).size());
    release.release();
    ASSERT_TRUE(WaitFor([&] { return operationDone.load(); }));
    ASSERT_TRUE(WaitFor([&] { return WindowsWith("windowTitle", QStringLiteral("Error")).size() >= 1; }));
    bool cardFailure = false;
    for (QQuickWindow* box : WindowsWith("windowTitle", QStringLiteral("Error")))
        cardFailure = cardFailure || box->property("messageText").toString().contains(QStringLiteral("Error number"));
    EXPECT_TRUE(cardFailure);
    EXPECT_EQ(0, WindowsWith("windowTitle", QStringLiteral("Certificate registration")).size());
}

TEST_F(CertificateItemsTest, LogonMarkIsReadWithoutWaitingForTheWorker)
{
    std::unique_ptr<CPersonalCert> holder = Holder();
    // An operation queued on the worker thread that ends only when this
    // test lets it.
    QSemaphore release;
    std::atomic<bool> operationDone{false};
    HoldWorker(release, operationDone);
    // The mark as known so far, at once; the card is asked behind the
    // operation (softhsm2 has no Windows-logon mark).
    EXPECT_FALSE(holder->isWinLogonDefault());
    EXPECT_FALSE(operationDone);
    QSignalSpy set(holder.get(), &CPersonalCert::defaultWinLogonSet);
    holder->setForWinLogon();
    EXPECT_EQ(0, WindowsWith("windowTitle", QStringLiteral("Error")).size());
    release.release();
    ASSERT_TRUE(WaitFor([&] { return operationDone.load(); }));
    // No mark on this card: the message that says so ("Card doesn't support
    // Windows logon.", in English), once the worker has answered.
    ASSERT_TRUE(WaitFor([&] { return WindowsWith("windowTitle", QStringLiteral("Error")).size() == 1; }));
    EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("This card cannot be used to logon to Windows.")).size());
    EXPECT_EQ(0, set.count());
    EXPECT_FALSE(holder->isWinLogonDefault());
}

class TrustStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        WriteExtensions(files_);
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "root.key"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-new", "-key", "root.key", "-subj", "/CN=Trust Root", "-days",
                                     "3", "-extensions", "ca", "-config", "ext.cnf", "-outform", "DER", "-out", "root.der"}));
        ASSERT_TRUE(OpenSsl(files_, {"x509", "-inform", "DER", "-in", "root.der", "-out", "root.pem"}));
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "sub.key"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-new", "-key", "sub.key", "-subj", "/CN=Trust Sub", "-out", "sub.csr"}));
        ASSERT_TRUE(OpenSsl(files_, {"x509", "-req", "-in", "sub.csr", "-CA", "root.pem", "-CAkey", "root.key",
                                     "-set_serial", "7", "-days", "3", "-extfile", "ext.cnf", "-extensions", "ca",
                                     "-outform", "DER", "-out", "sub.der"}));
    }
    void TearDown() override
    {
        if (previous_.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", previous_.c_str(), 1);
    }
    // The store's file of a certificate, named by its SHA-1 fingerprint.
    std::string StoreFile(const std::string& store, const std::string& file)
    {
        std::string sha1 = X509Print(files_, file, {"-fingerprint", "-sha1"});
        sha1 = sha1.substr(sha1.find('=') + 1);
        sha1.erase(std::remove(sha1.begin(), sha1.end(), ':'), sha1.end());
        return home_ / ("data/qel-certstores/" + store + "/" + sha1 + ".cer");
    }
    int Add(const std::string& file)
    {
        const std::string der = ReadText(files_ / file);
        return AddCertificateToTrusted(der.data(), static_cast<int>(der.size()));
    }
    static size_t FileCount(const std::string& folder)
    {
        return static_cast<size_t>(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size());
    }

    std::string previous_;
    TempDir home_;
    TempDir files_;
};

TEST_F(TrustStoreTest, RootAndIntermediateLandInTheirStoresOfAFreshUser)
{
    EXPECT_EQ(0, Add("root.der"));
    EXPECT_EQ(ReadText(files_ / "root.der"), ReadText(StoreFile("Root", "root.der")));
    EXPECT_EQ(0, Add("root.der"));
    EXPECT_EQ(1u, FileCount(home_ / "data/qel-certstores/Root"));

    EXPECT_EQ(0, Add("sub.der"));
    EXPECT_EQ(ReadText(files_ / "sub.der"), ReadText(StoreFile("CA", "sub.der")));
    EXPECT_EQ(1u, FileCount(home_ / "data/qel-certstores/CA"));
    EXPECT_EQ(1u, FileCount(home_ / "data/qel-certstores/Root"));
}

TEST_F(TrustStoreTest, WhatIsNoCertificateFailsWithTwo)
{
    const char junk[] = "\x30\x03\x02\x01\x05";
    EXPECT_EQ(2, AddCertificateToTrusted(junk, 5));
    EXPECT_EQ(2, AddCertificateToTrusted(nullptr, 0));
    const std::string der = ReadText(files_ / "root.der");
    EXPECT_EQ(2, AddCertificateToTrusted(der.data(), static_cast<int>(der.size()) - 1));
    EXPECT_EQ(1, ShowCertificateDetail(junk, 5));
}

TEST_F(TrustStoreTest, DetailIsSupportedOnlyWithTheViewer)
{
    bool supported = false;
    ::setenv("QEL_CERTIFICATE_VIEWER", (home_ / "no-viewer").c_str(), 1);
    EXPECT_EQ(0, IsCertificateDetailSupported(&supported));
    EXPECT_FALSE(supported);
    const std::string der = ReadText(files_ / "root.der");
    EXPECT_EQ(1, ShowCertificateDetail(der.data(), static_cast<int>(der.size())));
    ::unsetenv("QEL_CERTIFICATE_VIEWER");
    EXPECT_EQ(0, IsCertificateDetailSupported(&supported));
    EXPECT_TRUE(supported);
}

} // namespace
