// The session-key and secure-function entries of the interface: present in
// the card data table, they log their arguments and refuse every call
// without touching an output.
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "WideText.h"
#include "common/QelLog.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// Formats the pointer's own value and never reads what it points to, so null and invalid pointers
// can be logged too. It is a template because the callers pass many pointer types, among them
// void* and pointers to pointers. The result is used without a prefix of its own; callers that
// want "0x" write it into the text before.
template <typename Pointer>
std::string Address(Pointer pointer)
{
    return HexNumber(reinterpret_cast<uintptr_t>(pointer));
}

} // namespace

// The handle is left unnamed because nothing uses it, not even the log. No handle is ever given
// out by the entries below, as each of them throws before it could store one.
void MinidriverContext::CardDestroyKey(w::CARD_KEY_HANDLE)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardDestroyKey", 4);
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

void MinidriverContext::CardGetSharedKeyHandle(w::PBYTE input, w::DWORD inputLength, w::PBYTE* output,
                                               w::PDWORD outputLength, w::PCARD_KEY_HANDLE key)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardGetSharedKeyHandle", 4);
    // The output parameters are logged as addresses only. They are not read, so the caller does
    // not have to initialise them.
    QelLog::LogInfo() << "pbInput=0x" << Address(input) << ", cbInput=" << inputLength << ", ppbOutput=0x"
                      << Address(output) << ", pcbOutput=0x" << Address(outputLength) << ", phKey=0x" << Address(key);
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

void MinidriverContext::CardImportSessionKey(w::BYTE containerIndex, void* paddingInfo, w::LPCWSTR blobType,
                                             w::LPCWSTR algorithmId, w::PCARD_KEY_HANDLE key, w::PBYTE input,
                                             w::DWORD inputLength, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardImportSessionKey", 4);
    // The container index is widened first because a byte is a character type, which a stream
    // would normally print as a character and not as a number. The two texts are logged by
    // content, while the key blob appears only as address and length, which keeps its bytes out of
    // the log.
    QelLog::LogInfo() << "bContainerIndex=" << static_cast<uint32_t>(containerIndex) << ", pPaddingInfo=0x"
                      << Address(paddingInfo) << ", pwszBlobType=" << WideTextForLog(blobType)
                      << ", pwszAlgId=" << WideTextForLog(algorithmId) << ", phKey=0x" << Address(key)
                      << ", pbInput=0x" << Address(input) << ", cbInput=" << inputLength << ", dwFlags=0x"
                      << HexNumber(flags);
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

void MinidriverContext::MDImportSessionKey(w::LPCWSTR blobType, w::LPCWSTR algorithmId, w::PCARD_KEY_HANDLE key,
                                           w::PBYTE input, w::DWORD inputLength)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::MDImportSessionKey", 4);
    // This entry has no container index, padding or flags to report; as above, the input is logged
    // by address and length alone.
    QelLog::LogInfo() << "pwszBlobType=" << WideTextForLog(blobType) << ", pwszAlgId=" << WideTextForLog(algorithmId)
                      << ", phKey=0x" << Address(key) << ", pbInput=0x" << Address(input)
                      << ", cbInput=" << inputLength;
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

void MinidriverContext::MDEncryptData(w::CARD_KEY_HANDLE key, w::LPWSTR secureFunction, w::PBYTE input,
                                      w::DWORD inputLength, w::DWORD flags, w::CARD_ENCRYPTED_DATA** encryptedData,
                                      w::PDWORD encryptedCount)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::MDEncryptData", 4);
    // The key is a handle passed by value, so it goes to HexNumber directly, while the real
    // pointers go through Address. The data to encrypt is not written to the log, only its address
    // and length.
    QelLog::LogInfo() << "phKey=0x" << HexNumber(key) << ", pwszSecureFunction=" << WideTextForLog(secureFunction)
                      << ", pbInput=0x" << Address(input) << ", cbInput=" << inputLength << ", dwFlags=0x"
                      << HexNumber(flags) << ", ppEncryptedData=" << Address(encryptedData)
                      << ", pcEncryptedData=" << Address(encryptedCount);
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

// Refuses like the entries above, but also reports the refusal through the card core's error log.
// The encrypted items are logged by address and count and are not walked, so a count that does not
// match the array does no harm here.
void MinidriverContext::CardProcessEncryptedData(w::CARD_KEY_HANDLE key, w::LPCWSTR secureFunction,
                                                 w::CARD_ENCRYPTED_DATA* encryptedData, w::DWORD encryptedCount,
                                                 w::PBYTE output, w::DWORD outputLength, w::PDWORD outputNeeded,
                                                 w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardProcessEncryptedData", 4);
    QelLog::LogInfo() << " hKey=0x" << HexNumber(key) << ", pwszSecureFunction=" << WideTextForLog(secureFunction)
                      << ", pEncryptedData=0x" << Address(encryptedData) << ", cEncryptedData=" << encryptedCount
                      << ", pbOutput=0x" << Address(output) << ", cbOutput=" << outputLength << ", pdwOutputLen=0x"
                      << Address(outputNeeded) << ", dwFlags=0x" << HexNumber(flags);
    // This has to come before the throw, which ends the function. The text is fixed and names the
    // same code that is thrown, so both must be changed together.
    Tarnel::Core::CoreLogError(MinidriverLogTarget(),
                               "MinidriverContext::CardProcessEncryptedData() => SCARD_E_UNSUPPORTED_FEATURE");
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

} // namespace TarnelMinidriver
