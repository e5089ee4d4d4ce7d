#include "Provider/Pkcs11SignMechanisms.h"

#include "pki2/QelPKI2Exception.h"

#include <certmgr/MechanismParameter.h>

#include <string>

namespace QelPKI2Lib {
namespace {

struct DigestInfoPrefix {
    const char* name;
    std::initializer_list<unsigned char> prefix;
};

const DigestInfoPrefix kPrefixes[] = {
    {"sha1", {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14}},
    {"sha224", {0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00,
                0x04, 0x1c}},
    {"sha256", {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00,
                0x04, 0x20}},
    {"sha384", {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00,
                0x04, 0x30}},
    {"sha512", {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00,
                0x04, 0x40}},
    {"md4", {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10}},
    {"md5", {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10}},
};

struct PssHash {
    const char* name;
    CK_MECHANISM_TYPE hash;
    CK_RSA_PKCS_MGF_TYPE mgf;
};

const PssHash kPssHashes[] = {
    {"sha1", CKM_SHA_1, CKG_MGF1_SHA1},       {"sha224", CKM_SHA224, CKG_MGF1_SHA224},
    {"sha256", CKM_SHA256, CKG_MGF1_SHA256}, {"sha384", CKM_SHA384, CKG_MGF1_SHA384},
    {"sha512", CKM_SHA512, CKG_MGF1_SHA512},
};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

} // namespace

qelstd::QelArray<unsigned char> InsertDigestInfoToHashData(const std::string& hashName,
                                                           const qelstd::QelArray<unsigned char>& data)
{
    for (const DigestInfoPrefix& entry : kPrefixes) {
        if (hashName != entry.name)
            continue;
        qelstd::QelArray<unsigned char> out(entry.prefix.begin(), entry.prefix.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
    QelPKI2Exception::Throw(210, L"Unsupported hash algorithm '" + Wide(hashName) + L"'");
}

void PrepareMechanismParametersRSAPSS(int padding, const std::string& hashName,
                                      QelCertMgrc::MechanismParameterRsaPss* parameter)
{
    if (padding != 6)
        QelPKI2Exception::Throw(102, L"Wrong padding to prepare RSA-PSS Mechanism parameters! Padding should be 6, "
                                     L"but it is " +
                                         std::to_wstring(padding));
    if (!parameter)
        QelPKI2Exception::Throw(102, L"Params parameter is NULL.");
    for (const PssHash& entry : kPssHashes) {
        if (hashName == entry.name) {
            parameter->SetHash(entry.hash);
            parameter->SetMgf(entry.mgf);
            return;
        }
    }
    QelPKI2Exception::Throw(102, L"Unsupported hash algorithm '" + Wide(hashName) + L"'");
}

} // namespace QelPKI2Lib
