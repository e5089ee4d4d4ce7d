// One slot of a module.
#pragma once

#include <string>

#include "certmgr/InfoRecords.h"
#include "certmgr/MechanismInfo.h"
#include "certmgr/Pkcs11.h"
#include "certmgr/extensions/Factory.h"
#include "common/QelContainers.h"

namespace QelCertMgrc {

class PKCS11Module;

class Reader : public Extensions::Factory<Reader> {
public:
    // Made only by PKCS11Module::GetReaders.
    Reader(CK_SLOT_ID slotId, PKCS11Module* module);
    ~Reader() override;

    SlotInfo GetSlotInfo() const;
    TokenInfo GetTokenInfo() const;
    // False when the token is absent or not recognised; other failures pass.
    bool IsCardPresent() const;
    // C_InitToken with the label cut or padded to 32 UTF-8 bytes.
    void InitToken(const std::wstring& label, const std::wstring& soPIN);
    // In the token's order.
    qelstd::QelVector<CK_MECHANISM_TYPE> GetMechanismList() const;
    MechanismInfo GetMechanismInfo(CK_MECHANISM_TYPE type) const;

    CK_SLOT_ID GetSlotId() const { return slotId_; }
    PKCS11Module* GetModule() const { return module_; }

private:
    CK_SLOT_ID slotId_;
    PKCS11Module* module_;
};

} // namespace QelCertMgrc
