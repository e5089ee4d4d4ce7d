// A certificate turned into the texts and values its item shows: names as
// one line per attribute, the serial number in hexadecimal and decimal,
// the validity, the key and the authority's identifiers.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

class PKCS11Interface;

namespace QelCertMgrc {
class X509Certificate;
}
namespace CardMgrQelPKIParser {
class Certificate;
}

struct CertificateDisplayData {
    // CKA_ID of the card object; empty for certificates given as bytes.
    QByteArray keyId;
    QStringList issuerLines;
    QStringList subjectLines;
    // The digits of the subject's "serialNumber=Qel ..." attribute and its
    // line, which the personal certificate shows apart; -1 without one.
    QString qelId;
    int qelIdLine = -1;
    QString brelId;
    QString serialText;
    QDateTime validFrom;
    QDateTime validTo;
    int keyAlgorithm = 4;
    int keyBits = 0;
    bool qualified = false;
    QString duoraId;
    QByteArray subjectKeyId;
    QByteArray publicKey;
    PKCS11Interface* facade = nullptr;

    // StdLibException 100 for empty bytes; the parser's exceptions pass.
    void fillFromDer(const QByteArray& der);
    // CKA_ID (InvalidOperation when unset, StdLibException 100 when empty),
    // then CKA_VALUE as by fillFromDer.
    void fillFromObject(const QelCertMgrc::X509Certificate& certificate);
    void fillFromCertificate(const CardMgrQelPKIParser::Certificate& certificate);

    // The subject lines without the Qel identifier's line.
    QStringList personalSubjectLines() const;
};

// One line per relative distinguished name of a DER Name, in the
// certificate's order, each printed as the whole name is printed. A ',' or
// '=' inside a value stays inside its line. Empty for an empty or
// undecodable name.
QStringList nameLines(const QByteArray& nameDer, int* qelIdLine = nullptr, QString* qelId = nullptr);

// "%1 (hex)\n%2 (dec)".
QString serialText(const CardMgrQelPKIParser::Certificate& certificate);

// 64-bit seconds since 1970 in UTC, also before 1970 and after 2038.
QDateTime dateFromSeconds(int64_t seconds);
