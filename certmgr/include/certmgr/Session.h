// A PKCS#11 session on one reader's slot. A session answered with a removal
// result (device removed, session closed or invalid, token absent) is
// forgotten before the result is judged.
#pragma once

#include <cstdint>
#include <string>

#include "certmgr/Attribute.h"
#include "certmgr/Pkcs11.h"
#include "common/QelContainers.h"

namespace QelCertMgrc {

class MechanismParameter;
class Object;
class Reader;
class SignOperation;

struct SessionInfo {
    CK_SLOT_ID slotId;
    CK_STATE state;
    CK_FLAGS flags;
    CK_ULONG deviceError;
};

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    void Swap(Session& other);

    // Serial session, read-write when asked; the reader is kept on success.
    void Open(Reader* reader, bool readWrite);
    // Removal results count as closed; other failures leave the session.
    void Close();
    // Sets both fields to none without calling the module.
    void Forget();

    SessionInfo GetSessionInfo();
    // The Tarnel module's PIN-pad login for a user login on a token with a
    // protected authentication path; C_Login otherwise. An empty PIN goes
    // as null with length 0.
    void Login(CK_USER_TYPE userType, const std::wstring& pin);
    void Logout();
    void InitPIN(const std::wstring& pin);
    void SetPIN(const std::wstring& oldPin, const std::wstring& newPin);

    // A new object read back from the token when `created` is given (owned
    // by the caller).
    void CreateObject(const qelstd::QelVector<const AttributeBase*>& objectTemplate, Object** created);
    void DestroyObject(const Object* object);

    // C_SignInit with the key; a PSS mechanism needs its parameter, the
    // others ignore one given.
    SignOperation Sign(CK_MECHANISM_TYPE mechanism, const Object* key, const MechanismParameter* parameter);
    // RSA or EC key pairs from the attributes of the templates that hold a
    // value; the new objects (owned by the caller) where asked for.
    void GenerateKeyPair(CK_MECHANISM_TYPE mechanism, const Object* publicTemplate, const Object* privateTemplate,
                         Object** publicKey, Object** privateKey);

    // Appends the handles that match the template.
    void FindObjects(const qelstd::QelVector<const AttributeBase*>& objectTemplate,
                     qelstd::QelVector<CK_OBJECT_HANDLE>& handles);
    // The matching objects, owned by the caller.
    qelstd::QelVector<Object*> FindObjects(const qelstd::QelVector<const AttributeBase*>& objectTemplate);
    // Bits 0x1 data, 0x2 certificates, 0x4 public keys, 0x8 private keys,
    // 0x10 secret keys, one search each in this order; 0x20 all objects.
    qelstd::QelVector<Object*> FindObjects(unsigned classMask);

    // One load of objects (the objects of one search, or one object read on
    // its own) takes at most ModuleBounds::kMaxLoadBytes of values in all:
    // a module may report each value at the bound of one, for every value
    // of every object. Loads nest; the outermost one holds the budget.
    class LoadScope {
    public:
        explicit LoadScope(Session& session);
        ~LoadScope();
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

    private:
        Session& session_;
    };
    // The reported length of a value when within the bound of one value and
    // what the open load has left, which it then takes; otherwise
    // Exceptions::InternalError "Unhandled return value of <function>".
    CK_ULONG ChargeLoad(CK_ULONG reported, const char* function);

    Reader* GetReader() const { return reader_; }
    CK_SESSION_HANDLE GetHandle() const { return handle_; }
    // The number of this opening of the session, its own in the process (a
    // module may give a new session the handle of one closed before); 0
    // while none is open.
    uint64_t GetOpening() const { return opening_; }
    // Throws Exceptions::CardError (CKR_TOKEN_NOT_PRESENT) when the session
    // is open under another opening: an object read under that one is of
    // another card (a session that is not open throws as it is used).
    void RequireOpening(uint64_t opening) const;
    CK_FUNCTION_LIST_PTR GetFunctionList() const;

private:
    friend class SignOperation;

    // Forgets the session on a removal result, then judges the result.
    void Judge(CK_RV rv, bool userPIN, const char* function);
    void RequireOpen() const;
    qelstd::QelVector<Object*> MakeObjects(const qelstd::QelVector<CK_OBJECT_HANDLE>& handles);
    // The object just created with that handle; destroyed again when it
    // cannot be loaded.
    Object* LoadCreated(CK_OBJECT_HANDLE handle);

    Reader* reader_ = nullptr;
    CK_SESSION_HANDLE handle_ = 0;
    uint64_t opening_ = 0;
    int loadDepth_ = 0;
    CK_ULONG loadLeft_ = 0;
};

} // namespace QelCertMgrc
