// The model's file imports onto a softhsm2 token, through its worker and
// the password and PIN windows, checked with pkcs11-tool: PKCS#12 files
// (default and legacy encryption), PEM RSA keys, personal certificates,
// the authority's signed certificate files (QELCMF, QELSIG1 of either
// signer) and data files, with the refusals on the way.
#include "PinWindows.h"
#include "SoftHsmFacade.h"

#include "model/CAuthCert.h"
#include "model/CContainer.h"
#include "model/CDataFile.h"
#include "model/CKeyPair.h"
#include "model/CModel.h"
#include "model/CPersonalCert.h"
#include "model/CardDataLoader.h"
#include "workers/CardMgrQelPKIParser.h"
#include "workers/KeyFileReader.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"

#include "cardmanager/BusyIndicator.h"
#include "common/KeyDerivationWork.h"
#include "common/QelException.h"
#include "testsupport/CostlyKeyFiles.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/Pkcs12Crafting.h"
#include "testsupport/SoftHsm.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QUrl>

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace {

using TestSupport::OpenSsl;
using TestSupport::TempDir;

// The same PIN goes both ways: the helpers type it into the PIN windows, and Tool hands
// SoftHsm::kPin to pkcs11-tool on its command line.
const QString kPin = QString::fromLatin1(SoftHsm::kPin);

// Runs the model's import calls against a token made for each test. The calls are made on the GUI
// thread and their outcome arrives later, as a password, PIN or message window or as a longer list
// in the model. The tests therefore wait for an outcome with Shown, ContainersReach or
// WaitAnsweringPin before they check anything, and then compare the token itself through List and
// Tool.
class FileImportTest : public QmlShellFixture {
protected:
    // A failed ASSERT in here leaves the later members null and skips the test's body, but
    // TearDown still runs, which is why it checks model_.
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        // The label differs for each test in the process (import1, import2 and so on), so the
        // reader choice and pkcs11-tool's --token-label both find this test's token among those
        // made earlier.
        label_ = "import" + std::to_string(++counter_);
        SoftHsm::InitToken(label_);
        // The authority that issues the holders' certificates, and two
        // signer keys of the authority's certificate files.
        ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-subj",
                                     "/CN=Import Test CA", "-days", "5", "-addext",
                                     "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign,cRLSign",
                                     "-outform", "DER", "-out", "ca.der"}));
        // IssueHolder names this file in -extfile, so it has to exist before the first holder is
        // issued. The usage covers both signing and key encipherment.
        ProgramDataFixture::WriteFile(files_ / "holder.ext",
                                      "basicConstraints=CA:FALSE\nsubjectKeyIdentifier=hash\n"
                                      "authorityKeyIdentifier=keyid\nkeyUsage=digitalSignature,keyEncipherment\n");
        // PublicKeyBase64 also leaves the private half in cmfsigner.pem, with which the
        // certificate test signs its package. The ini gets the public half alone.
        std::string ini = "[Minidriver]\nQelCmfVerificationKey=" + PublicKeyBase64("cmfsigner") + "\n[Pkcs11]\n";
        for (const char* signer : {"QelSig1Qox", "QelSig1Qel2019"}) {
            // The list is empty only on the first pass, so the first signer's identifier is forty
            // times 'A' and the second's forty times 'B'. It is pushed before the ini line reads
            // it back, and signerIds_[1] later names the second signer in an OXB file.
            signerIds_.push_back(std::string(40, signerIds_.empty() ? 'A' : 'B'));
            ini += std::string(signer) + "KeyId=" + signerIds_.back() + "\n" + signer + "Key=" +
                   PublicKeyBase64(signer) + "\n";
        }
        // Written before the facade and the model are made, so the test's keys are in place
        // however early the configuration is read.
        WriteIni(ini);

        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        facade_->loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
        // The token was initialised before the module was loaded; one made afterwards would be
        // seen only once the module is loaded again.
        ASSERT_TRUE(SelectSoftHsmToken(*facade_, label_));
        model_ = std::make_unique<CModel>();
        model_->setEngine(engine_);
        // The model gets a plain pointer while the fixture keeps the ownership, so the facade has
        // to outlive the model.
        model_->setPkcsInterface(facade_.get());
        // The authority's certificate on the card, then the card in the model.
        const TestSupport::Bytes der = TestSupport::ReadFileBytes(files_ / "ca.der");
        const CardMgrQelPKIParser::Certificate ca(qelstd::QelArray<unsigned char>(der.data(), der.size()));
        // Work on the card belongs on the model's worker. RunAnswering runs the function there
        // while this thread stays free to show and answer the PIN window; calling the worker
        // directly from here would leave nobody to answer it.
        PKCSWorker* worker = model_->worker();
        ASSERT_TRUE(RunAnswering(worker, [&] { worker->importCert(ca, PKCSWorker::AuthorityCert); }, {kPin}));
        // The import has returned by now, but the model's list may follow only when this thread
        // has handled its events, hence a wait and not a plain check.
        ASSERT_TRUE(WaitFor([this] { return model_->authCerts().size() == 1; }));
        const Listing authority = List();
        ASSERT_EQ(1u, authority.kinds.size()) << authority.text;
        // caId_ is still empty during the List call above, so the authority's certificate is in
        // that listing. As the sole object there, its identifier is the first key of the map. From
        // here on List leaves it out, and the tests count only what they import.
        caId_ = authority.kinds.begin()->first;
        PKCS11Interface* facade = facade_.get();
        CModel* model = model_.get();
        // Three outcomes can be told apart: empty when the load came to its end, "library
        // exception" when it threw, and "not run" when the function never got that far.
        std::string error = "not run";
        ASSERT_TRUE(RunAnswering(worker, [&] {
            try {
                loadCardIntoModel(facade, model);
                error.clear();
            } catch (const qelstd::QelException& e) {
                // The exception is caught inside the function because it runs from the worker's
                // event handling, and Qt does not support exceptions passing through its event
                // loop.
                error = "library exception";
            }
        }));
        ASSERT_EQ("", error);
        ASSERT_TRUE(WaitFor([model] { return model->cardPresent(); }));
        // Still one after the load: reading the card replaces the entry that the import had added
        // and does not list the authority twice.
        ASSERT_EQ(1, model_->authCerts().size());
    }
    // The order matters: the worker comes to rest, then the model goes, then the objects left for
    // deferred deletion, and last the facade they may still point to.
    void TearDown() override
    {
        // An empty call queued to the worker returns only when the events posted to it earlier
        // have been handled, so no import is still using the model or the facade when they are
        // destroyed.
        if (model_)
            QMetaObject::invokeMethod(model_->worker(), [] {}, Qt::BlockingQueuedConnection);
        model_.reset();
        // No event loop runs between tests, so deleteLater would stay pending; a null receiver
        // delivers the deferred deletions of this thread's objects now, while the facade still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        facade_.reset();
        QmlShellFixture::TearDown();
    }

    // A new key of `name` (name.pem); its public key as one base64 line.
    std::string PublicKeyBase64(const std::string& name)
    {
        // EXPECT and not ASSERT, as googletest's ASSERT macros return without a value and so do
        // not compile in a function that returns a string.
        EXPECT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", name + ".pem"));
        EXPECT_TRUE(OpenSsl(files_, {"pkey", "-in", name + ".pem", "-pubout", "-outform", "DER", "-out",
                                     name + ".pub"}));
        const TestSupport::Bytes der = TestSupport::ReadFileBytes(files_ / (name + ".pub"));
        // toBase64 puts in no line breaks, which an ini value could not hold. For a 2048-bit RSA
        // key the DER has 294 bytes, giving 294 / 3 * 4 = 392 characters.
        return QByteArray(reinterpret_cast<const char*>(der.data()), static_cast<int>(der.size()))
            .toBase64()
            .toStdString();
    }

    // A holder's key (name.pem) and certificate (name.crt, PEM) issued by
    // the test authority, or by one of its own when `issuer` is given.
    void IssueHolder(const std::string& name, const std::string& issuer = "ca")
    {
        // The PEM key stays in the directory because the tests pack it into PKCS#12 files together
        // with the certificate.
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", name + ".pem"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-new", "-key", name + ".pem", "-subj", "/CN=" + name, "-out",
                                     name + ".csr"}));
        // The issuer must already have left issuer.der and issuer.key in the directory: SetUp does
        // so for "ca", and a test that names another issuer makes both first. With -CAcreateserial
        // the serial file is made when missing and counted up afterwards, so holders of one issuer
        // get different serial numbers.
        ASSERT_TRUE(OpenSsl(files_, {"x509", "-req", "-in", name + ".csr", "-CA", issuer + ".der", "-CAform", "DER",
                                     "-CAkey", issuer + ".key", "-CAcreateserial", "-days", "3", "-extfile",
                                     "holder.ext", "-out", name + ".crt"}));
    }

    // Only puts the name together; the file need not exist, which the case of the missing file
    // relies on.
    QUrl Url(const std::string& file) { return QUrl::fromLocalFile(QString::fromStdString(files_ / file)); }

    // pkcs11-tool is a process of its own with its own login, so it reports what was really stored
    // on the token and not what the model or the facade remembers. The arguments go to the shell
    // unquoted and are split at spaces.
    std::string Tool(const std::string& arguments)
    {
        // Error output is joined to the text so that it shows in a failed check. The echo after
        // the semicolon runs whatever happened before, so the text ends in rc=0 on success and in
        // another number otherwise.
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label " +
                            label_ + " --login --pin " + SoftHsm::kPin + " " + arguments + " 2>&1; echo rc=$?");
    }

    // The token's objects as pkcs11-tool lists them: identifier → kinds
    // ("cert", "pubkey", "privkey"), and each private key's usage line;
    // without the test authority's certificate once it is known.
    struct Listing {
        // A multiset, so that an object stored twice under one identifier shows as two entries,
        // for example two times "cert", where a set would hide it.
        std::map<std::string, std::multiset<std::string>> kinds;
        // Filled for private keys alone; "none" is what the tool prints for a key without usage
        // flags.
        std::map<std::string, std::string> privateKeyUsage;
        std::string text;
    };
    // Walks through the tool's text line by line and carries the kind and the identifier along: an
    // object's heading sets the kind, its ID line files that kind under the identifier, and a
    // Usage line belongs to the identifier read last. This relies on the tool printing ID before
    // Usage.
    Listing List()
    {
        Listing listing;
        listing.text = Tool("--list-objects");
        EXPECT_NE(std::string::npos, listing.text.find("rc=0")) << listing.text;
        // A matching line fills exactly one of the three groups: heading, identifier or usage.
        // Other lines, such as labels, match nothing and are passed over. The expression is static
        // so that it is compiled once.
        static const std::regex line("(Certificate Object|Public Key Object|Private Key Object|Data object)|"
                                     "^\\s+ID:\\s+([0-9a-f]+)|^\\s+Usage:\\s+(.*)$");
        std::string kind;
        std::string id;
        std::istringstream in(listing.text);
        for (std::string text; std::getline(in, text);) {
            std::smatch match;
            if (!std::regex_search(text, match, line))
                continue;
            if (match[1].matched) {
                const std::string object = match[1].str();
                // The first two letters are enough: 'C' is the certificate, "Pu" the public key
                // and "Pr" the private key. "Data object" has 'a' in second place and gives an
                // empty kind, so an ID line below it is not filed under the kind before it.
                kind = object[0] == 'C' ? "cert" : object[1] == 'u' ? "pubkey" : object[1] == 'r' ? "privkey" : "";
            } else if (match[2].matched && !kind.empty()) {
                id = match[2].str();
                listing.kinds[id].insert(kind);
            } else if (match[3].matched && kind == "privkey") {
                listing.privateKeyUsage[id] = match[3].str();
            }
        }
        // Only the map loses the authority; the text keeps the full output for failure messages.
        if (!caId_.empty())
            listing.kinds.erase(caId_);
        return listing;
    }

    // The message window that shows `text` (in part) appears; every message
    // window goes again.
    bool Shown(const QString& text)
    {
        // Windows are recognised by their messageText property, whatever their type. The busy
        // indicator is not left out here, so the text asked for has to be one that it does not
        // show.
        const bool shown = WaitFor([&text] {
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (window->isVisible() && window->property("messageText").toString().contains(text))
                    return true;
            return false;
        });
        // Closed even when the text never came, so a message left over from one step cannot pass
        // for the answer to the next.
        CloseMessages();
        return shown;
    }
    static void CloseMessages()
    {
        // The busy indicator's window has a text too: it stays.
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->property("messageText").isValid() && window != BusyIndicator::instance()->window())
                window->deleteLater();
        // deleteLater alone would wait for the event loop; delivering the deletions here means the
        // windows are gone when this returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Whether a message window shows now.
    static QStringList Messages()
    {
        // Neither waits nor closes anything, unlike Shown, so it suits checks that no message has
        // come and the text of failed checks.
        QStringList shown;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible() && window->property("messageText").isValid() &&
                window != BusyIndicator::instance()->window())
                shown.append(window->property("messageText").toString());
        return shown;
    }

    // A password window that shows and is not among `known`.
    static QQuickWindow* PasswordWindow(const std::set<QQuickWindow*>& known = {})
    {
        // Stays null when no such window comes before WaitFor gives up; callers have to check it.
        QQuickWindow* found = nullptr;
        WaitFor([&found, &known] {
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                auto* quick = qobject_cast<QQuickWindow*>(window);
                // The password window is told from the others by its givenPassword signal. With
                // several open, the caller passes those it has already found so that the new one
                // is returned.
                if (quick && quick->isVisible() && quick->metaObject()->indexOfSignal("givenPassword(QString)") >= 0 &&
                    !known.count(quick)) {
                    found = quick;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Types the password and presses "Ok"; false without the window.
    static bool AnswerPassword(const QString& password, QQuickWindow* window = PasswordWindow())
    {
        if (!window)
            return false;
        // The password is set before accept is called, as accept passes on what the window holds
        // at that moment. Both run directly on this thread, so the model has had its answer when
        // this returns.
        window->setProperty("password", password);
        QMetaObject::invokeMethod(window, "accept");
        return true;
    }

    // A PKCS#12 file `name`.pfx (password "pw") whose MAC asks for
    // `iterations`, set after it was made (its MAC then fails, once derived).
    void WritePfxWithMacIterations(const std::string& name, long iterations)
    {
        // A failed ASSERT ends only this helper and not the test, so the caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-subj",
                                     "/CN=Slow Holder", "-days", "5", "-out", name + ".crt"}));
        ASSERT_TRUE(OpenSsl(files_, {"pkcs12", "-export", "-inkey", name + ".key", "-in", name + ".crt", "-passout",
                                     "pass:pw", "-out", name + ".pfx"}));
        const TestSupport::Bytes made = TestSupport::ReadFileBytes(files_ / (name + ".pfx"));
        // d2i_PKCS12 moves the pointer it is given past what it has read, so it works on a copy of
        // the buffer's address.
        const unsigned char* in = made.data();
        std::unique_ptr<PKCS12, decltype(&PKCS12_free)> pfx(d2i_PKCS12(nullptr, &in, static_cast<long>(made.size())),
                                                            PKCS12_free);
        ASSERT_TRUE(pfx);
        // The count is borrowed from inside the parsed file and must not be freed. Setting it in
        // place changes what is encoded below, while the stored MAC value stays that of the old
        // count; that is why it cannot verify.
        const ASN1_INTEGER* count = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, pfx.get());
        ASSERT_TRUE(count);
        ASSERT_EQ(1, ASN1_INTEGER_set_int64(const_cast<ASN1_INTEGER*>(count), iterations));
        // Given a null pointer, i2d_PKCS12 allocates the buffer itself, and it has to be released
        // with OPENSSL_free.
        unsigned char* der = nullptr;
        const int length = i2d_PKCS12(pfx.get(), &der);
        ASSERT_GT(length, 0);
        ProgramDataFixture::WriteFile(files_ / (name + ".pfx"), std::string(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
    }

    // Waits until the model holds `count` containers, answering PIN windows.
    bool ContainersReach(int count)
    {
        // The count is the total in the model, not the number added, and has to be met exactly:
        // with three containers a wait for two does not succeed.
        CModel* model = model_.get();
        return WaitAnsweringPin([model, count] { return model->containers().size() == count; }, kPin);
    }

    // Static because googletest makes a new fixture object for each test; a plain member would
    // start again at zero and repeat the label.
    static int counter_;
    std::string label_;
    std::vector<std::string> signerIds_;
    std::string caId_;
    // Declared before the facade and the model, so the directory is removed after both are gone.
    TempDir files_;
    // Stands before model_, as members are destroyed in reverse order: even without TearDown the
    // model would go before the facade it points to.
    std::unique_ptr<PKCS11Interface> facade_;
    std::unique_ptr<CModel> model_;
};

int FileImportTest::counter_ = 0;

// Default and legacy encryption: key and certificate of one identifier,
// one container; the same file again is already stored; a wrong password
// is told apart.
TEST_F(FileImportTest, PfxFilesGiveOneKeyAndCertificatePerContainer)
{
    // The names' first letter selects the variant: 'l' gives the suffix .p12 and the -legacy
    // option, the other .pfx and openssl's defaults, so both suffixes are covered too.
    for (const char* holder : {"pfx-holder", "legacy-holder"}) {
        IssueHolder(holder);
        std::vector<std::string> args = {"pkcs12", "-export", "-inkey", std::string(holder) + ".pem", "-in",
                                         std::string(holder) + ".crt", "-passout", "pass:pfx secret", "-out",
                                         std::string(holder) + (holder[0] == 'l' ? ".p12" : ".pfx")};
        if (holder[0] == 'l')
            args.push_back("-legacy");
        ASSERT_TRUE(OpenSsl(files_, args));
    }
    // The wrong password comes first, while the card holds no key: the empty list then shows that
    // nothing was stored, and the count below can start at zero.
    model_->importKeyPair(Url("pfx-holder.pfx"));
    ASSERT_TRUE(AnswerPassword(QStringLiteral("not the secret")));
    EXPECT_TRUE(Shown(QStringLiteral("Incorrect password.")));
    EXPECT_TRUE(model_->containers().isEmpty());

    int expected = 0;
    for (const char* file : {"pfx-holder.pfx", "legacy-holder.p12"}) {
        SCOPED_TRACE(file);
        model_->importKeyPair(Url(file));
        ASSERT_TRUE(AnswerPassword(QStringLiteral("pfx secret")));
        ASSERT_TRUE(ContainersReach(++expected)) << Messages().join(QLatin1Char('|')).toStdString();
        // New containers are added at the end, so the last one is from the file just imported.
        // Within it the certificate comes before the key pair.
        auto* container = static_cast<CContainer*>(model_->containers().last());
        ASSERT_EQ(2, container->items().size());
        EXPECT_TRUE(qobject_cast<CPersonalCert*>(container->items().at(0)));
        EXPECT_TRUE(qobject_cast<CKeyPair*>(container->items().at(1)));
        EXPECT_EQ(container->items().at(0)->identifier(), container->items().at(1)->identifier());
    }
    // Two identifiers with three objects each: the certificate, the private key and its public key
    // share one identifier, by which they form one container.
    const Listing listing = List();
    ASSERT_EQ(2u, listing.kinds.size()) << listing.text;
    for (const auto& [id, kinds] : listing.kinds)
        EXPECT_EQ((std::multiset<std::string>{"cert", "privkey", "pubkey"}), kinds) << id << "\n" << listing.text;

    model_->importPersonalCert(Url("pfx-holder.pfx"));
    ASSERT_TRUE(AnswerPassword(QStringLiteral("pfx secret")));
    EXPECT_TRUE(Shown(QStringLiteral("The specified key pair is already stored on the smart card.")));
    EXPECT_EQ(2, model_->containers().size());
    // Comparing the whole maps also notices a second copy of an object under an identifier that
    // was there before.
    EXPECT_EQ(listing.kinds, List().kinds);
}

// Password windows open side by side each import the file they were
// opened for, whichever is answered or cancelled first.
TEST_F(FileImportTest, EachPasswordWindowImportsItsOwnFile)
{
    // Each file's password is its holder's own name, so a window that read another window's file
    // would end in a wrong password and not in a silent success.
    for (const std::string holder : {"first", "second", "third"}) {
        IssueHolder(holder);
        ASSERT_TRUE(OpenSsl(files_, {"pkcs12", "-export", "-inkey", holder + ".pem", "-in", holder + ".crt",
                                     "-passout", "pass:" + holder, "-out", holder + ".pfx"}));
    }
    // IssueHolder sets the common name to the holder's name, so the names on the card tell which
    // files were imported, which a count alone would not.
    auto holders = [this] {
        std::set<std::string> names;
        for (QObject* container : model_->containers())
            for (QObject* item : static_cast<CContainer*>(container)->items())
                if (auto* certificate = qobject_cast<CPersonalCert*>(item))
                    names.insert(certificate->subjectCN().toStdString());
        return names;
    };
    model_->importKeyPair(Url("first.pfx"));
    QQuickWindow* first = PasswordWindow();
    model_->importKeyPair(Url("second.pfx"));
    // Both windows are visible now; naming the first as known makes this wait for the other one.
    QQuickWindow* second = PasswordWindow({first});
    ASSERT_TRUE(first && second);
    // The later window cancelled: the earlier one still has its file.
    second->close();
    ASSERT_TRUE(AnswerPassword(QStringLiteral("first"), first));
    ASSERT_TRUE(ContainersReach(1)) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ((std::set<std::string>{"first"}), holders());

    // Answered in the other order; one of them opened by a certificate
    // import.
    model_->importPersonalCert(Url("second.pfx"));
    // The earlier windows have been cancelled or answered and are no longer visible, so none has
    // to be excluded here.
    QQuickWindow* earlier = PasswordWindow();
    model_->importKeyPair(Url("third.pfx"));
    QQuickWindow* later = PasswordWindow({earlier});
    ASSERT_TRUE(earlier && later);
    ASSERT_TRUE(AnswerPassword(QStringLiteral("third"), later));
    ASSERT_TRUE(ContainersReach(2)) << Messages().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(AnswerPassword(QStringLiteral("second"), earlier));
    ASSERT_TRUE(ContainersReach(3)) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ((std::set<std::string>{"first", "second", "third"}), holders());
    // No message at all: neither the cancelled window nor the changed order led to an error.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

// Keys of 1024 and 4096 bits, encrypted PKCS#8, come without usage flags;
// 512 bits are refused.
// A file that asks for more key derivation work than the bound, in one
// count or in all, is refused with its message before anything is derived
// (its counts were raised after it was made: deriving them would take
// minutes); a wrong password over costly parts is told at once.
TEST_F(FileImportTest, PfxAskingForTooMuchWorkIsRefusedWithItsMessage)
{
    ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "slow.key", "-subj",
                                 "/CN=Slow Holder", "-days", "5", "-out", "slow.crt"}));
    FILE* keyFile = std::fopen((files_ / "slow.key").c_str(), "r");
    FILE* certificateFile = std::fopen((files_ / "slow.crt").c_str(), "r");
    ASSERT_TRUE(keyFile && certificateFile);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr),
                                                           EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_X509(certificateFile, nullptr, nullptr, nullptr),
                                                            X509_free);
    std::fclose(keyFile);
    std::fclose(certificateFile);
    ASSERT_TRUE(key && certificate);
    const QString tooMuch = QStringLiteral("The PFX file asks for too much key derivation work");
    TestSupport::Pkcs12Claims mac;
    // One more than the bound, so the MAC's count is too much by itself, before the encrypted
    // parts are added.
    mac.macIterations = qelstd::kMaxKeyDerivationWork + 1;
    TestSupport::Pkcs12Claims scrypt;
    // The parallel factor multiplies the cost: 16384 * 64 = 1,048,576 for the product of N and p,
    // although N alone is an ordinary value.
    scrypt.scryptN = 16384;
    scrypt.scryptP = 64;
    TestSupport::Pkcs12Claims parts;
    // No single count stands out here, but 40 * 60,000 = 2,400,000 iterations in all do; only a
    // check of the sum refuses this file.
    parts.certificateParts.assign(40, 60000);
    TestSupport::Pkcs12Claims costly;
    // 3 * 200,000 = 600,000 iterations stay within the bound, so this file is read and fails on
    // its password, not on its cost.
    costly.certificateParts.assign(3, 200000);
    const struct {
        const char* name;
        TestSupport::Pkcs12Claims claims;
        const char* password;
        QString shown;
    } cases[] = {
        {"MAC past the bound", mac, "pw", tooMuch},
        {"scrypt with p=64", scrypt, "pw", tooMuch},
        {"forty encrypted parts of 60,000", parts, "pw", tooMuch},
        {"wrong password over costly parts", costly, "wrong", QStringLiteral("Incorrect password.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The files are made with "pw", and the first three cases also answer "pw": their refusal
        // cannot come from the password.
        const TestSupport::Bytes made = TestSupport::CraftPkcs12(key.get(), certificate.get(), "pw", c.claims);
        ASSERT_FALSE(made.empty());
        ProgramDataFixture::WriteFile(files_ / "slow.pfx",
                                      std::string(reinterpret_cast<const char*>(made.data()), made.size()));
        // The same file name is written again for each case. That works because Shown has waited
        // for the outcome of the import before it.
        model_->importKeyPair(Url("slow.pfx"));
        ASSERT_TRUE(AnswerPassword(QString::fromLatin1(c.password)));
        EXPECT_TRUE(Shown(c.shown)) << Messages().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(model_->containers().isEmpty());
    }
}

// Every key file asking for costly derivations, PEM and PKCS#12: one past
// the bound is refused with its message before anything is derived, one
// within it is derived once and its password found wrong, all within 2 s
// of the process's time.
TEST_F(FileImportTest, KeyFilesPastTheBoundAreRefusedAndOthersReadWithinTwoSeconds)
{
    IssueHolder("costly");
    const std::vector<TestSupport::CostlyKeyFile> files = TestSupport::MakeCostlyKeyFiles(files_, "costly", "pw");
    // With an empty list the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(files.empty());
    for (const TestSupport::CostlyKeyFile& file : files) {
        SCOPED_TRACE(file.name);
        // The importer goes by the suffix, so the copied file gets the one that fits its contents.
        const std::string name = file.pfx ? "costly-import.pfx" : "costly-import.pem";
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(file.file);
        ProgramDataFixture::WriteFile(files_ / name, std::string(bytes.begin(), bytes.end()));
        model_->importKeyPair(Url(name));
        // The reader's time: the process' without this thread's, which
        // draws the busy indicator meanwhile.
        const double start = TestSupport::ProcessCpuSeconds() - TestSupport::ThreadCpuSeconds();
        ASSERT_TRUE(AnswerPassword(QStringLiteral("wrong")));
        // Read from the outside in: past the bound or not, then PKCS#12 or PEM. A PEM file within
        // the bound whose password is wrong gives the general PKCS#8 message, as decryption simply
        // fails.
        const QString shown = file.refused ? file.pfx ? QStringLiteral("The PFX file asks for too much key derivation work")
                                                      : QStringLiteral("The key file asks for too much key derivation work")
                              : file.pfx ? QStringLiteral("Incorrect password.")
                                         : QStringLiteral("Failed to import data from PKCS#8 file.");
        EXPECT_TRUE(Shown(shown)) << Messages().join(QLatin1Char('|')).toStdString();
        // An example: the process stands at 5.0 s and this thread at 3.0 s, so start is 2.0.
        // Afterwards they are at 7.5 s and 4.2 s, and 3.3 - 2.0 = 1.3 s were spent on reading.
        const double spent = TestSupport::ProcessCpuSeconds() - TestSupport::ThreadCpuSeconds() - start;
        EXPECT_LT(spent, TestSupport::kKeyFileSeconds);
    }
    EXPECT_TRUE(model_->containers().isEmpty());
}

// A file at the bound is read on the worker thread (its MAC's key
// derivation takes seconds): the window goes on meanwhile, with the busy
// indicator, until the reader's answer comes.
TEST_F(FileImportTest, APfxAtTheIterationBoundIsReadWhileTheWindowGoesOn)
{
    // The MAC (SHA-256, 4 units an iteration) takes all the bound leaves the
    // two encryptions (PBKDF2-HMAC-SHA256 of 2048 iterations, 12 units each,
    // as openssl makes them).
    ASSERT_NO_FATAL_FAILURE(
        WritePfxWithMacIterations("bound", (qelstd::kMaxKeyDerivationWork - 2 * 2048 * 12) / 4));
    // The file's work is 2 * 2048 * 12 = 49,152 units for the encryptions plus four for each MAC
    // iteration. That meets the bound, or stays up to three units below it where the division
    // rounds down, so the file is read and not refused.
    model_->importKeyPair(Url("bound.pfx"));
    ASSERT_TRUE(AnswerPassword(QStringLiteral("pw")));
    // The password's answer came back at once: nothing read yet.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
    bool busyShown = false;
    int turns = 0;
    // Each call counts one turn of the loop and looks at the indicator. Once seen, busyShown stays
    // true, as the indicator may be hidden again by the time the answer is there.
    const auto answered = [&] {
        ++turns;
        QQuickWindow* busy = BusyIndicator::instance()->window();
        busyShown = busyShown || (busy && busy->isVisible());
        return !Messages().isEmpty();
    };
    QElapsedTimer guard;
    guard.start();
    // Turned by hand and not through WaitFor, so that the turns can be counted and the limit can
    // be two minutes, enough for the long derivation.
    while (!answered() && guard.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The MAC, derived at the bound, does not verify.
    EXPECT_EQ(QStringList{QStringLiteral("Incorrect password.")}, Messages());
    EXPECT_TRUE(busyShown);
    // Reading on this thread would hold up processEvents until the answer was there: one turn
    // before it and one after, two in all. More than two shows that the window kept handling
    // events during the read.
    EXPECT_GT(turns, 2);
    CloseMessages();
    // CloseMessages spares the busy indicator, so it has to disappear by itself once the reader
    // has answered.
    EXPECT_TRUE(WaitFor([] { return !BusyIndicator::instance()->window()->isVisible(); }));
    EXPECT_TRUE(model_->containers().isEmpty());
}

// Plain key files bring no certificate: the token then holds only the two key objects, with no
// usage set on the private one.
TEST_F(FileImportTest, PemKeysOfTheAllowedSizesImportWithoutUsage)
{
    int expected = 0;
    for (const char* bits : {"1024", "4096", "512"}) {
        SCOPED_TRACE(bits);
        const std::string name = std::string("key") + bits;
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), std::string("rsa") + bits, name + ".plain"));
        ASSERT_TRUE(OpenSsl(files_, {"pkcs8", "-topk8", "-v2", "aes-256-cbc", "-in", name + ".plain", "-passout",
                                     "pass:key secret", "-out", name + ".p8"}));
        model_->importKeyPair(Url(name + ".p8"));
        ASSERT_TRUE(AnswerPassword(QStringLiteral("key secret")));
        // The refused size adds no container, so the expected count stays at two, as the listing
        // below confirms.
        if (std::string(bits) == "512") {
            EXPECT_TRUE(Shown(QStringLiteral("Failed to import data from PKCS#8 file.")));
            continue;
        }
        ASSERT_TRUE(ContainersReach(++expected)) << Messages().join(QLatin1Char('|')).toStdString();
        // Without a certificate the key pair is the container's first item; after a PKCS#12 import
        // it is the second.
        auto* keyPair = qobject_cast<CKeyPair*>(static_cast<CContainer*>(model_->containers().last())->items().first());
        ASSERT_TRUE(keyPair);
        EXPECT_EQ(std::stoi(bits), keyPair->keySize());
    }
    const Listing listing = List();
    ASSERT_EQ(2u, listing.kinds.size()) << listing.text;
    for (const auto& [id, kinds] : listing.kinds) {
        EXPECT_EQ((std::multiset<std::string>{"privkey", "pubkey"}), kinds) << listing.text;
        // at() throws for a private key whose usage line was not found, so a missing line fails
        // the test instead of passing as an empty text.
        EXPECT_EQ("none", listing.privateKeyUsage.at(id)) << listing.text;
    }
}

// A holder's certificate goes in when its issuer is on the card, not
// otherwise; the authority's certificate files are verified, and only
// their suffixes in lower case are taken.
TEST_F(FileImportTest, CertificatesNeedTheirIssuerOrTheAuthoritysSignature)
{
    // This authority is not on the card yet. Its certificate and key must exist before IssueHolder
    // signs with them, and its certificate is imported further down.
    ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-subj",
                                 "/CN=Other CA", "-days", "5", "-addext", "basicConstraints=critical,CA:TRUE",
                                 "-outform", "DER", "-out", "other.der"}));
    IssueHolder("stranger", "other");
    model_->importPersonalCert(Url("stranger.crt"));
    EXPECT_TRUE(Shown(QStringLiteral("Issuer's certificate was not found.")));
    IssueHolder("holder");
    model_->importPersonalCert(Url("holder.crt"));
    ASSERT_TRUE(ContainersReach(1)) << Messages().join(QLatin1Char('|')).toStdString();
    // Its PFX brings the key alone, into the certificate's container.
    ASSERT_TRUE(OpenSsl(files_, {"pkcs12", "-export", "-inkey", "holder.pem", "-in", "holder.crt", "-passout",
                                 "pass:pw", "-out", "holder.pfx"}));
    model_->importKeyPair(Url("holder.pfx"));
    ASSERT_TRUE(AnswerPassword(QStringLiteral("pw")));
    auto* holderContainer = static_cast<CContainer*>(model_->containers().first());
    // The key joins the container that is already there, so the number of containers does not
    // change and a wait for one would end at once. The number of items is what grows, from one to
    // two.
    ASSERT_TRUE(WaitAnsweringPin([holderContainer] { return holderContainer->items().size() == 2; }, kPin))
        << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(1, model_->containers().size());
    const Listing pair = List();
    ASSERT_EQ(1u, pair.kinds.size()) << pair.text;
    // A single "cert" shows that the certificate inside the PFX was not stored a second time.
    EXPECT_EQ((std::multiset<std::string>{"cert", "privkey", "pubkey"}), pair.kinds.begin()->second) << pair.text;

    // The other authority, signed as the authority's files are.
    const TestSupport::Bytes certificate = TestSupport::ReadFileBytes(files_ / "other.der");
    ASSERT_TRUE(OpenSsl(files_, {"dgst", "-sha1", "-sign", "cmfsigner.pem", "-out", "cmf.sig", "other.der"}));
    const TestSupport::Bytes cmfSignature = TestSupport::ReadFileBytes(files_ / "cmf.sig");
    // The package is the word QELCMF, the signature's length in four bytes with the lowest first,
    // the signature, and the certificate in DER. A 2048-bit key signs with 256 bytes, 0x100, so
    // the length is written as 00 01 00 00.
    std::string cmf = "QELCMF";
    for (int shift = 0; shift < 32; shift += 8)
        cmf += static_cast<char>((cmfSignature.size() >> shift) & 0xff);
    cmf.append(cmfSignature.begin(), cmfSignature.end());
    cmf.append(certificate.begin(), certificate.end());
    ProgramDataFixture::WriteFile(files_ / "other.cmf", cmf);
    ProgramDataFixture::WriteFile(files_ / "x.CMF", cmf);
    // Has the same bytes as other.cmf, so the suffix alone decides here.
    model_->importAuthCert(Url("x.CMF"));
    EXPECT_TRUE(Shown(QStringLiteral("CA certificate can be imported only from a .cmf or an .oxb file.")));
    model_->importAuthCert(Url("other.cmf"));
    CModel* model = model_.get();
    // One authority is there from SetUp, so two means that the package was accepted.
    ASSERT_TRUE(WaitAnsweringPin([model] { return model->authCerts().size() == 2; }, kPin))
        << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QStringLiteral("Other CA"), qobject_cast<CAuthCert*>(model->authCerts().last())->subjectCN());

    // A third authority in a QELSIG1 file of the second signer.
    ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "third.key", "-subj",
                                 "/CN=Third CA", "-days", "5", "-addext", "basicConstraints=critical,CA:TRUE",
                                 "-outform", "DER", "-out", "third.der"}));
    ASSERT_TRUE(OpenSsl(files_, {"dgst", "-sha256", "-sign", "QelSig1Qel2019.pem", "-out", "oxb.sig", "third.der"}));
    const TestSupport::Bytes third = TestSupport::ReadFileBytes(files_ / "third.der");
    const TestSupport::Bytes oxbSignature = TestSupport::ReadFileBytes(files_ / "oxb.sig");
    // The head takes 7 + 20 + 40 = 67 bytes and ends with the identifier under which the ini holds
    // the signer's key. The length follows at 67, the signature at 71 and, after its 256 bytes,
    // the certificate at 327.
    std::string oxb = std::string("QELSIG1") + std::string(20, ' ') + signerIds_[1];
    for (int shift = 0; shift < 32; shift += 8)
        oxb += static_cast<char>((oxbSignature.size() >> shift) & 0xff);
    oxb.append(oxbSignature.begin(), oxbSignature.end());
    oxb.append(third.begin(), third.end());
    ProgramDataFixture::WriteFile(files_ / "third.oxb", oxb);
    // One byte of the certificate changed: the signature no longer holds.
    std::string forged = oxb;
    // The last byte lies in the value at the certificate's end, so every length in the file still
    // fits and it parses as before; only the signature check can refuse it.
    forged.back() ^= 1;
    ProgramDataFixture::WriteFile(files_ / "forged.oxb", forged);
    model_->importAuthCert(Url("forged.oxb"));
    EXPECT_TRUE(Shown(QStringLiteral("The signature of the OXB file is invalid.")));
    model_->importAuthCert(Url("third.oxb"));
    // Three and not four: the forged file imported just before has added nothing.
    ASSERT_TRUE(WaitAnsweringPin([model] { return model->authCerts().size() == 3; }, kPin))
        << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QStringLiteral("Third CA"), qobject_cast<CAuthCert*>(model->authCerts().last())->subjectCN());
    const std::string listing = Tool("--list-objects --type cert");
    EXPECT_NE(std::string::npos, listing.find("Other CA")) << listing;
    EXPECT_NE(std::string::npos, listing.find("Third CA")) << listing;
}

// Files refused before anything reaches the card, each with its message;
// a FIFO under a key file's name does not block the window.
TEST_F(FileImportTest, FilesRefusedBeforeTheCard)
{
    IssueHolder("holder");
    ASSERT_TRUE(OpenSsl(files_, {"pkcs12", "-export", "-inkey", "holder.pem", "-in", "holder.crt", "-passout",
                                 "pass:pw", "-out", "holder.p12"}));
    ProgramDataFixture::WriteFile(files_ / "empty.pem", "");
    ProgramDataFixture::WriteFile(files_ / "key.txt", "text");
    // Begins with the right word, so it is refused for what should follow, whereas junk.cmf
    // already fails at its first bytes.
    ProgramDataFixture::WriteFile(files_ / "junk.oxb", "QELSIG1 but nothing after it");
    ProgramDataFixture::WriteFile(files_ / "junk.cmf", "not a package");
    // Nobody ever writes to this pipe. An ordinary blocking open for reading would wait for a
    // writer without end, and with it the test.
    ASSERT_EQ(0, ::mkfifo((files_ / "pipe.pem").c_str(), 0600));
    struct Case {
        // The import calls differ in their parameters, as importDataFile also takes a flag, so
        // each case wraps its own in a function of one common form.
        std::function<void(CModel&, const QUrl&)> import;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {[](CModel& m, const QUrl& u) { m.importKeyPair(u); }, "empty.pem", "Failed to read data from file"},
        {[](CModel& m, const QUrl& u) { m.importKeyPair(u); }, "key.txt", "File type is not supported."},
        {[](CModel& m, const QUrl& u) { m.importKeyPair(u); }, "pipe.pem", "Failed to open file"},
        {[](CModel& m, const QUrl& u) { m.importKeyPair(u); }, "missing.pfx", "Failed to open file"},
        {[](CModel& m, const QUrl& u) { m.importPartnerCert(u); }, "holder.p12", "Error while parsing the certificate."},
        {[](CModel& m, const QUrl& u) { m.importAuthCert(u); }, "holder.crt",
         "CA certificate can be imported only from a .cmf or an .oxb file."},
        {[](CModel& m, const QUrl& u) { m.importAuthCert(u); }, "junk.oxb", "Failed to parse the OXB file."},
        {[](CModel& m, const QUrl& u) { m.importAuthCert(u); }, "junk.cmf",
         "CMF file verification failed.\nReason: Magic number is invalid."},
        {[](CModel& m, const QUrl& u) { m.importDataFile(false, u); }, "pipe.pem", "Failed to open file"},
        // A token has no protected storage.
        {[](CModel& m, const QUrl& u) { m.importDataFile(true, u); }, "key.txt", "Desired storage is not supported."},
    };
    for (const Case& c : cases) {
        // The message is part of the trace because some files serve in more than one case.
        SCOPED_TRACE(std::string(c.file) + ": " + c.message);
        c.import(*model_, Url(c.file));
        EXPECT_TRUE(Shown(QString::fromUtf8(c.message))) << Messages().join(QLatin1Char('|')).toStdString();
    }
    // The key files above were refused without asking for a password, so no password window may be
    // left open.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        EXPECT_FALSE(quick && quick->isVisible() && quick->metaObject()->indexOfSignal("givenPassword(QString)") >= 0);
    }
    EXPECT_TRUE(model_->containers().isEmpty());
    EXPECT_TRUE(model_->partnerCerts().isEmpty());
    // The one authority is the certificate from SetUp.
    EXPECT_EQ(1, model_->authCerts().size());
}

// The limit holds for the bytes read: 16384 are stored, 16385 refused.
TEST_F(FileImportTest, DataFilesUpToSixteenKilobytesAreStored)
{
    // 16 * 1024 = 16384. The two files are filled with different letters, so their contents cannot
    // be confused on the token.
    ProgramDataFixture::WriteFile(files_ / "limit.bin", std::string(16384, 'd'));
    ProgramDataFixture::WriteFile(files_ / "over.bin", std::string(16385, 'o'));
    // The refused file goes first: the wait for exactly one data file below then also shows that
    // it was not stored.
    model_->importDataFile(false, Url("over.bin"));
    EXPECT_TRUE(Shown(QStringLiteral("16 kB.")));
    model_->importDataFile(false, Url("limit.bin"));
    CModel* model = model_.get();
    ASSERT_TRUE(WaitAnsweringPin([model] { return model->pkcsDataFiles().size() == 1; }, kPin))
        << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QStringLiteral("limit.bin"), qobject_cast<CDataFile*>(model->pkcsDataFiles().first())->name());
    const std::string listing = Tool("--list-objects --type data");
    EXPECT_NE(std::string::npos, listing.find("limit.bin")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("over.bin")) << listing;
    const std::string value = Tool("--read-object --type data --label limit.bin");
    // The tool writes the value without a line break after it, so rc=0 must follow the last 'd'
    // directly; a shortened value or extra bytes at its end would not match. On failure only the
    // size is printed, not sixteen kilobytes of text.
    EXPECT_NE(std::string::npos, value.find(std::string(16384, 'd') + "rc=0")) << value.size();
}

} // namespace
