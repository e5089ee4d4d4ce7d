// TCryptoapi: certificate records from certificate contexts, encodings,
// texts and container keys, and contexts back from records.
#include <cstring>

#include "platform/CryptoApiCertChecks.h"
#include "platform/CryptoApiCertNames.h"
#include "platform/CryptoApiDecode.h"
#include "platform/LastError.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "signer/TLog.h"
#include "signer/TUtil.h"
#include "signer/certificates/TAsn1Coder.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TCryptoapi.h"

using namespace qelwin;

namespace {

constexpr DWORD kNameBuffer = 1024;

template <class T>
const T* As(const std::vector<uint64_t>& buffer) {
    return buffer.empty() ? nullptr : reinterpret_cast<const T*>(buffer.data());
}

std::vector<uint64_t> DecodeExtension(const CERT_INFO& info, const char* oid, LPCSTR type) {
    const CERT_EXTENSION* ext = CertFindExtension(oid, info.cExtension, info.rgExtension);
    if (ext == nullptr)
        return {};
    return CryptDecodeObjectToBuffer(type, ext->Value.pbData, ext->Value.cbData);
}

std::string Utf8OfUtf16(const WCHAR* text, size_t length) {
    auto wide = Utf16ToWide(std::u16string(text, length));
    return wide ? WideToUtf8Lossy(*wide) : std::string();
}

std::string Utf8OfUtf16(const WCHAR* text) {
    size_t length = 0;
    while (text != nullptr && text[length] != 0)
        ++length;
    return Utf8OfUtf16(text, length);
}

// A name text by the size protocol; false when the call gives nothing.
template <class Call>
bool NameText(Call call, std::string& out) {
    const DWORD needed = call(nullptr, 0);
    if (needed == 0)
        return false;
    std::string buffer(needed, '\0');
    call(buffer.data(), needed);
    out = buffer.c_str();
    return true;
}

template <class Call>
bool WideNameText(Call call, std::u16string& out) {
    const DWORD needed = call(nullptr, 0);
    if (needed == 0)
        return false;
    std::u16string buffer(needed, u'\0');
    call(buffer.data(), needed);
    out = buffer.c_str();
    return true;
}

std::vector<uint8_t> BlobBytes(const CRYPTOAPI_BLOB& blob) {
    return blob.cbData == 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(blob.pbData, blob.pbData + blob.cbData);
}

uint64_t FileTimeValue(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

} // namespace

std::string TCryptoapi::SerialToHex(const std::vector<uint8_t>& serial, const std::string& separator) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = serial.size(); i-- > 0;) {
        out += kDigits[serial[i] >> 4];
        out += kDigits[serial[i] & 0x0F];
        out += separator;
    }
    return out;
}

bool TCryptoapi::DecodeName(const CERT_NAME_BLOB& name, std::vector<TRDNAttr>& attributes) {
    const std::vector<uint64_t> buffer = CryptDecodeObjectToBuffer(X509_NAME, name.pbData, name.cbData);
    const auto* info = As<CERT_NAME_INFO>(buffer);
    if (info == nullptr)
        return false;
    bool any = false;
    for (DWORD r = 0; r < info->cRDN; ++r)
        for (DWORD a = 0; a < info->rgRDN[r].cRDNAttr; ++a) {
            const CERT_RDN_ATTR& attr = info->rgRDN[r].rgRDNAttr[a];
            char text[kNameBuffer];
            if (CertRDNValueToStrA(attr.dwValueType, &attr.Value, text, sizeof text) == 0)
                continue;
            attributes.emplace_back(attr.pszObjId, text, attr.dwValueType);
            any = true;
        }
    return any;
}

bool TCryptoapi::ReadAltNames(const CERT_INFO& info, std::vector<TRDNAttr>& names) {
    std::vector<uint64_t> buffer = DecodeExtension(info, szOID_SUBJECT_ALT_NAME2, szOID_SUBJECT_ALT_NAME2);
    if (buffer.empty())
        buffer = DecodeExtension(info, szOID_SUBJECT_ALT_NAME, szOID_SUBJECT_ALT_NAME);
    const auto* list = As<CERT_ALT_NAME_INFO>(buffer);
    if (list == nullptr)
        return false;
    for (DWORD i = 0; i < list->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = list->rgAltEntry[i];
        const std::string choice = std::to_string(entry.dwAltNameChoice);
        switch (entry.dwAltNameChoice) {
        case CERT_ALT_NAME_OTHER_NAME: {
            const std::vector<uint64_t> value = CryptDecodeObjectToBuffer(
                X509_NAME_VALUE, entry.pOtherName->Value.pbData, entry.pOtherName->Value.cbData);
            const auto* nameValue = As<CERT_NAME_VALUE>(value);
            if (nameValue == nullptr)
                continue;
            const CERT_RDN_VALUE_BLOB& bytes = nameValue->Value;
            std::string text;
            if (nameValue->dwValueType == CERT_RDN_BMP_STRING || nameValue->dwValueType == CERT_RDN_UTF8_STRING)
                text = Utf8OfUtf16(reinterpret_cast<const WCHAR*>(bytes.pbData), bytes.cbData / 2);
            else if (bytes.cbData != 0)
                text.assign(reinterpret_cast<const char*>(bytes.pbData), bytes.cbData);
            TRDNAttr attr(entry.pOtherName->pszObjId, text, nameValue->dwValueType);
            attr.otherName = 1;
            names.push_back(attr);
            break;
        }
        case CERT_ALT_NAME_RFC822_NAME:
        case CERT_ALT_NAME_DNS_NAME:
        case CERT_ALT_NAME_URL: names.emplace_back(choice, Utf8OfUtf16(entry.pwszURL)); break;
        case CERT_ALT_NAME_IP_ADDRESS: {
            std::string text;
            for (DWORD b = 0; b < entry.IPAddress.cbData; ++b)
                text += (b != 0 ? "." : "") + std::to_string(entry.IPAddress.pbData[b]);
            names.emplace_back(choice, text);
            break;
        }
        default: break;
        }
    }
    return true;
}

bool TCryptoapi::ReadPolicies(const CERT_INFO& info, std::vector<std::string>& policies) {
    const auto buffer = DecodeExtension(info, "2.5.29.32", X509_SEQUENCE_OF_ANY);
    const auto* list = As<CRYPT_SEQUENCE_OF_ANY>(buffer);
    if (list == nullptr)
        return false;
    TAsn1Coder coder;
    for (DWORD i = 0; i < list->cValue; ++i) {
        std::string oid;
        if (coder.DecodeFirstOID(BlobBytes(list->rgValue[i]), oid))
            policies.push_back(oid);
    }
    return true;
}

bool TCryptoapi::ReadEnhancedKeyUsage(PCCERT_CONTEXT context, std::vector<TRDNAttr>& usages) {
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(context, 0, nullptr, &size))
        return GetLastError() == static_cast<uint32_t>(CRYPT_E_NOT_FOUND);
    std::vector<uint64_t> buffer((size + 7) / 8);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!CertGetEnhancedKeyUsage(context, 0, usage, &size))
        return false;
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        usages.emplace_back(usage->rgpszUsageIdentifier[i], "");
    return true;
}

bool TCryptoapi::ReadQcStatements(const CERT_INFO& info, std::vector<std::string>& statements) {
    const auto buffer = DecodeExtension(info, "1.3.6.1.5.5.7.1.3", X509_SEQUENCE_OF_ANY);
    const auto* list = As<CRYPT_SEQUENCE_OF_ANY>(buffer);
    if (list == nullptr)
        return false;
    TAsn1Coder coder;
    for (DWORD i = 0; i < list->cValue; ++i) {
        std::string oid;
        if (coder.DecodeFirstOID(BlobBytes(list->rgValue[i]), oid))
            statements.push_back(oid);
    }
    return true;
}

bool TCryptoapi::ReadDuoraId(const CERT_INFO& info, std::string& text) {
    const auto buffer = DecodeExtension(info, "1.3.6.1.4.1.58213.4.3", X509_NAME_VALUE);
    const auto* value = As<CERT_NAME_VALUE>(buffer);
    if (value == nullptr)
        return false;
    char out[kNameBuffer];
    CertRDNValueToStrA(value->dwValueType, &value->Value, out, sizeof out);
    text = out;
    return true;
}

bool TCryptoapi::ReadKeyId(const CERT_INFO& info, KeyIdKind kind, std::vector<uint8_t>& keyId) {
    if (kind == KeyIdKind::Authority) {
        const auto buffer = DecodeExtension(info, szOID_AUTHORITY_KEY_IDENTIFIER2, X509_AUTHORITY_KEY_ID2);
        const auto* aki = As<CERT_AUTHORITY_KEY_ID2_INFO>(buffer);
        if (aki == nullptr)
            return false;
        keyId = BlobBytes(aki->KeyId);
        return true;
    }
    const auto buffer = DecodeExtension(info, "2.5.29.14", X509_OCTET_STRING);
    const auto* ski = As<CRYPT_DATA_BLOB>(buffer);
    if (ski == nullptr)
        return false;
    keyId = BlobBytes(*ski);
    return true;
}

std::string TCryptoapi::GetUserId(const std::vector<TRDNAttr>& subjectAttrs, const std::vector<TRDNAttr>& altNames) {
    return UserIdOf(altNames, subjectAttrs);
}

void TCryptoapi::ReadKeyInfo(PCCERT_CONTEXT context, TCertInfo& record) {
    const CERT_PUBLIC_KEY_INFO& key = context->pCertInfo->SubjectPublicKeyInfo;
    const std::vector<uint64_t> blob = CryptDecodeObjectToBuffer(RSA_CSP_PUBLICKEYBLOB, key.PublicKey.pbData,
                                                                 key.PublicKey.cbData);
    if (!blob.empty()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(blob.data());
        RSAPUBKEY rsa;
        std::memcpy(&rsa, bytes + sizeof(BLOBHEADER), sizeof rsa);
        if (bytes[0] == PUBLICKEYBLOB)
            record.key.publicKey.assign(bytes + 20, bytes + 20 + rsa.bitlen / 8);
    }
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
        return;
    std::vector<uint64_t> buffer((size + 7) / 8);
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
        return;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    const std::string container = Utf8OfUtf16(info->pwszContainerName);
    const std::string provider = Utf8OfUtf16(info->pwszProvName);
    if (container.empty() || provider.empty()) {
        TLog::Write(2, "'%s': no CRYPT_KEY_PROV_INFO", record.subjectName.c_str());
        return;
    }
    record.key.providerName = provider;
    record.key.providerType = info->dwProvType;
    record.key.containerName = container;
    record.key.keySpec = info->dwKeySpec;
    record.key.keyFlags = info->dwFlags;
}

bool TCryptoapi::FillRecord(PCCERT_CONTEXT context, TCertInfo& record) {
    if (context == nullptr || (context->dwCertEncodingType & X509_ASN_ENCODING) == 0)
        return false;
    record.Clear();
    const CERT_INFO& info = *context->pCertInfo;
    NameText([&](char* out, DWORD n) { return CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, out, n); },
             record.subjectName);
    NameText([&](char* out, DWORD n) { return CertNameToStrA(kSignerEncoding, &info.Subject, CERT_X500_NAME_STR, out, n); },
             record.subjectDn);
    WideNameText([&](WCHAR* out, DWORD n) {
        return CertGetNameStringW(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, out, n);
    }, record.subjectNameW);
    WideNameText([&](WCHAR* out, DWORD n) { return CertNameToStrW(kSignerEncoding, &info.Subject, CERT_X500_NAME_STR, out, n); },
                 record.subjectDnW);
    NameText([&](char* out, DWORD n) {
        return CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr, out, n);
    }, record.issuerName);
    NameText([&](char* out, DWORD n) { return CertNameToStrA(kSignerEncoding, &info.Issuer, CERT_X500_NAME_STR, out, n); },
             record.issuerDn);
    record.serialNumber = BlobBytes(info.SerialNumber);
    ReadKeyId(info, KeyIdKind::Authority, record.authorityKeyId);
    ReadKeyId(info, KeyIdKind::Subject, record.subjectKeyId);
    record.signatureAlgorithmOid = info.SignatureAlgorithm.pszObjId ? info.SignatureAlgorithm.pszObjId : "";
    record.hashAlgorithmOid =
        AlgIdToOid(OidToAlgId(record.signatureAlgorithmOid), CRYPT_HASH_ALG_OID_GROUP_ID);
    if (!TBase64().Encode(context->pbCertEncoded, context->cbCertEncoded, record.base64))
        return false;
    record.pem = TBase64::CertificatePEM(record.base64);
    record.der.assign(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
    DecodeName(info.Subject, record.subjectRdns);
    DecodeName(info.Issuer, record.issuerRdns);
    ReadAltNames(info, record.altNames);
    record.userId = GetUserId(record.subjectRdns, record.altNames);
    record.serialHex = TUtil::ToUpper(SerialToHex(record.serialNumber, ""));
    uint8_t usage[2] = {0, 0};
    if (CertGetIntendedKeyUsage(kSignerEncoding, &info, usage, sizeof usage))
        record.keyUsage = usage[0] | (uint32_t{usage[1]} << 8);
    ReadEnhancedKeyUsage(context, record.enhancedKeyUsage);
    ReadPolicies(info, record.policyOids);
    record.hasQcStatements = ReadQcStatements(info, record.qcStatementOids) ? 1 : 0;
    ReadDuoraId(info, record.duoraRequestNumber);
    record.version = info.dwVersion;
    record.notBefore = FileTimeValue(info.NotBefore);
    record.notAfter = FileTimeValue(info.NotAfter);
    uint8_t sha1[20];
    DWORD sha1Size = sizeof sha1;
    if (CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, sha1, &sha1Size))
        record.thumbprintHex = TUtil::ToUpper(TUtil::BinToHex(sha1, sha1Size, 2, " "));
    ReadKeyInfo(context, record);
    record.publicKeyBits = CertGetPublicKeyLength(kSignerEncoding, &info.SubjectPublicKeyInfo);
    return true;
}

bool TCryptoapi::RecordFromEncoded(const std::vector<uint8_t>& der, TCertInfo& record) {
    if (der.empty() || der.size() > UINT32_MAX)
        return false;
    PCCERT_CONTEXT context = CertCreateCertificateContext(kSignerEncoding, der.data(), static_cast<DWORD>(der.size()));
    if (context == nullptr)
        return false;
    const bool filled = FillRecord(context, record);
    CertFreeCertificateContext(context);
    return filled;
}

bool TCryptoapi::RecordFromText(const std::string& text, TCertInfo& record) {
    std::vector<uint8_t> der;
    return TBase64().Decode(text, der) && RecordFromEncoded(der, record);
}

bool TCryptoapi::RecordFromKey(HCRYPTPROV provider, DWORD keySpec, TCertInfo& record) {
    HCRYPTKEY key = 0;
    if (!CryptGetUserKey(provider, keySpec, &key))
        return false;
    std::vector<uint8_t> der(8192);
    DWORD size = static_cast<DWORD>(der.size());
    bool ok = CryptGetKeyParam(key, KP_CERTIFICATE, der.data(), &size, 0);
    if (!ok && GetLastErrorCode() == static_cast<uint32_t>(ERROR_MORE_DATA)) {
        der.resize(size);
        ok = CryptGetKeyParam(key, KP_CERTIFICATE, der.data(), &size, 0);
    }
    CryptDestroyKey(key);
    if (!ok)
        return false;
    der.resize(size);
    return RecordFromEncoded(der, record);
}

bool TCryptoapi::ReadPublicKeyModulus(HCRYPTPROV provider, DWORD keySpec, std::vector<uint8_t>& modulus) {
    HCRYPTKEY key = 0;
    if (!CryptGetUserKey(provider, keySpec, &key))
        return false;
    DWORD size = 0;
    bool ok = CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &size);
    std::vector<uint8_t> blob(size);
    ok = ok && CryptExportKey(key, 0, PUBLICKEYBLOB, 0, blob.data(), &size);
    CryptDestroyKey(key);
    if (!ok || size < 20 || blob[0] != PUBLICKEYBLOB)
        return false;
    RSAPUBKEY rsa;
    std::memcpy(&rsa, blob.data() + sizeof(BLOBHEADER), sizeof rsa);
    if (size - 20 < rsa.bitlen / 8)
        return false;
    modulus.assign(blob.begin() + 20, blob.begin() + 20 + rsa.bitlen / 8);
    return true;
}

bool TCryptoapi::RecordFromKeyOrModulus(HCRYPTPROV provider, DWORD keySpec, TCertInfo& record) {
    return RecordFromKey(provider, keySpec, record) || ReadPublicKeyModulus(provider, keySpec, record.key.publicKey);
}

PCCERT_CONTEXT TCryptoapi::GetCertContext(const TCertInfo& record) {
    std::vector<uint8_t> der = record.der;
    if (der.empty() && !TBase64().Decode(record.pem, der))
        return nullptr;
    PCCERT_CONTEXT context = CertCreateCertificateContext(kSignerEncoding, der.data(), static_cast<DWORD>(der.size()));
    if (context == nullptr)
        return nullptr;
    std::u16string container = WideToUtf16(Utf8ToWideLossy(record.key.containerName)).value_or(std::u16string());
    std::u16string provider = WideToUtf16(Utf8ToWideLossy(record.key.providerName)).value_or(std::u16string());
    CRYPT_KEY_PROV_INFO info{};
    info.pwszContainerName = container.data();
    info.pwszProvName = provider.data();
    info.dwProvType = record.key.providerType;
    info.dwFlags = record.key.keyFlags;
    info.dwKeySpec = record.key.keySpec;
    CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
    return context;
}
