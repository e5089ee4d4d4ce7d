// The token in one reader as the program sees it: an open session, the PIN
// operations through the application's dialogs, object searches and the
// grouping of a card's keys, certificates and requests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "certmgr/InfoRecords.h"
#include "certmgr/PINDialog.h"
#include "certmgr/PINPadDialog.h"
#include "certmgr/Session.h"
#include "certmgr/extensions/Factory.h"
#include "certmgr/extensions/FileStorage.h"

namespace QelCertMgrc {

class MechanismParameter;
class Object;
class Reader;

// One key of a card with its user certificates (in the order added), then
// its public keys, and its pending requests (as the card's request storage
// lists them).
struct KeyCertGroup {
    KeyCertGroup() = default;
    KeyCertGroup(const KeyCertGroup&) = delete;
    KeyCertGroup& operator=(const KeyCertGroup&) = delete;
    ~KeyCertGroup();

    qelstd::QelVector<Object*> objects;
    qelstd::QelVector<Extensions::FileStorage::FileHandle> requests;
};

class Card : public Extensions::Factory<Card> {
public:
    // Opens the session when a reader is given; a null reader makes an
    // empty card.
    explicit Card(Reader* reader = nullptr, bool readWrite = false, PINDialog* pinDialog = nullptr,
                  PINPadDialog* pinPadDialog = nullptr);
    // Closes the session (failures ignored), then deletes the extensions.
    ~Card() override;
    // Takes the other card's state; this card's old state is closed and
    // deleted as by the destructor.
    Card& operator=(Card&& other);

    // The PIN sent for a user login on an operator reader ("none"); set
    // once at start-up from the settings.
    static void SetOperatorReaderPIN(const std::wstring& pin);
    static std::wstring GetOperatorReaderPIN();

    void SetPINDialog(PINDialog* dialog) { pinDialog_ = dialog; }
    void SetPINPadDialog(PINPadDialog* dialog) { pinPadDialog_ = dialog; }
    PINDialog* GetPINDialog() const { return pinDialog_; }
    PINPadDialog* GetPINPadDialog() const { return pinPadDialog_; }
    Session& GetSession() { return session_; }
    Reader* GetReader() const { return session_.GetReader(); }
    TokenInfo GetTokenInfo() const;

    // userType CKU_SO or CKU_USER.
    void Login(CK_USER_TYPE userType);
    void Logout();
    void ChangePIN(CK_USER_TYPE userType);
    void UnlockPIN();
    void InitCard(const std::wstring& label);

    qelstd::QelVector<Object*> FindObjects(const qelstd::QelVector<const AttributeBase*>& objectTemplate);
    qelstd::QelVector<Object*> FindObjects(unsigned classMask);
    qelstd::QelVector<Object*> GetCACertificates();
    qelstd::QelVector<Object*> GetOtherCertificates();
    // The template object's attributes that hold a value.
    void CreateObject(const Object& objectTemplate, Object** created);
    void DestroyObject(const Object* object);

    // Logs in for the one signature when the key asks for it
    // (CKA_ALWAYS_AUTHENTICATE, which must have been read with the key).
    qelstd::QelArray<unsigned char> Sign(CK_MECHANISM_TYPE mechanism, const Object* key,
                                         const qelstd::QelArray<unsigned char>& data,
                                         const MechanismParameter* parameter);
    void GenerateKeyPair(CK_MECHANISM_TYPE mechanism, const Object* publicTemplate, const Object* privateTemplate,
                         Object** publicKey, Object** privateKey);

    // Owned by the caller, groups and their objects alike. A group is one
    // key container where the card has them, else one CKA_ID; objects in no
    // container are left out.
    qelstd::QelVector<KeyCertGroup*> GetKeyCertGroups();

private:
    PINDialog& RequirePINDialog() const;
    PINPadDialog& RequirePINPadDialog() const;
    // Refuses read-only sessions and logs a logged-in session out.
    void PrepareForPINChange();
    void Release();

    Session session_;
    PINDialog* pinDialog_ = nullptr;
    PINPadDialog* pinPadDialog_ = nullptr;
};

} // namespace QelCertMgrc
