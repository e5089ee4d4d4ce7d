#include "Provider/Pkcs11SupportedAlgs.h"

#include "pki2/Log.h"

#include <certmgr/Reader.h>
#include <common/QelException.h>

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

} // namespace QelPKI2Lib
