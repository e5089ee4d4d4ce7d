#include "pki2/CertificatesTools.h"

#include "pki2/CSPApi.h"
#include "pki2/ICertificate.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <crypt2/Base64.h>
#include <crypt2/X509Certificate.h>

#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace QelPKI2Lib {

namespace {

using Bytes = CertificatesTools::Bytes;
using Text = CertificatesTools::Text;

Text UpToNul(const Text& text) {
    return Text(text.c_str());
}

uint32_t LittleEndian32(const Bytes& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

Bytes Base64Decode(const std::string& text) {
    QelCrypt2Lib::ByteArray out;
    QelCrypt2Lib::Base64Decode(text.c_str(), out);
    return Bytes(out.data(), out.size());
}

bool ArmourLetter(char c) {
    return (c >= 'A' && c <= 'Z') || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The body between the first armour line (five hyphens, capitals and white
// space, five hyphens) and the nearest armour line after it, at least one
// character long, as its first position and length. One pass over the text
// without a table per character: a backtracking pattern search exhausts the
// stack on bodies of a few hundred kilobytes, and tables of the text's size
// cost many times the text.
bool FindArmouredBody(const std::string& text, size_t& bodyStart, size_t& bodyLength) {
    const size_t n = text.size();
    auto hyphens = [&](size_t p) { return p + 5 <= n && text.compare(p, 5, "-----") == 0; };
    // The end of an armour line that starts at p, or 0. A letter run is
    // scanned only after five hyphens, which no letter of a run is: every
    // character is looked at a bounded number of times.
    auto armourEnd = [&](size_t p) -> size_t {
        if (!hyphens(p) || p + 5 >= n || !ArmourLetter(text[p + 5]))
            return 0;
        size_t q = p + 5;
        while (q < n && ArmourLetter(text[q]))
            ++q;
        return hyphens(q) ? q + 5 : 0;
    };
    size_t open = 0;
    while (open < n && armourEnd(open) == 0)
        ++open;
    if (open >= n)
        return false;
    const size_t start = armourEnd(open);
    for (size_t close = start + 1; close < n; ++close)
        if (armourEnd(close) != 0) {
            bodyStart = start;
            bodyLength = close - start;
            return true;
        }
    return false;
}

// The certificate bytes must give a CryptoAPI certificate context.
void ProveCertificate(const Bytes& der) {
    CSPApi::CreateCertContext(der);
}

} // namespace

Bytes CertificatesTools::PemToDer(const Text& pem) {
    // Up to the first zero byte, without line breaks, in place.
    std::string work(pem.c_str());
    work.erase(std::remove_if(work.begin(), work.end(), [](char c) { return c == '\n' || c == '\r'; }), work.end());
    Bytes der;
    size_t start = 0, length = 0;
    if (FindArmouredBody(work, start, length)) {
        // Every backslash-n pair goes, also those that a removal brings
        // together, in one pass over the body (in place: the kept part
        // never overtakes the part read).
        size_t kept = 0;
        for (size_t at = start; at < start + length; ++at) {
            const char c = work[at];
            if (c == 'n' && kept > 0 && work[kept - 1] == '\\')
                --kept;
            else
                work[kept++] = c;
        }
        work.resize(kept);
        der = Base64Decode(work);
    }
    if (der.empty())
        QelPKI2Exception::ThrowAndLog(102, qelstd::QelBasicString<wchar_t>(
                                               L"This does not contain valid PEM!\n" +
                                               Utils::MultiByte2WideChar(Utils::Excerpt(pem.c_str()), "UTF-8")));
    return der;
}

Bytes CertificatesTools::Base64ToDer(Text text) {
    if (text.find("-----BEGIN") != Text::npos)
        return PemToDer(text);
    return Base64Decode(text);
}

RootCertificate CertificatesTools::ConvertRootCertificate(const Text& text) {
    RootCertificate record;
    record.pem = text;
    record.der = PemToDer(text);
    const bool cmf = text.find("-----BEGIN CMF-----") != Text::npos;
    const bool oxb = !cmf && text.find("-----BEGIN OXB-----") != Text::npos;
    if (cmf || oxb) {
        if (cmf) {
            record.cmf = record.der;
            record.der = GetCertFromCMF(record.cmf);
        } else {
            record.oxb = record.der;
            record.der = GetCertFromOXB(record.oxb);
        }
        QelCrypt2Lib::X509Certificate certificate;
        certificate.Import(record.der.data(), static_cast<int>(record.der.size()));
        record.pem = certificate.ExportPEM();
    }
    return record;
}

qelstd::QelVector<RootCertificate> CertificatesTools::ConvertRootCertificates(const qelstd::QelVector<Text>& texts) {
    qelstd::QelVector<RootCertificate> records;
    for (const Text& text : texts)
        records.push_back(ConvertRootCertificate(text));
    return records;
}

Bytes CertificatesTools::GetCertFromCMF(const Bytes& container) {
    const size_t size = container.size();
    if (size <= 6 || std::memcmp(container.data(), "QELCMF", 6) != 0 || size <= 10 ||
        size <= 10 + static_cast<uint64_t>(LittleEndian32(container, 6)))
        QelPKI2Exception::Throw(219, L"CertificatesTools::GetCertFromCMF bad CMF format!");
    const Bytes der(container.data() + 10 + LittleEndian32(container, 6), size - 10 - LittleEndian32(container, 6));
    ProveCertificate(der);
    return der;
}

Bytes CertificatesTools::GetCertFromCMF(const char* armoured) {
    return GetCertFromCMF(PemToDer(armoured != nullptr ? armoured : ""));
}

Bytes CertificatesTools::GetCertFromOXB(const Bytes& container) {
    const size_t size = container.size();
    if (size < 7 || std::memcmp(container.data(), "QELSIG1", 7) != 0 || size < 71 ||
        size < 71 + static_cast<uint64_t>(LittleEndian32(container, 67)))
        QelPKI2Exception::Throw(219, L"CertificatesTools::GetCertFromOXB bad OXB format!");
    const size_t start = 71 + LittleEndian32(container, 67);
    const Bytes der(container.data() + start, size - start);
    ProveCertificate(der);
    return der;
}

Bytes CertificatesTools::GetCertFromOXB(const char* armoured) {
    return GetCertFromOXB(PemToDer(armoured != nullptr ? armoured : ""));
}

RootCertificate CertificatesTools::GetIssuerCertificate(const Bytes& certificate,
                                                        const qelstd::QelVector<Text>& candidates) {
    for (const RootCertificate& record : ConvertRootCertificates(candidates))
        if (ICertificate::CheckIssuer(certificate, record.der))
            return record;
    return RootCertificate();
}

RootCertificate CertificatesTools::GetIssuerCertificate(const Text& certificatePem,
                                                        const qelstd::QelVector<Text>& candidates) {
    return GetIssuerCertificate(PemToDer(certificatePem), candidates);
}

Bytes CertificatesTools::GetPublicKeyHash(const Bytes& der) {
    const unsigned char* p = der.data();
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    const Bytes hash = QelPKI2Lib::GetPublicKeyHash(certificate != nullptr ? X509_get_X509_PUBKEY(certificate) : nullptr);
    X509_free(certificate);
    return hash;
}

Bytes CertificatesTools::GetPublicKeyHash(qelwin::PCCERT_CONTEXT context) {
    if (context == nullptr)
        return QelPKI2Lib::GetPublicKeyHash(static_cast<const X509_PUBKEY*>(nullptr));
    return GetPublicKeyHash(Bytes(context->pbCertEncoded, context->cbCertEncoded));
}

Bytes CertificatesTools::GetPublicKeyHashFromRequest(const Text& pem) {
    const Bytes der = PemToDer(pem);
    const unsigned char* p = der.data();
    X509_REQ* request = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
    const Bytes hash = QelPKI2Lib::GetPublicKeyHash(request != nullptr ? X509_REQ_get_X509_PUBKEY(request) : nullptr);
    X509_REQ_free(request);
    return hash;
}

Bytes CertificatesTools::RequestPemToDer(const Text& text) {
    const Text body = UpToNul(text);
    const auto n = static_cast<uint32_t>(body.size());
    Bytes framed;
    framed.push_back(0);
    for (int shift = 0; shift < 32; shift += 8)
        framed.push_back(static_cast<unsigned char>(n >> shift));
    framed.insert(framed.end(), body.begin(), body.end());
    return framed;
}

// Fewer than five bytes hold no text.
Text CertificatesTools::RequestPemBytesToString(const Bytes& framed) {
    if (framed.size() <= 5)
        return {};
    return Text(reinterpret_cast<const char*>(framed.data()) + 5, framed.size() - 5);
}

Text CertificatesTools::RequestPemStringToBytes(const Text& text) {
    return UpToNul(text);
}

} // namespace QelPKI2Lib
