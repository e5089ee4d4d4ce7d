// The module's exports: each C_ function passes its arguments unchanged to
// the provider member of the same name. No exception leaves an export.
#include <cstdio>
#include <string>

#include "core/SPEDlgImpl.h"
#include "entry/Pkcs11Provider.h"
#include "pkcs11/TarnelPkcs11.h"

// C linkage keeps the plain C_ name, so a program can look the function up by it, and default
// visibility keeps the symbol exported even when the module is built with hidden visibility.
#define QEL_EXPORT extern "C" __attribute__((visibility("default")))

using Tarnel::Pkcs11::GetProvider;

namespace {

// One argument of an entry line: handles, numbers and lengths in hex,
// pointers as addresses.
std::string ArgumentText(CK_ULONG value)
{
    // The longest 64-bit value takes 19 characters: "0x", 16 digits and the terminating zero. A
    // session handle of 5 becomes "0x5".
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}
// Typed data pointers such as CK_BYTE_PTR convert to const void* and so pick this overload, while
// handles and lengths pick the one above. Only the address is printed; the memory behind it is
// never read, so a null or dangling pointer does no harm here and buffer contents stay out of the
// log.
std::string ArgumentText(const void* pointer)
{
    char text[24];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// The arguments of a call, joined as its entry line shows them.
template <typename... Args>
std::string ArgumentList(Args... args)
{
    // The braced list is evaluated from left to right, so the texts keep the order of the
    // arguments: 5, then 16, gives "0x5, 0x10". At least one argument is needed, as an empty list
    // gives the loop no type to deduce and does not compile.
    std::string list;
    for (const std::string& text : {ArgumentText(args)...})
        list += (list.empty() ? "" : ", ") + text;
    return list;
}

// Runs one export's body and turns whatever it throws, std::bad_alloc included, into
// CKR_GENERAL_ERROR. The callers may be plain C, which cannot handle a C++ exception unwinding
// through its frames. GetProvider() belongs inside the callable, so that a failure while the
// provider is first constructed is caught too. Nothing is logged about the exception itself.
template <typename Call>
CK_RV Guarded(Call call)
{
    try {
        return call();
    } catch (...) {
        return CKR_GENERAL_ERROR;
    }
}

} // namespace

// `params` and `args` are each wrapped in parentheses, which makes their commas part of a single
// macro argument and lets them be pasted as a parameter list and a call list. C_Logout thus
// becomes a function returning GetProvider().C_Logout(hSession) from within Guarded. The names in
// `args` must match those declared in `params`, and the provider needs a member spelled exactly
// like the export.
#define QEL_FORWARD(name, params, args)                                                                              \
    QEL_EXPORT CK_RV name params                                                                                     \
    {                                                                                                                \
        return Guarded([&] { return GetProvider().name args; });                                                     \
    }

// Members that this build does not provide.
#define QEL_UNSUPPORTED(name, params, args)                                                                          \
    QEL_EXPORT CK_RV name params                                                                                     \
    {                                                                                                                \
        return Guarded([&] { return GetProvider().NotSupported(#name, ArgumentList args); });                       \
    }

// C_GetFunctionList is only declared in this group. Its definition comes last because it takes the
// addresses of the other exports, which have to be declared by then.
QEL_FORWARD(C_Initialize, (CK_VOID_PTR pInitArgs), (pInitArgs))
QEL_FORWARD(C_Finalize, (CK_VOID_PTR pReserved), (pReserved))
QEL_FORWARD(C_GetInfo, (CK_INFO_PTR pInfo), (pInfo))
QEL_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList);

// The standard call shares the member of the extended one and passes false for the refresh, so a
// change to the slot listing reaches both exports.
QEL_EXPORT CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount)
{
    return Guarded([&] { return GetProvider().C_GetSlotListEx(tokenPresent, pSlotList, pulCount, false); });
}

// An addition to the standard functions: CK_FUNCTION_LIST has no member for it, so a program has
// to look it up by name. The refresh flag is an int to keep the signature plain C, and any nonzero
// value counts as true.
QEL_EXPORT CK_RV C_GetSlotListEx(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount, int refresh)
{
    return Guarded([&] { return GetProvider().C_GetSlotListEx(tokenPresent, pSlotList, pulCount, refresh != 0); });
}

// The forwards below check no argument: null pointers, unknown handles and zero lengths reach the
// provider as the caller gave them. Functions wrapped in QEL_UNSUPPORTED still carry their full
// standard signature, because callers reach them through the function list with those types. Their
// generic parameter names, such as pData2 or ulLen2, serve only the log line. Encryption,
// decryption, signing and verification are forwarded in their single-call form while their Update
// and Final steps are refused; digesting is forwarded in both forms.
QEL_FORWARD(C_GetSlotInfo, (CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo), (slotID, pInfo))
QEL_FORWARD(C_GetTokenInfo, (CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo), (slotID, pInfo))
QEL_FORWARD(C_GetMechanismList, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount),
            (slotID, pMechanismList, pulCount))
QEL_FORWARD(C_GetMechanismInfo, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo),
            (slotID, type, pInfo))
QEL_FORWARD(C_InitToken, (CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel),
            (slotID, pPin, ulPinLen, pLabel))
QEL_FORWARD(C_InitPIN, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen),
            (hSession, pPin, ulPinLen))
QEL_FORWARD(C_SetPIN,
            (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen, CK_UTF8CHAR_PTR pNewPin,
             CK_ULONG ulNewLen),
            (hSession, pOldPin, ulOldLen, pNewPin, ulNewLen))
QEL_FORWARD(C_OpenSession,
            (CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,
             CK_SESSION_HANDLE_PTR phSession),
            (slotID, flags, pApplication, Notify, phSession))
QEL_FORWARD(C_CloseSession, (CK_SESSION_HANDLE hSession), (hSession))
QEL_FORWARD(C_CloseAllSessions, (CK_SLOT_ID slotID), (slotID))
QEL_FORWARD(C_GetSessionInfo, (CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo), (hSession, pInfo))
QEL_UNSUPPORTED(C_GetOperationState, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG_PTR pulLen),
                (hSession, pData, pulLen))
QEL_UNSUPPORTED(C_SetOperationState, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen,
                CK_OBJECT_HANDLE hObject, CK_OBJECT_HANDLE hObject2),
                (hSession, pData, ulLen, hObject, hObject2))
QEL_FORWARD(C_Login, (CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen),
            (hSession, userType, pPin, ulPinLen))
QEL_FORWARD(C_Logout, (CK_SESSION_HANDLE hSession), (hSession))
QEL_FORWARD(C_CreateObject,
            (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phObject),
            (hSession, pTemplate, ulCount, phObject))
QEL_UNSUPPORTED(C_CopyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                CK_ULONG ulLen, CK_OBJECT_HANDLE_PTR phObject),
                (hSession, hObject, pTemplate, ulLen, phObject))
QEL_FORWARD(C_DestroyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject), (hSession, hObject))
QEL_FORWARD(C_GetObjectSize, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize),
            (hSession, hObject, pulSize))
QEL_FORWARD(C_GetAttributeValue, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount),
            (hSession, hObject, pTemplate, ulCount))
QEL_FORWARD(C_SetAttributeValue,
            (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount),
            (hSession, hObject, pTemplate, ulCount))
QEL_FORWARD(C_FindObjectsInit, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount),
            (hSession, pTemplate, ulCount))
QEL_FORWARD(C_FindObjects, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount, CK_ULONG_PTR pulObjectCount),
            (hSession, phObject, ulMaxObjectCount, pulObjectCount))
QEL_FORWARD(C_FindObjectsFinal, (CK_SESSION_HANDLE hSession),
            (hSession))
QEL_FORWARD(C_EncryptInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey),
            (hSession, pMechanism, hKey))
QEL_FORWARD(C_Encrypt,
            (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pEncryptedData,
             CK_ULONG_PTR pulEncryptedDataLen),
            (hSession, pData, ulDataLen, pEncryptedData, pulEncryptedDataLen))
QEL_UNSUPPORTED(C_EncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen, CK_BYTE_PTR pData2,
                CK_ULONG_PTR pulLen),
                (hSession, pData, ulLen, pData2, pulLen))
QEL_UNSUPPORTED(C_EncryptFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG_PTR pulLen),
                (hSession, pData, pulLen))
QEL_FORWARD(C_DecryptInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey),
            (hSession, pMechanism, hKey))
QEL_FORWARD(C_Decrypt, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen, CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen),
            (hSession, pEncryptedData, ulEncryptedDataLen, pData, pulDataLen))
QEL_UNSUPPORTED(C_DecryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen, CK_BYTE_PTR pData2,
                CK_ULONG_PTR pulLen),
                (hSession, pData, ulLen, pData2, pulLen))
QEL_UNSUPPORTED(C_DecryptFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG_PTR pulLen),
                (hSession, pData, pulLen))
QEL_FORWARD(C_DigestInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism), (hSession, pMechanism))
QEL_FORWARD(C_Digest,
            (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest,
             CK_ULONG_PTR pulDigestLen),
            (hSession, pData, ulDataLen, pDigest, pulDigestLen))
QEL_FORWARD(C_DigestUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen),
            (hSession, pPart, ulPartLen))
QEL_FORWARD(C_DigestKey, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey), (hSession, hKey))
QEL_FORWARD(C_DigestFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen),
            (hSession, pDigest, pulDigestLen))
QEL_FORWARD(C_SignInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey),
            (hSession, pMechanism, hKey))
QEL_FORWARD(C_Sign, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen),
            (hSession, pData, ulDataLen, pSignature, pulSignatureLen))
QEL_UNSUPPORTED(C_SignUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen),
                (hSession, pData, ulLen))
QEL_UNSUPPORTED(C_SignFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG_PTR pulLen),
                (hSession, pData, pulLen))
QEL_UNSUPPORTED(C_SignRecoverInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hObject),
                (hSession, pMechanism, hObject))
QEL_UNSUPPORTED(C_SignRecover, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen, CK_BYTE_PTR pData2,
                CK_ULONG_PTR pulLen),
                (hSession, pData, ulLen, pData2, pulLen))
QEL_FORWARD(C_VerifyInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey),
            (hSession, pMechanism, hKey))
QEL_FORWARD(C_Verify,
            (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
             CK_ULONG ulSignatureLen),
            (hSession, pData, ulDataLen, pSignature, ulSignatureLen))
QEL_UNSUPPORTED(C_VerifyUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen),
                (hSession, pData, ulLen))
QEL_UNSUPPORTED(C_VerifyFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen),
                (hSession, pData, ulLen))
QEL_UNSUPPORTED(C_VerifyRecoverInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                CK_OBJECT_HANDLE hObject),
                (hSession, pMechanism, hObject))
QEL_UNSUPPORTED(C_VerifyRecover, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen, CK_BYTE_PTR pData2,
                CK_ULONG_PTR pulLen),
                (hSession, pData, ulLen, pData2, pulLen))
QEL_UNSUPPORTED(C_DigestEncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen,
                CK_BYTE_PTR pData2, CK_ULONG_PTR pulLen),
                (hSession, pData, ulLen, pData2, pulLen))
QEL_UNSUPPORTED(C_DecryptDigestUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen,
                CK_BYTE_PTR pData2, CK_ULONG_PTR pulLen),
                (hSession, pData, ulLen, pData2, pulLen))
QEL_UNSUPPORTED(C_SignEncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen,
                CK_BYTE_PTR pData2, CK_ULONG_PTR pulLen),
                (hSession, pData, ulLen, pData2, pulLen))
QEL_UNSUPPORTED(C_DecryptVerifyUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen,
                CK_BYTE_PTR pData2, CK_ULONG_PTR pulLen),
                (hSession, pData, ulLen, pData2, pulLen))
QEL_UNSUPPORTED(C_GenerateKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pTemplate,
                CK_ULONG ulLen, CK_OBJECT_HANDLE_PTR phObject),
                (hSession, pMechanism, pTemplate, ulLen, phObject))
QEL_FORWARD(C_GenerateKeyPair,
            (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pPublicKeyTemplate,
             CK_ULONG ulPublicKeyAttributeCount, CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount,
             CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey),
            (hSession, pMechanism, pPublicKeyTemplate, ulPublicKeyAttributeCount, pPrivateKeyTemplate,
             ulPrivateKeyAttributeCount, phPublicKey, phPrivateKey))
QEL_UNSUPPORTED(C_WrapKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hObject,
                CK_OBJECT_HANDLE hObject2, CK_BYTE_PTR pData, CK_ULONG_PTR pulLen),
                (hSession, pMechanism, hObject, hObject2, pData, pulLen))
QEL_UNSUPPORTED(C_UnwrapKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hObject,
                CK_BYTE_PTR pData, CK_ULONG ulLen, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulLen2,
                CK_OBJECT_HANDLE_PTR phObject),
                (hSession, pMechanism, hObject, pData, ulLen, pTemplate, ulLen2, phObject))
QEL_UNSUPPORTED(C_DeriveKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hObject,
                CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulLen, CK_OBJECT_HANDLE_PTR phObject),
                (hSession, pMechanism, hObject, pTemplate, ulLen, phObject))
// The tokens have no random generator of their own to offer. Saying so
// (rather than "not supported") lets a program's self test skip the
// generator: pkcs11-tool --test otherwise goes on to C_GenerateRandom and
// counts its refusal as an error.
QEL_EXPORT CK_RV C_SeedRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen)
{
    // Written out because QEL_UNSUPPORTED has no place for an answer of its own. The name is
    // therefore a literal that has to be kept equal to the function's, where the macro would
    // derive it.
    return Guarded([&] {
        // The third argument replaces the default answer of NotSupported. The seed pointer is
        // logged as an address and the seed itself is not used.
        return GetProvider().NotSupported("C_SeedRandom", ArgumentList(hSession, pSeed, ulSeedLen), CKR_RANDOM_NO_RNG);
    });
}
// This one keeps the default answer of NotSupported. C_GetFunctionStatus and C_CancelFunction
// below are forwarded although their members answer CKR_FUNCTION_NOT_SUPPORTED as well; the
// difference is that those members write their entry line at level 3, while NotSupported writes it
// at level 1.
QEL_UNSUPPORTED(C_GenerateRandom, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulLen),
                (hSession, pData, ulLen))
QEL_FORWARD(C_GetFunctionStatus, (CK_SESSION_HANDLE hSession), (hSession))
QEL_FORWARD(C_CancelFunction, (CK_SESSION_HANDLE hSession), (hSession))
QEL_FORWARD(C_WaitForSlotEvent, (CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved),
            (flags, pSlot, pReserved))

QEL_FORWARD(C_PINPadPseudoLogin, (CK_SESSION_HANDLE hSession), (hSession))
QEL_FORWARD(C_GetFreeEsignSlotInfo, (CK_SESSION_HANDLE hSession, CK_ULONG kind, CK_ULONG_PTR pInfo),
            (hSession, kind, pInfo))
QEL_FORWARD(C_DeleteContainer, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject), (hSession, hObject))

QEL_EXPORT CK_RV C_SetCorePINPadDialog(TarnelSPEDlgImpl* pDialog)
{
    // Goes straight to the card core and not through the provider, so the call does not depend on
    // C_Initialize having run and leaves no entry or result line from the provider. The pointer is
    // handed on as given, null included.
    Tarnel::Core::SetSPEDlgImpl(pDialog);
    return CKR_OK;
}

// Gives a program that works with the card core directly the reader and card pair behind a slot.
// Like the other additions to the standard it has no member in the function list and is found by
// its exported name.
QEL_EXPORT CK_RV C_GetReaderCardPair(CK_SLOT_ID slotID, TarnelReaderCardPair** ppPair)
{
    return Guarded([&] { return GetProvider().C_GetReaderCardPair(slotID, ppPair); });
}

namespace {
// The table handed to callers. It needs static storage because they keep the pointer and call
// through it long after C_GetFunctionList has returned; it stays valid until the module is
// unloaded. Static storage also means that members start out as null until they are filled in.
CK_FUNCTION_LIST g_functionList;
}

// Usually the first function a program calls, since it obtains the others from the table. It
// therefore does not ask whether the module is initialized and does not touch the provider. The
// table is filled completely before its address is stored for the caller.
QEL_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList)
{
    // Refused before anything is written, so a bad call leaves the table as it was.
    if (ppFunctionList == nullptr)
        return CKR_ARGUMENTS_BAD;
    // The table is filled again on each call, with the same values, and each caller receives the
    // same address.
    CK_FUNCTION_LIST& list = g_functionList;
    // Version 2.20 tells the caller which members the table has. C_GetInfo reports the same number
    // as its cryptokiVersion, so the two have to change together.
    list.version.major = 2;
    list.version.minor = 20;
// One token names both the table member and the exported function, so an entry cannot be wired to
// a differently named function, and the compiler rejects an export whose signature differs from
// the member's type. A member left out of this list would stay null, and a program calling it
// through the table would crash.
#define QEL_ENTRY(name) list.name = name
    // The entries are assigned by name, so their order here has no effect; it follows the order of
    // the standard's list, which makes a gap easy to spot.
    QEL_ENTRY(C_Initialize);
    QEL_ENTRY(C_Finalize);
    QEL_ENTRY(C_GetInfo);
    // The table also contains the function that returns it, as the standard's structure has a
    // member for it.
    QEL_ENTRY(C_GetFunctionList);
    // Only the plain form has a member. C_GetSlotListEx with its refresh flag cannot be reached
    // through the table.
    QEL_ENTRY(C_GetSlotList);
    QEL_ENTRY(C_GetSlotInfo);
    QEL_ENTRY(C_GetTokenInfo);
    QEL_ENTRY(C_GetMechanismList);
    QEL_ENTRY(C_GetMechanismInfo);
    QEL_ENTRY(C_InitToken);
    QEL_ENTRY(C_InitPIN);
    QEL_ENTRY(C_SetPIN);
    QEL_ENTRY(C_OpenSession);
    QEL_ENTRY(C_CloseSession);
    QEL_ENTRY(C_CloseAllSessions);
    QEL_ENTRY(C_GetSessionInfo);
    // Functions the module refuses get an entry too. The caller then receives a proper error code,
    // and the log shows the name and arguments, instead of a jump through a null pointer.
    QEL_ENTRY(C_GetOperationState);
    QEL_ENTRY(C_SetOperationState);
    QEL_ENTRY(C_Login);
    QEL_ENTRY(C_Logout);
    QEL_ENTRY(C_CreateObject);
    QEL_ENTRY(C_CopyObject);
    QEL_ENTRY(C_DestroyObject);
    QEL_ENTRY(C_GetObjectSize);
    QEL_ENTRY(C_GetAttributeValue);
    QEL_ENTRY(C_SetAttributeValue);
    QEL_ENTRY(C_FindObjectsInit);
    QEL_ENTRY(C_FindObjects);
    QEL_ENTRY(C_FindObjectsFinal);
    QEL_ENTRY(C_EncryptInit);
    QEL_ENTRY(C_Encrypt);
    // A program that feeds data in parts gets as far as C_EncryptInit and is refused here; it has
    // to pass the data to C_Encrypt in one call.
    QEL_ENTRY(C_EncryptUpdate);
    QEL_ENTRY(C_EncryptFinal);
    QEL_ENTRY(C_DecryptInit);
    QEL_ENTRY(C_Decrypt);
    QEL_ENTRY(C_DecryptUpdate);
    QEL_ENTRY(C_DecryptFinal);
    QEL_ENTRY(C_DigestInit);
    QEL_ENTRY(C_Digest);
    // Unlike the other Update entries of the table, this one and C_DigestFinal lead to real
    // provider members, so data may be digested in parts.
    QEL_ENTRY(C_DigestUpdate);
    QEL_ENTRY(C_DigestKey);
    QEL_ENTRY(C_DigestFinal);
    QEL_ENTRY(C_SignInit);
    QEL_ENTRY(C_Sign);
    // Data to be signed in parts has to be digested or collected by the caller first and then
    // given to C_Sign.
    QEL_ENTRY(C_SignUpdate);
    QEL_ENTRY(C_SignFinal);
    QEL_ENTRY(C_SignRecoverInit);
    QEL_ENTRY(C_SignRecover);
    QEL_ENTRY(C_VerifyInit);
    QEL_ENTRY(C_Verify);
    QEL_ENTRY(C_VerifyUpdate);
    QEL_ENTRY(C_VerifyFinal);
    QEL_ENTRY(C_VerifyRecoverInit);
    QEL_ENTRY(C_VerifyRecover);
    QEL_ENTRY(C_DigestEncryptUpdate);
    QEL_ENTRY(C_DecryptDigestUpdate);
    QEL_ENTRY(C_SignEncryptUpdate);
    QEL_ENTRY(C_DecryptVerifyUpdate);
    // Secret keys cannot be generated through the module, but the entry after this one, for key
    // pairs, is forwarded to the provider.
    QEL_ENTRY(C_GenerateKey);
    QEL_ENTRY(C_GenerateKeyPair);
    QEL_ENTRY(C_WrapKey);
    QEL_ENTRY(C_UnwrapKey);
    QEL_ENTRY(C_DeriveKey);
    // Answers CKR_RANDOM_NO_RNG, whereas the next entry gives the default refusal.
    QEL_ENTRY(C_SeedRandom);
    QEL_ENTRY(C_GenerateRandom);
    QEL_ENTRY(C_GetFunctionStatus);
    QEL_ENTRY(C_CancelFunction);
    // The last member of the 2.20 table. The module's own additions, for example
    // C_PINPadPseudoLogin and C_DeleteContainer, have no place in it and are reached by symbol
    // name only.
    QEL_ENTRY(C_WaitForSlotEvent);
#undef QEL_ENTRY
    *ppFunctionList = &g_functionList;
    return CKR_OK;
}
