// Card properties of Gemalto's PKCS#11 module through its vendor entry
// point C_GetCardProperty: the card's serial number and free space. Bound
// only on a module that identifies as Gemalto's and exports the entry point.
#pragma once

#include <cstdint>

#include "certmgr/Pkcs11.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/ExtensionBase.h"
#include "common/QelContainers.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Gemalto {

class CardProperties : public Extension<Reader> {
public:
    using GetCardPropertyFn = CK_RV (*)(CK_SLOT_ID, CK_BYTE, CK_BYTE, CK_BYTE_PTR, CK_ULONG_PTR);

    // InvalidArgument for a module of another maker, FuncLoadFailed when
    // the entry point is missing: either way no extension.
    explicit CardProperties(Reader* reader);
    ~CardProperties() override;

    // Property 0 into the caller's 12 bytes: free bytes, free key
    // containers and a value not used, each 32-bit little-endian.
    unsigned char* GetFreeSpace(unsigned char* buffer);
    // Property 5: as many bytes as the module reports, at most 16.
    qelstd::QelArray<unsigned char> GetSerialNumber();

private:
    CK_ULONG Read(CK_BYTE property, unsigned char* buffer, CK_ULONG size);

    GetCardPropertyFn getCardProperty_ = nullptr;
};

} // namespace Gemalto
} // namespace Extensions
} // namespace QelCertMgrc
