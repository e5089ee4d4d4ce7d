#include "pki2/IPrivateKey.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

#include <common/QelSmartCardInfo.h>

#include <algorithm>
#include <string>

namespace QelPKI2Lib {
namespace {

// The card name field: bytes 2 to 25, its text ending at the first NUL.
constexpr size_t kNameStart = 2;
constexpr size_t kApplication = 26;
constexpr size_t kNumberStart = 27;
constexpr size_t kNumberLength = 16;
constexpr size_t kTailStart = 43;

template <class T>
IPrivateKey::Bytes Encode(T* value, int (*encode)(const T*, unsigned char**), const wchar_t* failure)
{
    const int length = encode(value, nullptr);
    IPrivateKey::Bytes der(length > 0 ? static_cast<size_t>(length) : 0);
    unsigned char* cursor = der.data();
    if (length <= 0 || encode(value, &cursor) != length)
        QelPKI2Exception::Throw(212, failure);
    return der;
}

} // namespace

void IPrivateKey::GetAttributeSmartCardInfo(const Bytes& proof, std::string& oid, Bytes& value) const
{
    const bool first = proof.size() == 58 && proof[0] == 0x2A && proof[1] == 0x01;
    const bool qscd = proof.size() != 58 && proof.size() >= kTailStart + 1 && proof[0] == 0x2A &&
                      (proof[1] == 0x02 || proof[1] == 0x03);
    if (!first && !qscd)
        QelPKI2Exception::ThrowAndLog(212, L"GetAttributeSmartCardInfo::Wrong card version!");
    if (first) {
        QEL_SMART_CARD_INFO* info = QEL_Attr_QelSmartCardInfo_Create(proof.data() + 2, 16, proof.data() + 18, 40);
        if (!info)
            QelPKI2Exception::Throw(212, L"QEL_Attr_QelSmartCardInfo_Create can not create QEL_SMART_CARD_INFO!");
        try {
            value = Encode(info, i2d_QEL_SMART_CARD_INFO, L"i2d_QEL_SMART_CARD_INFO failed!");
        } catch (...) {
            QEL_SMART_CARD_INFO_free(info);
            throw;
        }
        QEL_SMART_CARD_INFO_free(info);
        oid = "1.3.6.1.4.1.58213.4.1";
    } else {
        // The name is read inside its field only, also when the card put no
        // NUL there.
        const auto nameBegin = proof.begin() + kNameStart;
        const auto nameEnd = std::find(nameBegin, proof.begin() + kApplication, 0);
        const std::string cardName(nameBegin, nameEnd);
        const long version = (static_cast<long>(proof[0]) << 8) | proof[1];
        QEL_SMART_CARD_INFO_QSCD* info = QEL_Attr_QelSmartCardInfoQscd_CreateEx(
            version, cardName.c_str(), proof[kApplication], proof.data() + kNumberStart, kNumberLength,
            proof.data() + kTailStart, proof.size() - kTailStart);
        if (!info)
            QelPKI2Exception::Throw(212, L"QEL_Attr_QelSmartCardInfo_Create can not create QEL_SMART_CARD_INFO!");
        try {
            value = Encode(info, i2d_QEL_SMART_CARD_INFO_QSCD, L"i2d_QEL_SMART_CARD_INFO_QSCD failed!");
        } catch (...) {
            QEL_SMART_CARD_INFO_QSCD_free(info);
            throw;
        }
        QEL_SMART_CARD_INFO_QSCD_free(info);
        oid = proof[1] == 0x02 ? "1.3.6.1.4.1.58213.4.8" : "1.3.6.1.4.1.58213.4.10";
    }
    Log::Debug() << "Key proof have size: " << value.size();
}

} // namespace QelPKI2Lib
