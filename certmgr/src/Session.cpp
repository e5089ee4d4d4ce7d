/*
 * Keeps a PKCS#11 session on a Reader's slot and runs logins, PIN changes, object creation,
 * searches and removal through it. Open sets reader_, handle_ and opening_; a null reader_ means
 * closed, and GetFunctionList throws then. Judge takes a call's result and drops the session when
 * the card or session is gone, which is why clean-up code tests reader_ first. Searches collect
 * handles, and Object::Create turns them into objects, with LoadScope and ChargeLoad limiting the
 * bytes one load may take.
 */
#include "certmgr/Session.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "certmgr/AttributeTemplate.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/TextConversions.h"
#include "certmgr/extensions/starcos/TarnelModule.h"
#include "ModuleBounds.h"
#include "PinBytes.h"

namespace QelCertMgrc {
namespace {

bool IsRemoval(CK_RV rv)
{
    return rv == CKR_DEVICE_REMOVED || rv == CKR_SESSION_CLOSED || rv == CKR_SESSION_HANDLE_INVALID ||
           rv == CKR_TOKEN_NOT_PRESENT;
}

} // namespace

// The load budget is not exchanged: a LoadScope holds a reference to its session and counts down
// on that one.
void Session::Swap(Session& other)
{
    std::swap(reader_, other.reader_);
    std::swap(handle_, other.handle_);
    std::swap(opening_, other.opening_);
}

CK_FUNCTION_LIST_PTR Session::GetFunctionList() const
{
    RequireOpen();
    return reader_->GetModule()->GetFunctionList();
}

void Session::RequireOpen() const
{
    if (!reader_)
        throw Exceptions::InvalidOperation(0, L"No session is open");
}

void Session::RequireOpening(uint64_t opening) const
{
    // Handles mean nothing in another opening: an object from opening 3 is refused once the
    // session is at opening 4. A closed session, with 0, passes here and is caught by RequireOpen
    // instead.
    if (opening_ != 0 && opening_ != opening)
        throw Exceptions::CardError(0, L"The card of the object is no longer in use", CKR_TOKEN_NOT_PRESENT);
}

void Session::Forget()
{
    reader_ = nullptr;
    handle_ = 0;
    opening_ = 0;
}

void Session::Judge(CK_RV rv, bool userPIN, const char* function)
{
    // Has to come before CheckResult, whose exception would otherwise leave a dead handle in
    // place.
    if (IsRemoval(rv))
        Forget();
    Exceptions::CheckResult(rv, userPIN, function);
}

void Session::Open(Reader* reader, bool readWrite)
{
    if (!reader)
        throw Exceptions::InvalidArgument(0, std::wstring(), CKR_ARGUMENTS_BAD, L"reader");
    // PKCS#11 requires CKF_SERIAL_SESSION on every open; without CKF_RW_SESSION the session is
    // read-only.
    CK_FLAGS flags = CKF_SERIAL_SESSION | (readWrite ? CKF_RW_SESSION : 0);
    CK_SESSION_HANDLE handle = 0;
    CK_RV rv = reader->GetModule()->GetFunctionList()->C_OpenSession(reader->GetSlotId(), flags, nullptr, nullptr,
                                                                     &handle);
    Exceptions::CheckResult(rv, true, "C_OpenSession");
    // Shared by all sessions, so no two openings get the same number. The first is 1, which keeps
    // 0 for a closed session.
    static std::atomic<uint64_t> openings{0};
    reader_ = reader;
    handle_ = handle;
    opening_ = ++openings;
}

void Session::Close()
{
    if (!reader_) {
        Forget();
        return;
    }
    CK_RV rv = GetFunctionList()->C_CloseSession(handle_);
    // A session that went with its card counts as closed. After another error the members stay
    // set, so Close can be called again.
    if (rv == CKR_OK || IsRemoval(rv)) {
        Forget();
        return;
    }
    Exceptions::CheckResult(rv, true, "C_CloseSession");
}

SessionInfo Session::GetSessionInfo()
{
    CK_SESSION_INFO info{};
    Judge(GetFunctionList()->C_GetSessionInfo(handle_, &info), true, "C_GetSessionInfo");
    return SessionInfo{info.slotID, info.state, info.flags, info.ulDeviceError};
}

void Session::Login(CK_USER_TYPE userType, const std::wstring& pin)
{
    CK_FUNCTION_LIST_PTR functions = GetFunctionList();
    PinBytes bytes(pin);
    PKCS11Module* module = reader_->GetModule();
    Extensions::Starcos::TarnelModule* tarnel = nullptr;
    // The extension is asked for only on a user login, and used only if the token has a protected
    // authentication path. The PIN pad then takes the PIN and the pin argument is not passed on.
    if (userType == CKU_USER && (tarnel = module->GetTarnelModuleExtension()) != nullptr &&
        !(reader_->GetTokenInfo().flags & CKF_PROTECTED_AUTHENTICATION_PATH))
        tarnel = nullptr;
    CK_RV rv = tarnel ? tarnel->PINPadPseudoLogin(handle_)
                      : functions->C_Login(handle_, userType, bytes.Data(), bytes.Length());
    // For a security officer login this module's "not logged in" is reported as a wrong PIN, so
    // callers handle one code.
    if (userType == CKU_SO && rv == CKR_USER_NOT_LOGGED_IN && module->IsGemaltoModule())
        rv = CKR_PIN_INCORRECT;
    Judge(rv, userType != CKU_SO, "C_Login");
}

void Session::Logout() { Judge(GetFunctionList()->C_Logout(handle_), true, "C_Logout"); }

void Session::InitPIN(const std::wstring& pin)
{
    CK_FUNCTION_LIST_PTR functions = GetFunctionList();
    PinBytes bytes(pin);
    // false tells CheckResult that the failure does not concern the user's PIN, as in a security
    // officer login.
    Judge(functions->C_InitPIN(handle_, bytes.Data(), bytes.Length()), false, "C_InitPIN");
}

void Session::SetPIN(const std::wstring& oldPin, const std::wstring& newPin)
{
    CK_FUNCTION_LIST_PTR functions = GetFunctionList();
    PinBytes oldBytes(oldPin);
    PinBytes newBytes(newPin);
    Judge(functions->C_SetPIN(handle_, oldBytes.Data(), oldBytes.Length(), newBytes.Data(), newBytes.Length()),
          true, "C_SetPIN");
}

void Session::CreateObject(const qelstd::QelVector<const AttributeBase*>& objectTemplate, Object** created)
{
    if (objectTemplate.empty())
        throw Exceptions::InvalidArgument(0, std::wstring(), CKR_TEMPLATE_INCOMPLETE, L"objTemplate");
    // Cleared before the token is called, so the caller finds null if creation fails. A null
    // created means that no object is wanted.
    if (created)
        *created = nullptr;
    CK_FUNCTION_LIST_PTR functions = GetFunctionList();
    CK_OBJECT_HANDLE handle = 0;
    {
        AttributeTemplate attributes(objectTemplate);
        Judge(functions->C_CreateObject(handle_, attributes.Data(), attributes.Count(), &handle), true,
              "C_CreateObject");
    }
    if (created)
        *created = LoadCreated(handle);
}

Object* Session::LoadCreated(CK_OBJECT_HANDLE handle)
{
    try {
        return Object::Create(handle, this);
    } catch (...) {
        // An object its creator cannot read would stay on the token with
        // nobody to offer it for removal.
        if (reader_)
            GetFunctionList()->C_DestroyObject(handle_, handle);
        // The result of the removal is ignored, so the caller sees the error that stopped the
        // reading.
        throw;
    }
}

void Session::DestroyObject(const Object* object)
{
    if (!object)
        throw Exceptions::InvalidArgument(0, L"Object == nullptr", CKR_OBJECT_HANDLE_INVALID, L"object");
    // Removes the object on the token only; the C++ object still belongs to the caller.
    Judge(GetFunctionList()->C_DestroyObject(handle_, object->GetHandle()), true, "C_DestroyObject");
}

void Session::FindObjects(const qelstd::QelVector<const AttributeBase*>& objectTemplate,
                          qelstd::QelVector<CK_OBJECT_HANDLE>& handles)
{
    CK_FUNCTION_LIST_PTR functions = GetFunctionList();
    {
        AttributeTemplate attributes(objectTemplate);
        Judge(functions->C_FindObjectsInit(handle_, attributes.Data(), attributes.Count()), true,
              "C_FindObjectsInit");
    }
    CK_OBJECT_HANDLE batch[10];
    try {
        for (;;) {
            CK_ULONG found = 0;
            // With 23 matches the batches are 10, 10, 3 and then 0, which ends the loop.
            Judge(functions->C_FindObjects(handle_, batch, 10, &found), true, "C_FindObjects");
            if (found == 0)
                break;
            // Appends without clearing, so the class mask search can gather several searches in
            // one vector. The minimum keeps the copy inside batch whatever count the module
            // reports.
            handles.insert(handles.end(), batch, batch + std::min<CK_ULONG>(found, 10));
            ModuleBounds::Checked(handles.size(), ModuleBounds::kMaxCount, "C_FindObjects");
        }
    } catch (...) {
        // A search left open would refuse the session's next search; a
        // session that is gone has no search to end.
        if (reader_)
            functions->C_FindObjectsFinal(handle_);
        throw;
    }
    // Outside the try block, so a failure here does not end the search a second time.
    Judge(functions->C_FindObjectsFinal(handle_), true, "C_FindObjectsFinal");
}

Session::LoadScope::LoadScope(Session& session) : session_(session)
{
    // Only the outermost scope sets the budget; nested loads draw on what is left of it.
    if (session_.loadDepth_++ == 0)
        session_.loadLeft_ = ModuleBounds::kMaxLoadBytes;
}

Session::LoadScope::~LoadScope()
{
    --session_.loadDepth_;
}

CK_ULONG Session::ChargeLoad(CK_ULONG reported, const char* function)
{
    ModuleBounds::Checked(reported, ModuleBounds::kMaxValueLength, function);
    // Outside a LoadScope only the limit for a single value applies. Inside one, with 1000 bytes
    // left, a value of 600 leaves 400 and a second 600 is refused before the subtraction, so
    // loadLeft_ cannot wrap around.
    if (loadDepth_ > 0) {
        ModuleBounds::Checked(reported, loadLeft_, function);
        loadLeft_ -= reported;
    }
    return reported;
}

qelstd::QelVector<Object*> Session::MakeObjects(const qelstd::QelVector<CK_OBJECT_HANDLE>& handles)
{
    LoadScope load(*this);
    qelstd::QelVector<Object*> objects;
    try {
        for (CK_OBJECT_HANDLE handle : handles)
            objects.push_back(Object::Create(handle, this));
    } catch (...) {
        // All or nothing: objects already made are deleted if a later one fails. On success the
        // caller owns them.
        for (Object* object : objects)
            delete object;
        throw;
    }
    return objects;
}

qelstd::QelVector<Object*> Session::FindObjects(const qelstd::QelVector<const AttributeBase*>& objectTemplate)
{
    qelstd::QelVector<CK_OBJECT_HANDLE> handles;
    FindObjects(objectTemplate, handles);
    // Objects are created after the search has ended, since a PKCS#11 session allows one active
    // search at a time.
    return MakeObjects(handles);
}

qelstd::QelVector<Object*> Session::FindObjects(unsigned classMask)
{
    qelstd::QelVector<CK_OBJECT_HANDLE> handles;
    // Bit 0x20 asks for everything, by an empty template, and overrides the class bits. Otherwise
    // each set bit runs its own search: 0x06 finds certificates, then public keys, and 0 finds
    // nothing.
    if (classMask & 0x20) {
        FindObjects(qelstd::QelVector<const AttributeBase*>(), handles);
    } else {
        static const ObjectClass::Class kClasses[] = {ObjectClass::Class::Data, ObjectClass::Class::Certificate,
                                                      ObjectClass::Class::PublicKey, ObjectClass::Class::PrivateKey,
                                                      ObjectClass::Class::SecretKey};
        for (unsigned bit = 0; bit < 5; ++bit) {
            if (!(classMask & (1u << bit)))
                continue;
            // The template holds only a pointer to this attribute, so it has to live until the
            // search returns.
            EnumAttribute<ObjectClass::Class> objectClass(CKA_CLASS, kClasses[bit]);
            FindObjects(qelstd::QelVector<const AttributeBase*>{&objectClass}, handles);
        }
    }
    return MakeObjects(handles);
}

} // namespace QelCertMgrc
