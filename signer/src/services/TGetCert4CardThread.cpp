/*
 * Fetches from a web service the certificates that belong to keys already held by a cryptographic
 * provider, and imports them next to those keys. The worker goes straight through: list the keys,
 * hash each public key, post the digests, match the answer to the keys, import. A PendingKey
 * record carries one key along this path and gains its certificate and issuer on the way. The
 * state lives in a shared Work object that the thread body holds as well, so it can outlast the
 * TGetCert4CardThread that started it.
 */
#include "signer/services/TGetCert4CardThread.h"

#include "signer/TLog.h"
#include "signer/TUtil.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/services/Cert4CardGetCertificatesAnsw.h"
#include "signer/services/Cert4CardGetCertificatesReq.h"
#include "signer/services/XmlScriptCall.h"
#include "signer/services/TarnelUtils.h"

#include <algorithm>

namespace {

constexpr uint32_t kCalgSha1 = 0x8004;
// Ask every server of the authority.
constexpr int kAllServers = 3;

// The certificate inside a QELCMF package: after the magic, the signature's
// length and the signature.
bool ReadCmfPackage(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& certificate)
{
    // A package of 10 bytes or fewer is refused here, before its header is taken apart.
    return bytes.size() > 10 && TCryptoapi::StripCmfHeader(bytes, certificate);
}

// The certificate inside an OXB (QELSIG1) signed file.
bool ReadOxbFile(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& certificate)
{
    return bytes.size() > 71 && TCryptoapi::StripSig1Header(bytes, certificate);
}

// The Base64 body of an armoured text (or of bare Base64 text).
bool DecodeArmoredBase64(const std::string& text, std::vector<uint8_t>& bytes)
{
    // An empty result counts as a failure, so callers need no check of their own for text without
    // a body.
    return TBase64().Decode(text, bytes) && !bytes.empty();
}

} // namespace

TGetCert4CardThread::TGetCert4CardThread(const std::string& providerName, const std::string& lookupUrl,
                                         std::shared_ptr<TCertEngineServices> engine)
    : TThread(u"TGetCert4CardThread"), work_(std::make_shared<Work>(providerName, lookupUrl, std::move(engine)))
{
}

bool TGetCert4CardThread::Start(bool suspended)
{
    // The body captures the shared pointer and not this, because the thread is detached and may
    // still run after the object is gone. The count is stored once Run has returned, which is
    // after phase reaches kDone but before the thread reports its end.
    return Create(suspended, [work = work_] { work->importedCount.store(work->Run()); });
}

std::string TGetCert4CardThread::DescribeKey(const TCertKeyInfo& key)
{
    // The key length is given in bits, from the size of the stored public key: 256 bytes are
    // written as key_len=2048.
    return "store_name=" + key.storeName + "," + "prov_name=" + key.providerName + "," +
           "prov_type=" + std::to_string(key.providerType) + "," + "container=" + key.containerName + "," +
           "key_spec=" + std::to_string(key.keySpec) + "," + "key_len=" + std::to_string(key.publicKey.size() * 8);
}

int32_t TGetCert4CardThread::Work::Run()
{
    // The request names the digest by its OID; it comes from the same constant the keys are hashed
    // with below, so the two must change together.
    const std::string algorithm = TCryptoapi::AlgIdToOid(kCalgSha1, 0);
    phase = kListing;
    std::vector<TCertInfo> certificates;
    std::vector<TCertInfo> keys;
    // A null engine ends up on the same path as a failed listing: nothing is asked and the count
    // is 0.
    const bool listed = engine && engine->EnumCertsAndKeys(providerName, certificates, keys) == 0;
    if (!listed || keys.empty()) {
        TLog::Write(4, "DoGetCert4Card():EnumCertsAndKeys(): stat=%d nkeys=%d", listed ? 1 : 0,
                    static_cast<int>(keys.size()));
        phase = kDone;
        return 0;
    }
    TCryptoapi crypto;
    std::vector<PendingKey> pending;
    std::string digests;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].key.publicKey.empty())
            continue;
        // The digest is taken over the key bytes in reverse order. Only this copy is turned round;
        // the stored key keeps its order, since ImportCertificates later compares it byte for byte
        // with the key in each certificate.
        std::vector<uint8_t> modulus(keys[i].key.publicKey.rbegin(), keys[i].key.publicKey.rend());
        std::vector<uint8_t> digest;
        // A key that cannot be hashed is left out of both the request and the pending list, and
        // the others go on.
        if (!crypto.HashData(modulus, kCalgSha1, digest))
            continue;
        PendingKey record;
        record.key = keys[i];
        record.digest = TUtil::BinToHex(digest.data(), digest.size(), 0, nullptr);
        if (i != 0)
            digests += '\n';
        digests += record.digest;
        pending.push_back(std::move(record));
    }
    phase = kAsking;
    std::vector<std::string> certificateTexts;
    std::vector<std::string> caTexts;
    const bool answered = CallWebScript(algorithm, 1, digests, certificateTexts, caTexts);
    phase = kImporting;
    const int32_t count = answered ? ImportCertificates(pending, certificateTexts, caTexts) : 0;
    phase = kDone;
    return count;
}

// Returns true only when the request was built, sent and answered with result 0. Each failure ends
// the run with a count of 0, since Run then skips the import.
bool TGetCert4CardThread::Work::CallWebScript(const std::string& algorithm, int validOnly, const std::string& digests,
                                              std::vector<std::string>& certificates,
                                              std::vector<std::string>& caCertificates)
{
    Cert4CardGetCertificatesReq request;
    if (request.BuildRequest(algorithm, validOnly, kAllServers, digests) != 0) {
        TLog::Write(1, "CallWebScript():BuildRequest(): %s", request.GetErrorText().c_str());
        return false;
    }
    std::vector<uint8_t> answerBody;
    if (!PostXmlRequest(lookupUrl, request, answerBody))
        return false;
    Cert4CardGetCertificatesAnsw answer;
    const int result = answer.ProcessAnswer(answerBody, certificates, caCertificates);
    if (result == 0)
        return true;
    LogAnswerError(result, answer.Info());
    return false;
}

// Works in three passes: decode the issuers, give each key its certificate and issuer, then
// import. The issuers come first because the second pass searches them for every match.
int32_t TGetCert4CardThread::Work::ImportCertificates(std::vector<PendingKey>& keys,
                                                      const std::vector<std::string>& certificates,
                                                      const std::vector<std::string>& caCertificates)
{
    if (keys.empty())
        return 0;
    std::vector<PendingKey> cas;
    for (const std::string& text : caCertificates) {
        PendingKey ca;
        std::vector<uint8_t> certificate;
        bool obtained = false;
        // The end marker tells the form of the text. For the two package forms the whole package
        // is kept beside the certificate taken out of it, because ImportIssuer may have to hand
        // over the package itself. Text without either marker is decoded as a plain certificate.
        if (text.find("-----END CMF-----") != std::string::npos) {
            obtained = DecodeArmoredBase64(text, ca.cmfPackage) && ReadCmfPackage(ca.cmfPackage, certificate);
        } else if (text.find("-----END OXB-----") != std::string::npos) {
            obtained = DecodeArmoredBase64(text, ca.oxbFile) && ReadOxbFile(ca.oxbFile, certificate);
        } else {
            obtained = DecodeArmoredBase64(text, certificate);
        }
        if (obtained && CertInfoFromDer(certificate, ca.issuer))
            cas.push_back(std::move(ca));
    }

    TCryptoapi crypto;
    for (PendingKey& pending : keys) {
        // The search does not stop at a match. The key data stays the same when the record is
        // replaced, so a later certificate for the same key still matches and takes the place of
        // the earlier one.
        for (const std::string& text : certificates) {
            TCertInfo record;
            if (!CertInfoFromPem(text, record) || !TUtil::BytesEqual(record.key.publicKey, pending.key.key.publicKey))
                continue;
            // The decoded certificate knows nothing of the card, so container, reader and card
            // name are carried over from the listed key before the record replaces it.
            record.key = pending.key.key;
            record.readerName = pending.key.readerName;
            record.cardName = pending.key.cardName;
            pending.key = record;
            // All issuers are tried, since the same one may arrive in several forms. If it comes
            // once as CMF and once as OXB, the key ends up with both packages and ImportIssuer can
            // choose.
            for (const PendingKey& ca : cas) {
                if (ca.issuer.der.empty() || !crypto.IsIssuedBy(pending.key.der, ca.issuer.der))
                    continue;
                pending.issuer = ca.issuer;
                if (!ca.cmfPackage.empty())
                    pending.cmfPackage = ca.cmfPackage;
                if (!ca.oxbFile.empty())
                    pending.oxbFile = ca.oxbFile;
            }
        }
    }

    int32_t count = 0;
    // Keys that still have no certificate, or no provider information to import to, are passed
    // over and not counted.
    for (PendingKey& pending : keys)
        if (!pending.key.der.empty() && pending.key.HasKeyProvInfo() && ImportOne(pending))
            ++count;
    return count;
}

bool TGetCert4CardThread::Work::ImportOne(PendingKey& pending)
{
    const TCertInfo& key = pending.key;
    const std::string container = engine->MakeFullContainerName(key.readerName, key.key.containerName);
    TLog::Write(4, "importuji '%s' do %s typ %d csp %s", key.subjectDn.c_str(), container.c_str(),
                static_cast<int>(key.key.keySpec), DescribeKey(key.key).c_str());
    const TCryptProvider provider(key.key.providerName, key.key.providerType);
    if (engine->ImportCertificate(provider, key.cardName, container, key.key.keySpec, key.der))
        return true;
    // Only the "not found" error is taken as a missing issuer. The issuer is then imported and the
    // certificate tried once more; any other error goes straight to the failure below.
    if (engine->GetLastError() == TarnelUtils::kNteNotFound) {
        TLog::Write(4, "no issuer, cn %s", pending.issuer.subjectName.c_str());
        if (ImportIssuer(pending, provider) &&
            engine->ImportCertificate(provider, key.cardName, container, key.key.keySpec, key.der))
            return true;
    }
    TLog::Write(1, "certifikat se nepodarilo importovat");
    return false;
}

// Chooses the form in which the provider gets the issuer. A minidriver card takes the OXB file
// first, then the CMF package; a provider accepted by IsTarnelCsp takes the CMF package; otherwise
// the bare certificate is used.
bool TGetCert4CardThread::Work::ImportIssuer(const PendingKey& pending, const TCryptProvider& provider)
{
    const TCertInfo& key = pending.key;
    const std::vector<uint8_t>* data = &pending.issuer.der;
    bool package = false;
    if (TarnelUtils::IsMinidriverCardProvider(provider, key.cardName)) {
        if (!pending.oxbFile.empty())
            data = &pending.oxbFile;
        else if (!pending.cmfPackage.empty())
            data = &pending.cmfPackage;
        package = data != &pending.issuer.der;
    } else if (!pending.cmfPackage.empty() && TarnelUtils::IsTarnelCsp(provider)) {
        data = &pending.cmfPackage;
        package = true;
    }
    return engine->ImportIssuerCertificate(provider, key.cardName, key.readerName, *data, package);
}
