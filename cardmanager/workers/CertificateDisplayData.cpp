/*
 * Fills the display record of a certificate from a card object, from DER bytes or from a parsed
 * certificate. The three fill methods form a chain: fillFromObject stores the key identifier and
 * calls fillFromDer, which parses and calls fillFromCertificate, where the texts are made.
 * nameLines splits the issuer and subject names into lines and also reports which line holds the
 * Qel identifier. personalSubjectLines later uses that index to leave the line out.
 */
#include "workers/CertificateDisplayData.h"

#include "workers/CardMgrQelPKIParser.h"

#include "certmgr/Object.h"
#include "common/QelException.h"
#include "common/QelX509Ext.h"

#include <QRegularExpression>

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeName {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
struct FreeMalloced {
    void operator()(void* p) const { std::free(p); }
};

// Copies the bytes; an empty array simply gives an empty result, which matters for optional fields
// such as the subject key identifier.
QByteArray toQByteArray(const qelstd::QelArray<unsigned char>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

QString printName(X509_NAME* name)
{
    std::unique_ptr<char, FreeMalloced> text(QEL_X509Name_Print(name, "UTF-8", 0));
    return text ? QString::fromUtf8(text.get()) : QString();
}

// The value of a serialNumber attribute that names a Qel identity.
bool isQelSerial(X509_NAME_ENTRY* entry, QString* value)
{
    if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) != NID_serialNumber)
        return false;
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // A negative length means the value could not be converted, and then there is no buffer to
    // free.
    if (length < 0)
        return false;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    if (!text.startsWith(QLatin1String("Qel")))
        return false;
    *value = text;
    return true;
}

} // namespace

QStringList nameLines(const QByteArray& nameDer, int* qelIdLine, QString* qelId)
{
    if (qelIdLine)
        *qelIdLine = -1;
    QStringList lines;
    const auto* cursor = reinterpret_cast<const unsigned char*>(nameDer.constData());
    std::unique_ptr<X509_NAME, FreeName> name(d2i_X509_NAME(nullptr, &cursor, nameDer.size()));
    if (!name)
        return lines;
    const int count = X509_NAME_entry_count(name.get());
    // The inner loop advances i. It takes at least one entry per round, since an entry's set
    // number equals itself, so the outer loop ends. Entries with set numbers 0, 1, 1, 2 give three
    // lines.
    for (int i = 0; i < count;) {
        const int set = X509_NAME_ENTRY_set(X509_NAME_get_entry(name.get(), i));
        std::unique_ptr<X509_NAME, FreeName> rdn(X509_NAME_new());
        QString qelValue;
        bool qelLine = false;
        for (bool first = true; i < count && X509_NAME_ENTRY_set(X509_NAME_get_entry(name.get(), i)) == set;
             ++i, first = false) {
            // Set 0 makes the copied entry start a new RDN, and -1 joins it to the one before, so
            // the temporary name holds exactly one RDN when it is printed.
            X509_NAME_ENTRY* entry = X509_NAME_get_entry(name.get(), i);
            // Later attributes of the same set join the first one's.
            if (!rdn || !X509_NAME_add_entry(rdn.get(), entry, -1, first ? 0 : -1))
                return QStringList();
            // Stops asking after the first match, so a later attribute of the same set cannot
            // overwrite the value.
            if (!qelLine)
                qelLine = isQelSerial(entry, &qelValue);
        }
        // The first matching line wins. The index counts lines, not entries, because an RDN with
        // several attributes takes one line.
        if (qelLine && qelIdLine && *qelIdLine < 0) {
            *qelIdLine = static_cast<int>(lines.size());
            // Takes the first run of digits: "Qel 12345" gives "12345". Without digits the text is
            // empty although the line is still marked.
            if (qelId)
                *qelId = QRegularExpression(QStringLiteral("\\d+")).match(qelValue).captured(0);
        }
        // A name that cannot be printed still adds an empty line, which keeps the recorded index
        // in step with the list.
        lines.append(printName(rdn.get()));
    }
    return lines;
}

QString serialText(const CardMgrQelPKIParser::Certificate& certificate)
{
    return QStringLiteral("%1 (hex)\n%2 (dec)")
        .arg(QString::fromStdString(certificate.GetSerialNumberHex()),
             QString::fromStdString(certificate.GetSerialNumberDec()));
}

// 0 gives 1970-01-01 00:00:00 UTC and -1 the second before it.
QDateTime dateFromSeconds(int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

void CertificateDisplayData::fillFromDer(const QByteArray& der)
{
    // Checked here so that empty bytes raise StdLibException and not the parser's
    // std::out_of_range.
    if (der.isEmpty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    fillFromCertificate(CardMgrQelPKIParser::Certificate(
        qelstd::QelArray<unsigned char>(reinterpret_cast<const unsigned char*>(der.constData()),
                                        static_cast<size_t>(der.size()))));
}

void CertificateDisplayData::fillFromCertificate(const CardMgrQelPKIParser::Certificate& certificate)
{
    const CardMgrQelPKIParser::CertInfo& info = certificate.GetInfo();
    issuerLines = nameLines(toQByteArray(info.IssuerDer));
    // nameLines resets the line index itself but writes the identifier only on a match, so an
    // earlier certificate's digits have to be cleared first.
    qelId.clear();
    subjectLines = nameLines(toQByteArray(info.SubjectDer), &qelIdLine, &qelId);
    brelId = QString::fromUtf8(info.BrelId.c_str());
    // The member hides the free function of the same name; the leading :: reaches the function.
    serialText = ::serialText(certificate);
    validFrom = dateFromSeconds(info.NotBefore);
    validTo = dateFromSeconds(info.NotAfter);
    keyAlgorithm = certificate.GetKeyAlgorithm();
    keyBits = info.PublicKeyBits;
    qualified = info.HasQcStatements;
    duoraId = QString::fromUtf8(info.DuoraId.c_str());
    subjectKeyId = toQByteArray(info.SubjectKeyId);
    publicKey = toQByteArray(info.PublicKey);
}

void CertificateDisplayData::fillFromObject(const QelCertMgrc::X509Certificate& certificate)
{
    const qelstd::QelArray<unsigned char>& id = certificate.Id.GetValue();
    if (id.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    // Stored before the certificate is parsed, so it has already changed if fillFromDer throws.
    keyId = toQByteArray(id);
    fillFromDer(toQByteArray(certificate.Value.GetValue()));
}

QStringList CertificateDisplayData::personalSubjectLines() const
{
    QStringList lines = subjectLines;
    // The index is -1 without an identifier, and the upper bound keeps removeAt within the list if
    // the lines were changed separately.
    if (qelIdLine >= 0 && qelIdLine < lines.size())
        lines.removeAt(qelIdLine);
    return lines;
}
