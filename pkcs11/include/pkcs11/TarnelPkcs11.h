// The Tarnel PKCS#11 module's own additions to PKCS#11: vendor functions,
// reached by name only (they are not in the function list), and vendor
// attribute types.
#pragma once

#include <p11-kit/pkcs11.h>

#define CKA_DUORA 0x80000011UL
#define CKA_TARNEL_PROOF 0x80000012UL
#define CKA_ESIGN 0x80000013UL
#define CKA_QELAPP 0x80000014UL
#define CKA_CORE_OBJECT 0x80000100UL

#ifdef __cplusplus
namespace Tarnel {
namespace Core {
class ReaderCardPair;
class SPEDlgImpl;
} // namespace Core
} // namespace Tarnel
using TarnelReaderCardPair = Tarnel::Core::ReaderCardPair;
using TarnelSPEDlgImpl = Tarnel::Core::SPEDlgImpl;
extern "C" {
#else
typedef struct TarnelReaderCardPair TarnelReaderCardPair;
typedef struct TarnelSPEDlgImpl TarnelSPEDlgImpl;
#endif

// C_GetSlotList with a fourth argument: a non-zero refresh drops every
// listed slot's cached card data and PIN cache and closes every session.
CK_RV C_GetSlotListEx(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount, int refresh);
typedef CK_RV (*CK_C_GetSlotListEx)(CK_BBOOL, CK_SLOT_ID_PTR, CK_ULONG_PTR, int);

// The slot's reader-card pair, locked by the calling thread: release it with
// ReaderCardPair::Unlock on the same thread; it stays the module's and must
// not be used after C_Finalize.
CK_RV C_GetReaderCardPair(CK_SLOT_ID slotID, TarnelReaderCardPair** ppPair);
typedef CK_RV (*CK_C_GetReaderCardPair)(CK_SLOT_ID, TarnelReaderCardPair**);

// Marks the token's sessions as logged in as the user without asking the
// card; each card operation then asks for the PIN on the reader's PIN pad.
CK_RV C_PINPadPseudoLogin(CK_SESSION_HANDLE hSession);
typedef CK_RV (*CK_C_PINPadPseudoLogin)(CK_SESSION_HANDLE);

// Installs the caller's PIN-pad prompt (kept alive by the caller); null
// restores the built-in one. Always CKR_OK.
CK_RV C_SetCorePINPadDialog(TarnelSPEDlgImpl* pDialog);
typedef CK_RV (*CK_C_SetCorePINPadDialog)(TarnelSPEDlgImpl*);

// The eSign key slots of a kind (0, 1 or 2) on the token: pInfo[0] the
// free ones, pInfo[1] all of them. No login is needed.
CK_RV C_GetFreeEsignSlotInfo(CK_SESSION_HANDLE hSession, CK_ULONG kind, CK_ULONG_PTR pInfo);
typedef CK_RV (*CK_C_GetFreeEsignSlotInfo)(CK_SESSION_HANDLE, CK_ULONG, CK_ULONG_PTR);

// Deletes the card container that holds the object (a certificate or an
// RSA key) with everything in it; the objects of that container leave the
// token's object list.
CK_RV C_DeleteContainer(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject);
typedef CK_RV (*CK_C_DeleteContainer)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE);

#ifdef __cplusplus
}
#endif
