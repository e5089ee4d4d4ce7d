// The model's file imports: certificates (plain, QELCMF and QELSIG1 files),
// key pairs (PKCS#12 and PEM RSA keys) and data files. Files are read and
// checked here, on the GUI thread, but for the key files, whose reading
// (a key derivation) runs on the worker thread; the card is written by the
// worker.
#include "model/CModel.h"

#include "model/CAuthCert.h"
#include "model/CCardInfo.h"
#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"
#include "model/CardDataLoader.h"
#include "model/WorkerThreadCall.h"
#include "workers/CmfVerifier.h"
#include "workers/KeyFileReader.h"
#include "workers/PKCS11Interface.h"

#include "cardmanager/BusyIndicator.h"
#include "cardmanager/CardManagerException.h"
#include "cardmanager/CardManagerLog.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/Settings.h"
#include "common/QelException.h"
#include "common/QelLog.h"
#include "core/SignedPackages.h"
#include "platform/RegularFile.h"
#include "platform/SecureWipe.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <openssl/rsa.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Passed as the last argument to the exception loggers called in this file.
constexpr int kImportLogError = 2;
// Certificates and key files are small; anything larger is not one.
constexpr qint64 kKeyFileBound = 1 << 20;
// 16 * 1024 bytes. importDataFile spells the same limit as the text "16" in its log line and its
// message, so a new bound has to be changed there too.
constexpr qint64 kDataFileBound = 16384;

// Looked up at each call and not kept in a static, so the title follows the translator installed
// at that moment.
QString importErrorTitle() { return QCoreApplication::translate("CommonDialog", "Error"); }

// Takes the text after the last dot of the URL's file name: "my.key.pfx" gives "pfx", while "key"
// and "key." both give an empty string. The callers compare the result as it is, without folding
// its case.
QString importSuffix(const QUrl& url)
{
    const QString name = url.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Makes a deep copy, so the result stays valid after the parser's array has gone.
QByteArray importBytes(const qelstd::QelArray<unsigned char>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// The constructor parses at once and reports bad bytes by throwing. The callers therefore run this
// inside a try block; importCert also uses the exception's number to decide whether to try PEM.
CardMgrQelPKIParser::Certificate parseImportedDer(const QByteArray& der)
{
    return CardMgrQelPKIParser::Certificate(
        qelstd::QelArray<unsigned char>(reinterpret_cast<const unsigned char*>(der.constData()), der.size()));
}

// Overwrites a secret's bytes and empties it.
void wipeImportBytes(QByteArray& bytes)
{
    // QByteArray shares its block between copies, and the non-const data() below would first
    // detach a shared one. The overwrite would then hit a fresh copy and leave the real bytes
    // untouched. This is why the imports move buffers with swap() and do not assign them: a wipe
    // reaches the bytes only while a single array holds them.
    if (!bytes.isEmpty() && !bytes.isDetached()) {
        // Another copy holds the bytes: they are not ours to overwrite.
        bytes.clear();
        return;
    }
    if (!bytes.isEmpty())
        qelwin::SecureWipe(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

// The password's UTF-8 bytes for OpenSSL, wiped when they go.
struct WipedUtf8 {
    // toUtf8() returns a new array that nothing else shares, so the destructor's wipe does reach
    // its bytes. Copying `bytes` elsewhere by assignment would undo that.
    explicit WipedUtf8(const QString& text) : bytes(text.toUtf8()) {}
    ~WipedUtf8() { wipeImportBytes(bytes); }
    // A copy would share the block, and wipeImportBytes leaves a shared block alone, so the bytes
    // would outlive the end of the first object.
    WipedUtf8(const WipedUtf8&) = delete;
    WipedUtf8& operator=(const WipedUtf8&) = delete;
    QByteArray bytes;
};

// An import's data buffer, wiped when the import ends.
struct WipedOnExit {
    // A reference, so the guard wipes whatever the buffer holds at the end of the scope and not
    // what it held at the start. Once the bytes have been swapped out, the guard finds an empty
    // array and does nothing.
    QByteArray& bytes;
    // Set to true when the bytes are handed on and the receiver takes over the duty to wipe them.
    bool kept = false;
    ~WipedOnExit()
    {
        if (!kept)
            wipeImportBytes(bytes);
    }
};

// One password window's file bytes, taken from the import's buffer: handed
// to the import when the window gives its password, wiped when the window
// (their parent) goes.
class PasswordWindowBytes : public QObject {
    Q_OBJECT
public:
    using Import = std::function<void(QByteArray& bytes, const QString& password)>;
    // The window becomes the QObject parent, so Qt deletes this object, and its destructor wipes
    // the bytes, when the window is destroyed. The swap leaves the caller's buffer empty without
    // making a second copy of the secret.
    PasswordWindowBytes(QByteArray& bytes, QObject* window, Import import) : QObject(window), import_(std::move(import))
    {
        bytes_.swap(bytes);
    }
    ~PasswordWindowBytes() override { wipeImportBytes(bytes_); }

public slots:
    // The bytes go by reference so that the import can swap them out. If it does, the destructor
    // finds nothing left to wipe; if it returns early because the model has gone, they stay here
    // until the window goes.
    void given(const QString& password) { import_(bytes_, password); }

private:
    QByteArray bytes_;
    Import import_;
};

// A key file's bytes and password on their way to the worker thread,
// wiped when the read is done with them.
struct KeyFileInput {
    QByteArray data;
    QByteArray password;
    KeyFileInput() = default;
    // Held through a shared_ptr instead of being copied: two objects sharing one block would keep
    // the first wipe from reaching it.
    KeyFileInput(const KeyFileInput&) = delete;
    KeyFileInput& operator=(const KeyFileInput&) = delete;
    ~KeyFileInput()
    {
        wipeImportBytes(data);
        wipeImportBytes(password);
    }
};

// What the worker made of a PKCS#12 file.
struct PfxRead {
    // Starts as a failure, so a result the reader never filled in is not mistaken for a good file.
    KeyFileReader::PfxResult result = KeyFileReader::PfxNotDecoded;
    KeyFileReader::PfxContents contents;
};

// What the worker made of a PEM key; the key is freed unless taken.
struct PemRead {
    KeyFileReader::PemKeyResult result = KeyFileReader::PemKeyNotRead;
    // Owned by this object. importPemKey takes it by setting this pointer to null, and the
    // destructor then has nothing to free.
    RSA* key = nullptr;
    PemRead() = default;
    // Two copies would hold the same pointer and free the key twice.
    PemRead(const PemRead&) = delete;
    PemRead& operator=(const PemRead&) = delete;
    ~PemRead()
    {
        // The reader's own kind of key, freed its way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (key)
            RSA_free(key);
#pragma GCC diagnostic pop
    }
};

// The busy indicator of the reading, hidden however the read ends.
struct ReadingShown {
    IBusyIndicator indicator;
    // Built inside the worker's request, so the indicator appears when the read starts and not
    // while the request still waits behind queued card operations.
    ReadingShown()
    {
        indicator.setMessage(QCoreApplication::translate("PKCSWorker", "Importing Key Pair"));
        indicator.show();
    }
    ~ReadingShown() { indicator.hide(); }
};

// Logs why a key file's read on the worker thread gave no result.
void logKeyFileReadFailure(const std::exception_ptr& failure)
{
    constexpr const char* kContext = "readKeyFileOnWorker";
    // An exception_ptr cannot be inspected directly, so it is rethrown here and sorted by the
    // handlers. They run from the specific types to the catch-all, because a handler placed after
    // one for its base class would not be reached. Nothing leaves this function as an exception
    // from the read.
    try {
        if (failure)
            std::rethrow_exception(failure);
        // A null pointer means that nothing was thrown but no result came either, as when the
        // worker thread had stopped.
        QelLog::LogError() << kContext << ": the key file's read gave no result.";
    } catch (const CardManagerException& e) {
        logCardManagerException(kContext, e, kImportLogError);
    } catch (const qelstd::QelException& e) {
        logMgrcException(kContext, e, kImportLogError);
    } catch (const std::exception& e) {
        QelLog::LogError() << kContext << ": " << e.what();
    } catch (...) {
        QelLog::LogError() << kContext << ": unknown exception";
    }
}

// Reads a key file on the worker thread, after the card operations queued
// before it, with the busy indicator; `done` follows on the model's thread
// (unless the model has gone, when the result goes with it), or `failed`
// when the read did not end with a result (it threw, or the worker thread
// had stopped). The bytes leave `data`; the password is copied.
template <typename R>
void readKeyFileOnWorker(QObject* model, QByteArray& data, const QByteArray& password,
                         std::function<void(const KeyFileInput&, R&)> read,
                         std::function<void(R&)> done, std::function<void()> failed)
{
    // Shared, so that copies of the request's lambda all point to this one input and no further
    // copies of the secrets are made.
    auto input = std::make_shared<KeyFileInput>();
    // Leaves the caller's buffer empty: from here on the input alone answers for wiping the file's
    // bytes.
    input->data.swap(data);
    // Built from pointer and size to force a deep copy. A plain assignment would share the block
    // with the caller's array, and wipeImportBytes skips shared blocks, so neither side's wipe
    // would be sure to overwrite the password.
    input->password = QByteArray(password.constData(), password.size());
    // The result travels in a shared_ptr because PemRead cannot be copied, and because whatever
    // `done` does not take out of it is then released with the last pointer.
    readOnWorkerThread<std::shared_ptr<R>>(
        model,
        [input, read]() mutable {
            auto result = std::make_shared<R>();
            {
                // The inner scope hides the indicator before the wipes and the return, and also
                // when read() throws.
                ReadingShown busy;
                read(*input, *result);
            }
            // Wiped here, whatever still holds the request.
            wipeImportBytes(input->data);
            // Reached only when read() returned. If it threw, the KeyFileInput destructor wipes
            // both arrays once the last copy of the request has gone.
            wipeImportBytes(input->password);
            return result;
        },
        [done, failed](WorkerRead<std::shared_ptr<R>>& read) {
            // Either a stored exception or a null pointer counts as failure. Exactly one of
            // `failed` and `done` is called for each answer that arrives here.
            if (read.failure || !read.value) {
                logKeyFileReadFailure(read.failure);
                failed();
                return;
            }
            // Passed by reference while the shared pointer still owns the result, so `done` must
            // take what it wants to keep before it returns.
            done(*read.value);
        });
}

// The signer keys of the authority's certificate files, in the order they
// are tried ([Pkcs11] of Tarnel.ini, as our module reads them).
struct OxbSigner {
    // Both members are names of settings and not the values themselves; certificateOfOxb looks
    // them up at each import.
    const char* keyIdSetting;
    const char* keySetting;
};
// The order matters for errors as well as for speed: certificateOfOxb stops at the first signer
// that verifies, and otherwise reports the code of the last one.
constexpr OxbSigner kOxbSigners[] = {{"Pkcs11/QelSig1QoxKeyId", "Pkcs11/QelSig1QoxKey"},
                                     {"Pkcs11/QelSig1Qel2019KeyId", "Pkcs11/QelSig1Qel2019Key"}};

// Called only for results other than CmfValid. A code without a case of its own gets the general
// text.
QString cmfReason(int result)
{
    switch (result) {
    case CmfBadMagic:
        return CModel::tr("Magic number is invalid.");
    case CmfBadSignatureLength:
        return CModel::tr("Wrong length of the signature.");
    case CmfBadSignature:
        return CModel::tr("The signature of the CMF file is invalid.");
    default:
        return CModel::tr("Unknown error.");
    }
}

} // namespace

// Returns false only when the file could not be opened. An empty file gives true with empty data,
// and a file over the bound gives true with empty data and *tooLarge set. Callers that need to
// tell these two apart must pass tooLarge; it may be null otherwise. Whatever the outcome, the
// previous content of `data` is gone.
bool CModel::readImportFile(const QString& path, qint64 bound, QByteArray& data, bool* tooLarge)
{
    // The buffer may be a member still holding an earlier import's bytes. They are wiped before
    // the first return, so a failed open also leaves it empty.
    wipeImportBytes(data);
    if (tooLarge)
        *tooLarge = false;
    // A FIFO under the chosen name would block the window: regular files
    // only.
    const int descriptor = qelwin::OpenRegularFile(QFile::encodeName(path).toStdString());
    if (descriptor < 0)
        return false;
    QFile file;
    // With AutoCloseHandle a successful open gives the descriptor to `file`, which closes it on
    // every later return. When the open fails the descriptor is still ours, so it is closed by
    // hand.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    // One block of the bound and a byte: the buffer never grows (and
    // leaves no copy) while it is read.
    data.resize(static_cast<int>(bound + 1));
    qint64 total = 0;
    // A read may return less than asked for, so the loop goes on until nothing more comes or the
    // bound is passed. With a bound of 16384, a file of exactly that size leaves total at 16384;
    // one more pass asks for the last byte, gets 0 and stops. A file of 16385 bytes or more ends
    // with total at 16385 and is refused below.
    while (total <= bound) {
        const qint64 got = file.read(data.data() + total, bound + 1 - total);
        if (got <= 0)
            break;
        total += got;
    }
    if (total > bound) {
        wipeImportBytes(data);
        if (tooLarge)
            *tooLarge = true;
        return true;
    }
    // Shrinking keeps the block; the rest was never written.
    data.resize(static_cast<int>(total));
    return true;
}

void CModel::importAuthCert(QUrl filepath)
{
    QelLog::LogDebug() << "importAuthCert: Importing CA certificate from filepath '"
                       << filepath.toString().toStdString() << "'.";
    importCert(filepath, AuthorityCert);
}

void CModel::importPersonalCert(QUrl filepath)
{
    QelLog::LogDebug() << "importPersonalCert: Importing personal certificate from filepath '"
                       << filepath.toString().toStdString() << "'.";
    importCert(filepath, PersonalCert);
}

void CModel::importPartnerCert(QUrl filepath)
{
    QelLog::LogDebug() << "importPartnerCert: Importing partner certificate from filepath '"
                       << filepath.toString().toStdString() << "'.";
    importCert(filepath, PartnerCert);
}

// Chooses the decoder by the file's suffix and ends in checkAndImportCert, which emits the request
// for the card, or, for a PFX, in the password window. The bytes are read into pfxData_ for each
// kind of file, because a PFX has to stay there until showPasswordDialog takes it.
void CModel::importCert(const QUrl& filepath, CertCategory category)
{
    const QString path = filepath.toLocalFile();
    const QString suffix = importSuffix(filepath);
    bool tooLarge = false;
    if (!readImportFile(path, kKeyFileBound, pfxData_, &tooLarge)) {
        QelLog::LogError() << "importCert: failed to open file '" << path.toStdString() << "'";
        showMessageBox(tr("%1 \"%2\"").arg(tr("Failed to open file"), path), CommonDialog::Close, importErrorTitle());
        return;
    }
    // Only a personal certificate may come from a PFX. A partner file with such a suffix takes the
    // plain branch below and is parsed as DER or PEM.
    const bool pfx = category == PersonalCert && (suffix == QLatin1String("pfx") || suffix == QLatin1String("p12"));
    // Only a PFX goes on (in the password's slot) with the bytes read.
    WipedOnExit wiped{pfxData_};
    // Covers both an empty file and one over the bound; only the log line tells them apart.
    if (pfxData_.isEmpty()) {
        QelLog::LogError() << "importCert: failed to read data from file '" << path.toStdString() << "'"
                           << (tooLarge ? " (too large)" : "");
        showMessageBox(tr("%1 \"%2\"").arg(tr("Failed to read file"), path), CommonDialog::Close, importErrorTitle());
        return;
    }
    // An authority's certificate must come in one of the two signed containers, so the DER and PEM
    // branch below serves just the other two categories.
    if (category == AuthorityCert && suffix != QLatin1String("cmf") && suffix != QLatin1String("oxb")) {
        QelLog::LogError() << "Wrong file extension. CA certifiate can be imported only from a .cmf or an .oxb file.";
        showMessageBox(tr("CA certificate can be imported only from a .cmf or an .oxb file."), CommonDialog::Close,
                       importErrorTitle());
        return;
    }
    try {
        CardMgrQelPKIParser::Certificate certificate;
        if (suffix == QLatin1String("cmf")) {
            // False means that the helper has already shown its message, so nothing more is
            // reported here.
            if (!certificateOfCmf(pfxData_, certificate))
                return;
        } else if (suffix == QLatin1String("oxb")) {
            if (!certificateOfOxb(pfxData_, certificate))
                return;
        } else if (pfx) {
            // Set before the call, since showPasswordDialog takes over the bytes: it moves them to
            // the window or, if there is no window, wipes them itself.
            wiped.kept = true;
            // The leading 1 is what Qt's SLOT() macro puts before a signature. The string is not
            // used for a connection; showPasswordDialog compares it to choose the buffer and the
            // import, so both places must spell it alike.
            showPasswordDialog("1importFromPFX(QString)");
            return;
        } else {
            try {
                certificate = parseImportedDer(pfxData_);
            } catch (const CardMgrQelPKIParser::PKIParserException& e) {
                // Only error 107 leads to a second attempt as PEM text. Any other parser error is
                // rethrown, and so is whatever ParsePEM throws: an exception leaving this handler
                // goes to the outer ones below.
                if (e.GetErrorNumber() != 107)
                    throw;
                certificate.ParsePEM(pfxData_.toStdString());
            }
        }
        // Kept inside the try block, so that exceptions from reading the certificate's fields are
        // reported like parse errors.
        checkAndImportCert(certificate, category);
    } catch (const CardMgrQelPKIParser::PKIParserException& e) {
        logPKIParserException("importCert", e, kImportLogError);
        showMessageBox(tr("Error while parsing the certificate."), CommonDialog::Close, importErrorTitle());
    } catch (const qelstd::QelException& e) {
        logMgrcException("importCert", e, kImportLogError);
        showException(e);
    } catch (const CardManagerException& e) {
        logCardManagerException("importCert", e, kImportLogError);
        showMessageBox(e.GetDescription(), CommonDialog::Close, importErrorTitle());
    } catch (const std::exception& e) {
        // The parser's std::out_of_range of bytes it cannot take.
        QelLog::LogError() << "importCert: " << e.what();
        showMessageBox(tr("Error while parsing the certificate."), CommonDialog::Close, importErrorTitle());
    }
}

// Returns false after showing the reason, with `certificate` untouched. A payload that verifies
// but does not parse throws instead, and importCert handles that.
bool CModel::certificateOfCmf(const QByteArray& data, CardMgrQelPKIParser::Certificate& certificate)
{
    // VerifyCmf receives the whole file and an empty payload to fill in. The payload is parsed
    // only after CmfValid.
    CmfData cmf{data, QByteArray()};
    const int result = VerifyCmf(cmf);
    if (result != CmfValid) {
        showMessageBox(tr("%1\n%2: %3").arg(tr("CMF file verification failed."), tr("Reason"), cmfReason(result)),
                       CommonDialog::Close, importErrorTitle());
        return false;
    }
    certificate = parseImportedDer(cmf.payload);
    return true;
}

// Follows the contract of certificateOfCmf: false after a message, an exception when the payload
// does not parse. The blob is parsed first, then checked against the configured signers, and only
// then is its payload used.
bool CModel::certificateOfOxb(const QByteArray& data, CardMgrQelPKIParser::Certificate& certificate)
{
    Tarnel::Core::SignedBlob blob;
    if (blob.Parse(Tarnel::Core::Bytes(data.begin(), data.end())) != 0) {
        showMessageBox(tr("Failed to parse OXB file"), CommonDialog::Close, importErrorTitle());
        return false;
    }
    const Settings settings;
    // Each pass overwrites this, so after the loop it holds 0 or the last signer's code. If the
    // first signer gives 3 and the second 0, the file is accepted; if they give 3 and then 5, the
    // user sees code 5 and not the message for an invalid signature.
    int result = -1;
    for (const OxbSigner& signer : kOxbSigners) {
        // Trimmed, so that blanks around a value in the settings do not become part of the key id
        // or the key.
        const std::string keyId = settings.value(QLatin1String(signer.keyIdSetting)).toString().trimmed().toStdString();
        const std::string key = Tarnel::Core::PublicKeyPemFromBase64(
            settings.value(QLatin1String(signer.keySetting)).toString().trimmed().toStdString());
        result = blob.Verify(keyId, key);
        if (result == 0)
            break;
    }
    if (result == 3) {
        showMessageBox(tr("OXB signature invalid"), CommonDialog::Close, importErrorTitle());
        return false;
    }
    if (result != 0) {
        showMessageBox(tr("%1%2").arg(tr("OXB Signature verification failed for unknown reason. Code: "))
                           .arg(result),
                       CommonDialog::Close, importErrorTitle());
        return false;
    }
    const Tarnel::Core::Bytes& payload = blob.Data();
    // Copied out of the blob, which still owns the payload and goes at the end of this function.
    certificate = parseImportedDer(QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size())));
    return true;
}

// Applies the category's rules and, if they hold, emits certImportRequested. Each refusal shows
// one message and emits nothing, and nothing is written to the card here.
void CModel::checkAndImportCert(const CardMgrQelPKIParser::Certificate& certificate, CertCategory category)
{
    const bool ca = certificate.GetIsCA() != 0;
    const QByteArray subjectKeyId = importBytes(certificate.GetSubjectKeyId());
    // Used for personal and authority certificates; both are recognised by their subject key id.
    auto alreadyPresent = [] {
        QelLog::LogInfo() << "importCert: Certificate is already present on the smart card. Aborting import.";
        showMessageBox(tr("The specified certificate is already stored on the smart card."), CommonDialog::Info,
                       tr("Certificate import"));
    };
    switch (category) {
    case PersonalCert:
        // The order of the tests decides which message appears. A certificate that is already
        // stored is reported as such even if its issuer is missing, because the duplicate test
        // comes before the issuer test.
        if (ca) {
            QelLog::LogWarning() << "importCert: Selected file contains CA certificate. Aborting import.";
            showMessageBox(tr("The specified certificate is not a personal certificate."), CommonDialog::Close,
                           importErrorTitle());
        } else if (findPersonalCertByKeyId(subjectKeyId)) {
            alreadyPresent();
        } else if (!findAuthCertByKeyId(importBytes(certificate.GetAuthorityKeyId()))) {
            // The authority key id of the new certificate has to match the subject key id of an
            // authority certificate that findAuthCertByKeyId can find. The issuer must therefore
            // be imported first.
            QelLog::LogWarning()
                << "importCert: Issuer's certificate is not present on the smart card, import is not permitted.";
            showMessageBox(tr("Import of this personal certificate is not allowed. Issuer's certificate was not found."),
                           CommonDialog::Close, importErrorTitle());
        } else {
            emit certImportRequested(certificate, PersonalCert);
        }
        return;
    case PartnerCert:
        // The CA flag is the only condition for a partner certificate; neither its issuer nor its
        // subject key id is looked up.
        if (ca) {
            QelLog::LogWarning() << "importCert: Selected file contains CA certificate. Aborting import.";
            showMessageBox(tr("CA certificate cannot be imported into partner certificates."), CommonDialog::Close,
                           importErrorTitle());
        } else {
            emit certImportRequested(certificate, PartnerCert);
        }
        return;
    case AuthorityCert:
        if (!ca) {
            QelLog::LogWarning() << "importCert: Selected file does not contain CA certificate. Aborting import.";
            showMessageBox(tr("The specified certificate is not a CA certificate."), CommonDialog::Close,
                           importErrorTitle());
        } else if (findAuthCertByKeyId(subjectKeyId)) {
            alreadyPresent();
        } else {
            emit certImportRequested(certificate, AuthorityCert);
        }
        return;
    }
}

// Reads the file into the slot of its kind and leaves the rest to the password window. No key is
// decoded before a password has been given.
void CModel::importKeyPair(QUrl filepath)
{
    QelLog::LogDebug() << "importKeypair: Importing key pair from filepath '" << filepath.toString().toStdString()
                       << "'";
    const QString path = filepath.toLocalFile();
    const QString suffix = importSuffix(filepath);
    const bool pfx = suffix == QLatin1String("pfx") || suffix == QLatin1String("p12");
    const bool pem = suffix == QLatin1String("pem") || suffix == QLatin1String("p8");
    // Opened only as a test and closed again, so that a file that cannot be opened is reported as
    // such before its suffix is judged. readImportFile opens it anew.
    const int descriptor = qelwin::OpenRegularFile(QFile::encodeName(path).toStdString());
    if (descriptor < 0) {
        QelLog::LogError() << "importKeyPair: failed to open file '" << path.toStdString() << "'";
        showMessageBox(tr("%1 \"%2\"").arg(tr("failed_to_open_file"), path), CommonDialog::Close,
                       tr("Key pair import"));
        return;
    }
    ::close(descriptor);
    if (!pfx && !pem) {
        QelLog::LogError() << "Unsupported file extension for key pairs. Aborting import";
        showMessageBox(tr("File type not supported."), CommonDialog::Close, importErrorTitle());
        return;
    }
    // PKCS#12 and PEM keys have separate slots. showPasswordDialog picks the slot again from its
    // argument, so the choice here and the string passed at the end must agree.
    QByteArray& data = pfx ? pfxData_ : pkcs8Data_;
    bool tooLarge = false;
    if (!readImportFile(path, kKeyFileBound, data, &tooLarge)) {
        QelLog::LogError() << "importKeyPair: failed to open file '" << path.toStdString() << "'";
        showMessageBox(tr("%1 \"%2\"").arg(tr("failed_to_open_file"), path), CommonDialog::Close,
                       tr("Key pair import"));
        return;
    }
    // No wipe is needed on the early returns: readImportFile leaves the buffer empty when it fails
    // or finds the file too large.
    if (data.isEmpty()) {
        QelLog::LogError() << "importKeyPair: failed to read data from file '" << path.toStdString() << "'"
                           << (tooLarge ? " (too large)" : "");
        showMessageBox(tr("%1 \"%2\"").arg(tr("failed_to_read_file"), path), CommonDialog::Close,
                       tr("Key pair import"));
        return;
    }
    showPasswordDialog(pfx ? "1importFromPFX(QString)" : "1importFromPKCS8(QString)");
}

void CModel::showPasswordDialog(const char* target)
{
    // The bytes go with the window that asks for their password: a second
    // window has its own, and each window's are wiped when it goes. A
    // window that does not come, or closes without a password, ends the
    // import.
    const bool pfx = qstrcmp(target, "1importFromPFX(QString)") == 0;
    // Any string other than the PFX one selects the PKCS#8 slot.
    QByteArray& data = pfx ? pfxData_ : pkcs8Data_;
    QQuickWindow* window = nullptr;
    // Without an engine, with a component that is not ready, or with a root object that is not a
    // QQuickWindow, `window` stays null and the code below ends the import.
    if (engine_) {
        QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/QelCommon/QelDialogPassword.qml")));
        if (component.isReady())
            window = qobject_cast<QQuickWindow*>(component.create());
    }
    if (!window) {
        QelLog::LogWarning() << "showPasswordDialog: component QelDialogPassword.qml not ready!";
        // importCert has given up its own wipe by now and importKeyPair has none, so this path
        // must clear the slot itself.
        wipeImportBytes(data);
        return;
    }
    // Keeps the QML engine's garbage collector from deleting the window; deleteLater() below ends
    // its life instead.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    // The window is not a child of the model and may outlive it. The QPointer turns null when the
    // model is destroyed, and the lambda then returns without touching it.
    QPointer<CModel> model(this);
    // Not leaked: the window is its parent and deletes it. `data` is empty as soon as the
    // constructor has run.
    auto* bytes = new PasswordWindowBytes(data, window, [model, pfx](QByteArray& windowBytes, const QString& password) {
        if (!model)
            return;
        // The import's buffer holds this window's bytes while it runs and
        // is wiped at its end.
        QByteArray& buffer = pfx ? model->pfxData_ : model->pkcs8Data_;
        // Wiped before the swap. Otherwise old content of the slot would move into the window's
        // object and stay there until the window goes.
        wipeImportBytes(buffer);
        buffer.swap(windowBytes);
        if (pfx)
            model->importFromPFX(password);
        else
            model->importFromPKCS8(password);
    });
    // Connected by name because givenPassword is declared in QML, so there is no C++ member
    // pointer to use.
    connect(window, SIGNAL(givenPassword(QString)), bytes, SLOT(given(QString)));
    // "Ok" closes the window and then gives the password: the window (and
    // its bytes) go after that has been handled.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    QelLog::LogDebug() << "showPasswordDialog: showing showPasswordDialog.qml";
    window->show();
}

// Expects pfxData_ to hold the file already; the password window's handler puts it there just
// before the call. It returns while the read is still queued, and the outcome arrives later in
// importPfxContents.
void CModel::importFromPFX(QString password)
{
    // readKeyFileOnWorker swaps the bytes out, so normally nothing is left to wipe. The guard
    // matters if this function is left before that swap.
    WipedOnExit wiped{pfxData_};
    WipedUtf8 utf8(password);
    QelLog::LogDebug() << "Data size: " << pfxData_.size();
    // The first lambda runs on the worker thread and so captures nothing of the model. The second
    // runs on the model's thread and may use `this`, since it is not called once the model has
    // gone.
    readKeyFileOnWorker<PfxRead>(
        this, pfxData_, utf8.bytes,
        [](const KeyFileInput& input, PfxRead& read) {
            read.result = KeyFileReader::readPfx(input.data, input.password, read.contents);
        },
        [this](PfxRead& read) { importPfxContents(read.result, read.contents); },
        [] { showMessageBox(tr("Failed to import data from PFX file."), CommonDialog::Close, importErrorTitle()); });
}

// Runs on the model's thread. Each failure shows its message and returns, and only a good read
// goes past the switch. There, certificate and key are judged separately, so that a file may add
// either one or both.
void CModel::importPfxContents(KeyFileReader::PfxResult result, KeyFileReader::PfxContents& contents)
{
    switch (result) {
    // The reader's enumerator, not the struct PfxRead declared above. The switch has no default,
    // so a value without a case would also go on to the import; a new enumerator needs its own
    // case.
    case KeyFileReader::PfxRead:
        break;
    case KeyFileReader::PfxNotDecoded:
        QelLog::LogError() << "importFromPFX: d2i_PKCS12() failed.";
        showMessageBox(tr("Failed to import data from PFX file."), CommonDialog::Close, importErrorTitle());
        return;
    case KeyFileReader::PfxWrongPassword:
        QelLog::LogError() << "importFromPFX: Incorrect password.";
        showMessageBox(tr("Incorrect password."), CommonDialog::Close, importErrorTitle());
        return;
    case KeyFileReader::PfxNotParsed:
        QelLog::LogError() << "importFromPFX: Parsing error.";
        showMessageBox(tr("Failed to parse the PFX file."), CommonDialog::Close, importErrorTitle());
        return;
    case KeyFileReader::PfxNoCertificate:
        QelLog::LogError() << "importFromPFX: Parsing certificate error.";
        showMessageBox(tr("Failed to parse the certificate from the PFX file."), CommonDialog::Close, importErrorTitle());
        return;
    case KeyFileReader::PfxNotRsa:
        QelLog::LogError() << "importFromPFX: Unsupported key type.";
        showMessageBox(tr("Key type is not supported."), CommonDialog::Close, importErrorTitle());
        return;
    case KeyFileReader::PfxTooCostly:
        QelLog::LogError() << "importFromPFX: the file asks for more key derivation work than allowed.";
        showMessageBox(tr("The PFX file asks for too much key derivation work and is not imported."),
                       CommonDialog::Close, importErrorTitle());
        return;
    case KeyFileReader::PfxNoDer:
        QelLog::LogError() << "importFromPFX: Error while converting certificate to DER.";
        showMessageBox(tr("Failed to import the certificate."), CommonDialog::Close, importErrorTitle());
        return;
    }
    try {
        const CardMgrQelPKIParser::Certificate certificate = parseImportedDer(contents.certificateDer);
        bool importCertificate = true;
        // Used for a certificate that is new to the card; a stored one supplies its own type
        // below, so that a key added later goes with that type.
        int certType = 2;
        // A file may hold a certificate without a key; this then leads to a plain certificate
        // import.
        bool importKey = contents.key != nullptr;
        if (CPersonalCert* stored = findPersonalCertByKeyId(importBytes(certificate.GetSubjectKeyId()))) {
            QelLog::LogInfo() << "importFromPFX: Certificate is already present on the smart card.";
            importCertificate = false;
            certType = stored->certTypeValue();
        }
        // Checked even when the certificate is already stored, so a missing issuer also stops an
        // import that would add only the key.
        if (!findAuthCertByKeyId(importBytes(certificate.GetAuthorityKeyId()))) {
            QelLog::LogWarning()
                << "importFromPFX: Issuer's certificate is not present on the smart card, import is not permitted.";
            showMessageBox(tr("Import of this personal certificate is not allowed. Issuer's certificate was not found."),
                           CommonDialog::Close, importErrorTitle());
            return;
        }
        // Two RSA keys with the same modulus are taken as the same pair. The test for null comes
        // first because rsaModulus needs a key.
        if (importKey && findKeyPairByModulus(KeyFileReader::rsaModulus(contents.key))) {
            QelLog::LogInfo() << "importFromPFX: Key pair is already present on the smart card.";
            importKey = false;
        }
        // With a new key the request carries the certificate too, and importCertificate says
        // whether to store it. With a stored key and a new certificate, only the certificate is
        // requested. With both stored, nothing is emitted and the user is told. releaseKey() is
        // called only in the first case; otherwise the key stays with `contents`.
        if (importKey)
            emit keyImportRequested(contents.releaseKey(), certificate, static_cast<CCertificate::CertType>(certType),
                                    importCertificate);
        else if (importCertificate)
            emit certImportRequested(certificate, PersonalCert);
        else
            showMessageBox(tr("The specified key pair is already stored on the smart card."), CommonDialog::Info,
                           tr("Key pair import"));
    } catch (const CardMgrQelPKIParser::PKIParserException& e) {
        logPKIParserException("importFromPFX", e, kImportLogError);
        showMessageBox(tr("Error while parsing the certificate."), CommonDialog::Close, importErrorTitle());
    } catch (const std::exception& e) {
        // Also catches the std::out_of_range that the parser throws for bytes it cannot take, as
        // in importCert.
        QelLog::LogError() << "importFromPFX: " << e.what();
        showMessageBox(tr("Error while parsing the certificate."), CommonDialog::Close, importErrorTitle());
    }
}

// Works like importFromPFX, but on pkcs8Data_ and without a certificate; the outcome arrives in
// importPemKey.
void CModel::importFromPKCS8(QString password)
{
    WipedOnExit wiped{pkcs8Data_};
    WipedUtf8 utf8(password);
    readKeyFileOnWorker<PemRead>(
        this, pkcs8Data_, utf8.bytes,
        [](const KeyFileInput& input, PemRead& read) {
            // The key is written straight into the PemRead, which owns it from then on. If the
            // model goes before the answer arrives, the PemRead's destructor frees it.
            read.result = KeyFileReader::readPemRsaKey(input.data, input.password, &read.key);
        },
        [this](PemRead& read) { importPemKey(read.result, read.key); },
        [] {
            showMessageBox(tr("Failed to import data from PKCS#8 file."), CommonDialog::Close, importErrorTitle());
        });
}

// The key comes as a reference to PemRead's own pointer, so that taking it can also clear it
// there.
void CModel::importPemKey(KeyFileReader::PemKeyResult result, RSA*& key)
{
    switch (result) {
    // std::exchange empties the PemRead before the signal goes out. Without it the destructor
    // would free a key that the receiver is still using. The signal's other arguments keep their
    // defaults, as a PEM key brings no certificate.
    case KeyFileReader::PemKeyRead:
        // The worker frees it.
        emit keyImportRequested(std::exchange(key, nullptr));
        return;
    // This and the next two failures differ only in their log line; they leave the switch and
    // share the message at the end.
    case KeyFileReader::PemKeyNoBio:
        QelLog::LogError() << "importFromPKCS8: BIO_new(BIO_s_mem()) failed.";
        break;
    case KeyFileReader::PemKeyNotRead:
        QelLog::LogError() << "importFromPKCS8: PEM_read_bio_RSAPrivateKey() failed.";
        break;
    case KeyFileReader::PemKeyBadLength:
        QelLog::LogError() << "importFromPKCS8: keyLength < 1024 || keyLength > 4096.";
        break;
    // Has a message of its own and returns, so that the general one does not follow it.
    case KeyFileReader::PemKeyTooCostly:
        QelLog::LogError() << "importFromPKCS8: the file asks for more key derivation work than allowed.";
        showMessageBox(tr("The key file asks for too much key derivation work and is not imported."),
                       CommonDialog::Close, importErrorTitle());
        return;
    }
    showMessageBox(tr("Failed to import data from PKCS#8 file."), CommonDialog::Close, importErrorTitle());
}

// May return null when there is no such storage; importDataFile tests for that.
QelCertMgrc::Extensions::FileStorage* CModel::dataFileStorage(bool secure)
{
    // As the load found them: asking the card here would wait for the
    // worker.
    return secure ? secureStorage_ : plainStorage_;
}

// Runs its checks from cheap to costly: the storage, then the read with its bound, then the free
// space. Only a file that passes them all is sent on with dataFileImportRequested.
void CModel::importDataFile(bool secure, QUrl filepath)
{
    QelLog::LogDebug() << "importDataFile: Importing " << (secure ? "protected" : "normal")
                       << " data file from filepath '" << filepath.toString().toStdString() << "'.";
    const QString path = filepath.toLocalFile();
    QelCertMgrc::Extensions::FileStorage* storage = dataFileStorage(secure);
    if (!storage) {
        QelLog::LogError() << "Couldn't get the desired storage for file";
        showMessageBox(tr("Desired storage not supported"), CommonDialog::Close, importErrorTitle());
        return;
    }
    // The limit holds for what is read, whatever the file's size said.
    QByteArray content;
    bool tooLarge = false;
    if (!readImportFile(path, kDataFileBound, content, &tooLarge)) {
        QelLog::LogError() << "importDataFile: failed to open file '" << path.toStdString() << "'";
        showMessageBox(tr("%1 \"%2\"").arg(tr("Failed to open file"), path), CommonDialog::Close, importErrorTitle());
        return;
    }
    // Tested through the flag and not through the size, since `content` is empty for a file that
    // is too large. A file that really is empty has the flag unset and is imported with no bytes.
    if (tooLarge) {
        QelLog::LogError() << "importDataFile: The maximum file size that can be stored to personal repository is "
                           << "16" << " kB: '" << path.toStdString() << "'";
        showMessageBox(tr("%1 %2 kB.\n\n%3").arg(tr("Maximum file size that can be stored is"), QStringLiteral("16"), path),
                       CommonDialog::Close, importErrorTitle());
        return;
    }
    // -1 stands for an unknown capacity, also when there is no card info, and skips the check.
    // With 1000 bytes free, a file of 1000 bytes passes and one of 1001 is refused.
    const int32_t freeBytes = cardInfo_ ? cardInfo_->freeCapacityBytes() : -1;
    if (freeBytes != -1 && content.size() > freeBytes) {
        QelLog::LogError() << "importDataFile: Not enough free space to save the file: '" << path.toStdString() << "'";
        showMessageBox(tr("%1\n\n%2").arg(tr("Not enough free space to save the file."), path), CommonDialog::Close,
                       importErrorTitle());
        return;
    }
    // Only the last part of the URL becomes the stored name, with percent codes resolved:
    // "my%20notes.txt" is sent as "my notes.txt".
    emit dataFileImportRequested(storage, filepath.fileName(QUrl::FullyDecoded), content);
}

#include "CModelImports.moc"
