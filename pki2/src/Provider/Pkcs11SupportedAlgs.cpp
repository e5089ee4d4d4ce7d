#include "Provider/Pkcs11SupportedAlgs.h"

#include "pki2/Log.h"

#include <certmgr/Reader.h>
#include <common/QelException.h>

#include <algorithm>
#include <climits>

namespace QelPKI2Lib {
namespace {

int KeySize(CK_ULONG size) { return size > static_cast<CK_ULONG>(INT_MAX) ? INT_MAX : static_cast<int>(size); }

const Pkcs11MechanismRow* RowOf(const std::vector<Pkcs11MechanismRow>& table, CK_MECHANISM_TYPE mechanism)
{
    for (const Pkcs11MechanismRow& row : table)
        if (row.mechanism == mechanism)
            return &row;
    return nullptr;
}

} // namespace

std::vector<AlgInfo> GetSupportedAlgs(const qelstd::QelVector<QelCertMgrc::Reader*>& readers,
                                      const std::vector<Pkcs11MechanismRow>& table, int algType)
{
    QELPKI2_FUNC_SCOPE();
    Log::Debug() << "AlgType: " << algType;
    std::vector<AlgInfo> found;
    for (QelCertMgrc::Reader* reader : readers) {
        try {
            if (!reader->GetSlotInfo().IsTokenPresent())
                continue;
            for (CK_MECHANISM_TYPE mechanism : reader->GetMechanismList()) {
                const Pkcs11MechanismRow* row = RowOf(table, mechanism);
                if (!row)
                    continue;
                const QelCertMgrc::MechanismInfo info = reader->GetMechanismInfo(mechanism);
                found.emplace_back(std::string(), std::string(row->oid), KeySize(info.minKeySize),
                                   KeySize(info.maxKeySize), algType);
            }
        } catch (const qelstd::QelException& e) {
            Log::Debug() << "Found unsupported card for this module. Skipping this card. "
                         << std::wstring(e.GetErrorDescription());
        }
    }
    return found;
}

void AddSignaturesOverRawRsa(std::vector<AlgInfo>& algorithms)
{
    static const char* const kRsaPkcs1 = "1.2.840.113549.1.1.1";
    // sha1-, sha256-, sha384- and sha512WithRSAEncryption
    static const char* const kHashAndSign[] = {"1.2.840.113549.1.1.5", "1.2.840.113549.1.1.11",
                                               "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13"};
    std::vector<AlgInfo> added;
    for (const AlgInfo& raw : algorithms) {
        if (raw.oid != kRsaPkcs1)
            continue;
        for (const char* oid : kHashAndSign) {
            auto same = [&](const AlgInfo& a) {
                return a.oid == oid && a.minLength == raw.minLength && a.maxLength == raw.maxLength;
            };
            if (std::none_of(algorithms.begin(), algorithms.end(), same) &&
                std::none_of(added.begin(), added.end(), same))
                added.emplace_back(std::string(), std::string(oid), raw.minLength, raw.maxLength, raw.type);
        }
    }
    algorithms.insert(algorithms.end(), added.begin(), added.end());
}

} // namespace QelPKI2Lib
