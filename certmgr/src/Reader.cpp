/*
 * Puts questions about one slot to the PKCS#11 module, and initialises the token in it. Calls go
 * through the module's function list, and CheckResult turns bad result codes into exceptions.
 * PKCS11Module creates the readers and deletes them when it refreshes its list, so a pointer kept
 * across a refresh is no longer valid.
 */
#include "certmgr/Reader.h"

#include <algorithm>
#include <vector>

#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/TextConversions.h"

namespace QelCertMgrc {

using Exceptions::CheckResult;

Reader::Reader(CK_SLOT_ID slotId, PKCS11Module* module) : slotId_(slotId), module_(module) {}

Reader::~Reader() = default;

SlotInfo Reader::GetSlotInfo() const
{
    CK_SLOT_INFO info{};
    CheckResult(module_->GetFunctionList()->C_GetSlotInfo(slotId_, &info), true, "C_GetSlotInfo");
    return SlotInfo::From(info);
}

TokenInfo Reader::GetTokenInfo() const
{
    CK_TOKEN_INFO info{};
    CheckResult(module_->GetFunctionList()->C_GetTokenInfo(slotId_, &info), true, "C_GetTokenInfo");
    return TokenInfo::From(info);
}

bool Reader::IsCardPresent() const
{
    // Asks for the token's details and discards them. A card the module does not recognise counts
    // as absent; other errors reach the caller.
    try {
        GetTokenInfo();
        return true;
    } catch (const Exceptions::CardError& error) {
        if (error.GetResultCode() == CKR_TOKEN_NOT_PRESENT || error.GetResultCode() == CKR_TOKEN_NOT_RECOGNIZED)
            return false;
        throw;
    }
}

void Reader::InitToken(const std::wstring& label, const std::wstring& soPIN)
{
    // C_InitToken takes a label of 32 bytes, padded with blanks and without a final zero. Padding
    // follows the conversion because one character may need several UTF-8 bytes.
    std::string field = PadRight(WideChar2MultiByte(label.c_str(), "UTF-8"), 32);
    std::string pin = WideChar2MultiByte(soPIN.c_str(), "UTF-8");
    std::vector<CK_UTF8CHAR> pinBytes(pin.begin(), pin.end());
    CK_RV rv = module_->GetFunctionList()->C_InitToken(slotId_, pinBytes.empty() ? nullptr : pinBytes.data(),
                                                        pinBytes.size(),
                                                        reinterpret_cast<CK_UTF8CHAR_PTR>(&field[0]));
    std::fill(pinBytes.begin(), pinBytes.end(), 0);
    std::fill(pin.begin(), pin.end(), '\0');
    CheckResult(rv, true, "C_InitToken");
}

} // namespace QelCertMgrc
