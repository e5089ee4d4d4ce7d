/*
 * Loads a PKCS#11 module once per path, starts it and hands out shared handles to it. Load keeps
 * each handle in a static map, so a library lives at least as long as that map. Calls made through
 * a handle reach the module's own function list or, once they are no longer allowed, a substitute
 * list whose functions refuse.
 */
#include "Pkcs11Library.h"

#include "platform/PlatformLog.h"

#include <map>
#include <mutex>

namespace qelwin {
namespace {

// The answer of every function of a module once the process ends.
template <typename Function>
struct Refused;
// Takes the argument types out of a function pointer type, so that Answer has exactly the
// signature of the entry it is stored in.
template <typename... Arguments>
struct Refused<CK_RV (*)(Arguments...)> {
    static CK_RV Answer(Arguments...) { return CKR_CRYPTOKI_NOT_INITIALIZED; }
};

CK_FUNCTION_LIST MakeEndedModule()
{
    CK_FUNCTION_LIST list = {};
    list.version = {2, 20};
// The signature comes from the field itself: for C_Login this makes a function that takes a
// session, a user type, a PIN and its length and ignores them. An entry left out here would stay
// null from the zeroed list.
#define QEL_REFUSED(name) list.name = &Refused<decltype(list.name)>::Answer;
    QEL_REFUSED(C_Initialize) QEL_REFUSED(C_Finalize) QEL_REFUSED(C_GetInfo) QEL_REFUSED(C_GetFunctionList)
    QEL_REFUSED(C_GetSlotList) QEL_REFUSED(C_GetSlotInfo) QEL_REFUSED(C_GetTokenInfo)
    QEL_REFUSED(C_GetMechanismList) QEL_REFUSED(C_GetMechanismInfo) QEL_REFUSED(C_InitToken)
    QEL_REFUSED(C_InitPIN) QEL_REFUSED(C_SetPIN) QEL_REFUSED(C_OpenSession) QEL_REFUSED(C_CloseSession)
    QEL_REFUSED(C_CloseAllSessions) QEL_REFUSED(C_GetSessionInfo) QEL_REFUSED(C_GetOperationState)
    QEL_REFUSED(C_SetOperationState) QEL_REFUSED(C_Login) QEL_REFUSED(C_Logout) QEL_REFUSED(C_CreateObject)
    QEL_REFUSED(C_CopyObject) QEL_REFUSED(C_DestroyObject) QEL_REFUSED(C_GetObjectSize)
    QEL_REFUSED(C_GetAttributeValue) QEL_REFUSED(C_SetAttributeValue) QEL_REFUSED(C_FindObjectsInit)
    QEL_REFUSED(C_FindObjects) QEL_REFUSED(C_FindObjectsFinal) QEL_REFUSED(C_EncryptInit) QEL_REFUSED(C_Encrypt)
    QEL_REFUSED(C_EncryptUpdate) QEL_REFUSED(C_EncryptFinal) QEL_REFUSED(C_DecryptInit) QEL_REFUSED(C_Decrypt)
    QEL_REFUSED(C_DecryptUpdate) QEL_REFUSED(C_DecryptFinal) QEL_REFUSED(C_DigestInit) QEL_REFUSED(C_Digest)
    QEL_REFUSED(C_DigestUpdate) QEL_REFUSED(C_DigestKey) QEL_REFUSED(C_DigestFinal) QEL_REFUSED(C_SignInit)
    QEL_REFUSED(C_Sign) QEL_REFUSED(C_SignUpdate) QEL_REFUSED(C_SignFinal) QEL_REFUSED(C_SignRecoverInit)
    QEL_REFUSED(C_SignRecover) QEL_REFUSED(C_VerifyInit) QEL_REFUSED(C_Verify) QEL_REFUSED(C_VerifyUpdate)
    QEL_REFUSED(C_VerifyFinal) QEL_REFUSED(C_VerifyRecoverInit) QEL_REFUSED(C_VerifyRecover)
    QEL_REFUSED(C_DigestEncryptUpdate) QEL_REFUSED(C_DecryptDigestUpdate) QEL_REFUSED(C_SignEncryptUpdate)
    QEL_REFUSED(C_DecryptVerifyUpdate) QEL_REFUSED(C_GenerateKey) QEL_REFUSED(C_GenerateKeyPair)
    QEL_REFUSED(C_WrapKey) QEL_REFUSED(C_UnwrapKey) QEL_REFUSED(C_DeriveKey) QEL_REFUSED(C_SeedRandom)
    QEL_REFUSED(C_GenerateRandom) QEL_REFUSED(C_GetFunctionStatus) QEL_REFUSED(C_CancelFunction)
    QEL_REFUSED(C_WaitForSlotEvent)
#undef QEL_REFUSED
    return list;
}

CK_FUNCTION_LIST_PTR EndedModule()
{
    // Built at first use. The list is plain data without a destructor, so pointers to it stay
    // valid while static objects are being destroyed.
    static CK_FUNCTION_LIST list = MakeEndedModule();
    return &list;
}

} // namespace

std::shared_ptr<Pkcs11Library> Pkcs11Library::Load(const std::string& path)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<Pkcs11Library>> loaded;
    // Held through loading and initialisation, so two threads that ask for the same path cannot
    // both start the module.
    std::lock_guard<std::mutex> lock(mutex);
    // For a new path operator[] inserts a null entry. A failed load leaves it null, so the next
    // call for that path tries again.
    if (std::shared_ptr<Pkcs11Library> library = loaded[path])
        return library;
    CK_FUNCTION_LIST_PTR functions = p11_kit_module_load(path.c_str(), 0);
    if (functions == nullptr) {
        PlatformLog("Smart card key storage: cannot load " + path);
        return nullptr;
    }
    // Our providers call the module from every thread of the host.
    CK_C_INITIALIZE_ARGS arguments = {};
    arguments.flags = CKF_OS_LOCKING_OK;
    const CK_RV initialized = functions->C_Initialize(&arguments);
    if (initialized != CKR_OK && initialized != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        p11_kit_module_release(functions);
        return nullptr;
    }
    WatchProcessEnd();
    // Finalising is owed only for an initialisation made here: after
    // CKR_CRYPTOKI_ALREADY_INITIALIZED the flag is false and the destructor just releases the
    // module.
    std::shared_ptr<Pkcs11Library> library(new Pkcs11Library(functions, initialized == CKR_OK));
    loaded[path] = library;
    return library;
}

Pkcs11Library::~Pkcs11Library()
{
    // Only this copy goes: the module is finalised for it. At the process's
    // end the module's own clean-up may have run already.
    if (ProcessEnding())
        return;
    if (m_finalize)
        m_functions->C_Finalize(nullptr);
    p11_kit_module_release(m_functions);
}

CK_FUNCTION_LIST_PTR Pkcs11Library::Call::operator->() const
{
    return m_call.Allowed() ? m_functions : EndedModule();
}

} // namespace qelwin
