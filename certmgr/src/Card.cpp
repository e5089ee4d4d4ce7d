/*
 * Carries out operations on one card through its Session: login, PIN changes, unblocking,
 * initialisation and object access. PIN operations choose between a PINUtils extension, the
 * reader's own pad and a PIN dialog, and where they log in as SO a LoginScope logs out again.
 * GetKeyCertGroups joins certificates, public keys and stored requests that share an identifier.
 * The card owns its extensions, and Release closes the session before deleting them.
 */
#include "certmgr/Card.h"

#include <memory>
#include <vector>

#include "DialogPin.h"
#include "KeyCertKeeper.h"
#include "PromptShown.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "common/QelLog.h"
#include "certmgr/QelPKIParser.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/CertReqStorage.h"
#include "certmgr/extensions/ContainerUtils.h"
#include "certmgr/extensions/PINUtils.h"
#include "certmgr/extensions/ReaderInfo.h"
#include "certmgr/extensions/starcos/TarnelModule.h"

namespace QelCertMgrc {
namespace {

// Logs out a login made for one operation: Done() on success (its failure
// passes), the destructor on every other exit (its failure is dropped so
// the first one leaves).
class LoginScope {
public:
    // Expects a session that is already logged in. Create it after Login has returned, or a failed
    // login would be followed by a logout.
    explicit LoginScope(Session& session) : session_(&session) {}
    LoginScope(const LoginScope&) = delete;
    LoginScope& operator=(const LoginScope&) = delete;
    ~LoginScope()
    {
        // A session without a reader has been closed, so there is nothing to log out of.
        if (!session_ || !session_->GetReader())
            return;
        try {
            session_->Logout();
        } catch (...) {
        }
    }
    void Done()
    {
        Session* session = session_;
        // Cleared before the call, so that a Logout that throws is not tried a second time by the
        // destructor.
        session_ = nullptr;
        session->Logout();
    }

private:
    Session* session_;
};

int DialogKindOf(CK_USER_TYPE userType) { return userType == CKU_SO ? DialogSOPIN : DialogUserPIN; }

void ThrowCancelled() { throw Exceptions::UserCancelled(); }

// One value for the whole process, shared by all cards and created on first use.
std::wstring& OperatorReaderPIN()
{
    static std::wstring pin = L"none";
    return pin;
}

Extensions::PINUtils* PINUtilsOf(Reader* reader) { return reader->GetExtension<Extensions::PINUtils>(); }

// The CKA_ID attribute of a certificate or key; null for other objects.
const ByteArrayAttribute* IdAttributeOf(const Object& object)
{
    if (auto* certificate = dynamic_cast<const X509Certificate*>(&object))
        return &certificate->Id;
    if (auto* key = dynamic_cast<const KeyObject*>(&object))
        return &key->Id;
    return nullptr;
}

// The CKA_ID of a certificate or key.
KeyCertKeeper::Id CkaIdOf(const Object& object)
{
    const ByteArrayAttribute* id = IdAttributeOf(object);
    if (!id)
        throw Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
    const auto& bytes = id->GetValue();
    return KeyCertKeeper::Id(bytes.begin(), bytes.end());
}

// Whether a certificate or key has a CKA_ID that is set and not empty.
bool HasCkaId(const Object& object)
{
    const ByteArrayAttribute* id = IdAttributeOf(object);
    return id && id->HasValue() && !id->GetValue().empty();
}

// A container's identifier as a grouping key.
KeyCertKeeper::Id ContainerKey(uint32_t container)
{
    // Most significant byte first, with a fixed length of four: container 0x0102 becomes 00 00 01
    // 02.
    return KeyCertKeeper::Id{static_cast<unsigned char>(container >> 24), static_cast<unsigned char>(container >> 16),
                             static_cast<unsigned char>(container >> 8), static_cast<unsigned char>(container)};
}

// The PINUtils operations of UsePINPad.
constexpr int kPadUnblock = 1;
constexpr int kPadChange = 2;
constexpr int kPadInitialise = 3;

} // namespace

void Card::SetOperatorReaderPIN(const std::wstring& pin) { OperatorReaderPIN() = pin; }

std::wstring Card::GetOperatorReaderPIN() { return OperatorReaderPIN(); }

// A null reader gives a card without an open session. The dialogs are only borrowed, as Release
// does not delete them.
Card::Card(Reader* reader, bool readWrite, PINDialog* pinDialog, PINPadDialog* pinPadDialog)
    : pinDialog_(pinDialog), pinPadDialog_(pinPadDialog)
{
    if (reader)
        session_.Open(reader, readWrite);
}

Card::~Card() { Release(); }

// Runs from the destructor and from move assignment. Errors from Close are dropped so that the
// extensions are still deleted, and clearing the list makes a second call harmless.
void Card::Release()
{
    if (session_.GetHandle() != 0 || session_.GetReader()) {
        try {
            session_.Close();
        } catch (...) {
        }
    }
    Extensions::ExtensionList& extensions = GetExtensionList();
    for (auto& entry : extensions)
        delete entry.second;
    extensions.clear();
}

Card& Card::operator=(Card&& other)
{
    if (this == &other)
        return *this;
    // After the swaps the other card holds what this one had, and its Release closes that session
    // and deletes those extensions. Without the self check above, a card would release itself.
    SwapExtensions(other);
    session_.Swap(other.session_);
    std::swap(pinDialog_, other.pinDialog_);
    std::swap(pinPadDialog_, other.pinPadDialog_);
    other.Release();
    return *this;
}

TokenInfo Card::GetTokenInfo() const
{
    Reader* reader = GetReader();
    if (!reader)
        throw Exceptions::InvalidOperation(0, L"No session is open");
    return reader->GetTokenInfo();
}

PINDialog& Card::RequirePINDialog() const
{
    if (!pinDialog_)
        throw Exceptions::InvalidOperation(0, L"PinDialog not set");
    return *pinDialog_;
}

PINPadDialog& Card::RequirePINPadDialog() const
{
    if (!pinPadDialog_)
        throw Exceptions::InvalidOperation(0, L"PinPadDialog not set");
    return *pinPadDialog_;
}

// Tries the ways to authenticate in a fixed order: operator reader, protected path of the reader,
// then PIN dialog. The dialog is demanded only when its path is reached, so a card without one can
// still log in by another way.
void Card::Login(CK_USER_TYPE userType)
{
    // Throws when there is no reader, so GetReader() can be used unchecked below.
    const TokenInfo token = GetTokenInfo();
    const int pinKind = DialogKindOf(userType);
    // An operator reader authenticates the user by itself.
    Extensions::ReaderInfo* readerInfo = GetReader()->GetExtension<Extensions::ReaderInfo>();
    if (userType == CKU_USER && readerInfo && readerInfo->IsOperatorReader()) {
        session_.Login(CKU_USER, OperatorReaderPIN());
        return;
    }
    if (token.flags & CKF_PROTECTED_AUTHENTICATION_PATH) {
        PKCS11Module* module = GetReader()->GetModule();
        if (module->IsTarnelModule()) {
            // The module shows its own prompt while the pad is used.
            Extensions::Starcos::TarnelModule* tarnel = module->GetTarnelModuleExtension();
            if (!tarnel || !tarnel->SupportsPINPadDialog())
                throw Exceptions::InvalidOperation(0, L"PinPadDialog not set (set for Starcos PINUtils)");
            session_.Login(userType, std::wstring());
            return;
        }
        // Lives until the return, so it spans the login during which the PIN is typed on the
        // reader. The PIN passed is empty because the reader collects it.
        PromptShown prompt(RequirePINPadDialog(), DialogVerify, pinKind);
        session_.Login(userType, std::wstring());
        return;
    }
    PINDialog& dialog = RequirePINDialog();
    if (!dialog.Show(DialogVerify, pinKind))
        ThrowCancelled();
    DialogPin pin(dialog.GetPIN());
    session_.Login(userType, pin.Text());
}

void Card::Logout() { session_.Logout(); }

// Brings the session to the read/write public state that PIN operations start from. A read-only
// session cannot change a PIN and is refused. A logged-in one is logged out, since a second login
// on it would fail.
void Card::PrepareForPINChange()
{
    const SessionInfo info = session_.GetSessionInfo();
    if (info.state == CKS_RO_PUBLIC_SESSION || info.state == CKS_RO_USER_FUNCTIONS)
        throw Exceptions::InvalidCardOperation(0, std::wstring(), CKR_SESSION_READ_ONLY);
    if (info.state == CKS_RW_USER_FUNCTIONS || info.state == CKS_RW_SO_FUNCTIONS)
        session_.Logout();
}

// With PINUtils the extension does the change, by pad or with PINs from the dialog. Without it,
// plain PKCS#11 calls are used, again by pad or dialog. The user cancelling the dialog leaves
// before any PIN is sent.
void Card::ChangePIN(CK_USER_TYPE userType)
{
    const TokenInfo token = GetTokenInfo();
    // Comes before any prompt, so nobody types a PIN for a session that cannot use it.
    PrepareForPINChange();
    const int pinKind = DialogKindOf(userType);
    const bool protectedPath = (token.flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
    Extensions::PINUtils* utils = PINUtilsOf(GetReader());
    if (utils && utils->UsePINPad(kPadChange, pinKind, protectedPath)) {
        utils->ChangePIN(pinKind, std::wstring(), std::wstring());
        return;
    }
    if (!utils && protectedPath) {
        PromptShown prompt(RequirePINPadDialog(), DialogChange, pinKind);
        std::unique_ptr<LoginScope> soLogin;
        // PKCS#11 lets the session state decide which PIN SetPIN changes: the SO's when the SO is
        // logged in, the user's in a public session. Only the SO case therefore needs a login
        // first.
        if (userType == CKU_SO) {
            Login(CKU_SO);
            soLogin.reset(new LoginScope(session_));
        }
        session_.SetPIN(std::wstring(), std::wstring());
        // On success a failing logout is reported. If SetPIN throws, the scope's destructor logs
        // out quietly and that first error is the one to leave.
        if (soLogin)
            soLogin->Done();
        return;
    }
    PINDialog& dialog = RequirePINDialog();
    if (!dialog.Show(DialogChange, pinKind))
        ThrowCancelled();
    DialogPin oldPin(dialog.GetPIN());
    DialogPin newPin(dialog.GetNewPIN());
    // Also reached with a protected path when UsePINPad declined, so the extension then works with
    // the typed PINs.
    if (utils) {
        utils->ChangePIN(pinKind, oldPin.Text(), newPin.Text());
        return;
    }
    std::unique_ptr<LoginScope> soLogin;
    if (userType == CKU_SO) {
        session_.Login(CKU_SO, oldPin.Text());
        // Follows the login, so a wrong old PIN leaves no scope behind.
        soLogin.reset(new LoginScope(session_));
    }
    session_.SetPIN(oldPin.Text(), newPin.Text());
    if (soLogin)
        soLogin->Done();
}

// The SO PIN serves as the PUK here. As in ChangePIN, an extension is preferred, then the reader's
// pad, then the dialog.
void Card::UnlockPIN()
{
    const TokenInfo token = GetTokenInfo();
    PrepareForPINChange();
    const bool protectedPath = (token.flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
    Extensions::PINUtils* utils = PINUtilsOf(GetReader());
    if (utils && utils->UsePINPad(kPadUnblock, DialogUserPIN, protectedPath)) {
        utils->UnblockPIN(DialogUserPIN, std::wstring(), std::wstring());
        return;
    }
    if (!utils && protectedPath) {
        PINPadDialog& pad = RequirePINPadDialog();
        {
            // The inner blocks end one prompt before the next begins: first for the SO PIN, then
            // for the new user PIN.
            PromptShown prompt(pad, DialogVerify, DialogSOPIN);
            session_.Login(CKU_SO, std::wstring());
        }
        // Sits outside both blocks so that the login lasts through InitPIN and is undone if that
        // fails.
        LoginScope soLogin(session_);
        {
            PromptShown prompt(pad, DialogUnblock, DialogUserPIN);
            session_.InitPIN(std::wstring());
        }
        soLogin.Done();
        return;
    }
    PINDialog& dialog = RequirePINDialog();
    if (utils && !utils->UnblockSetsNewPIN()) {
        // The card sets no new PIN when unblocked: the PUK alone.
        if (!dialog.Show(DialogVerify, DialogSOPIN))
            ThrowCancelled();
        DialogPin puk(dialog.GetPIN());
        utils->UnblockPIN(DialogUserPIN, puk.Text(), std::wstring());
        return;
    }
    if (!dialog.Show(DialogUnblock, DialogUserPIN))
        ThrowCancelled();
    DialogPin puk(dialog.GetPIN());
    DialogPin newPin(dialog.GetNewPIN());
    if (utils) {
        utils->UnblockPIN(DialogUserPIN, puk.Text(), newPin.Text());
        return;
    }
    // PKCS#11 allows InitPIN only while the SO is logged in, so the PUK is used for a login and
    // not passed along with the new PIN.
    session_.Login(CKU_SO, puk.Text());
    LoginScope soLogin(session_);
    session_.InitPIN(newPin.Text());
    soLogin.Done();
}

void Card::InitCard(const std::wstring& label)
{
    const TokenInfo token = GetTokenInfo();
    const bool needSO = !(token.flags & CKF_TOKEN_INITIALIZED);
    const bool needUser = !(token.flags & CKF_USER_PIN_INITIALIZED);
    // Holds just the PINs still missing. A token that is initialised but has no user PIN gives
    // DialogUserPIN alone, and one with both set is refused below.
    const int mask = (needSO ? DialogSOPIN : 0) | (needUser ? DialogUserPIN : 0);
    if (mask == 0)
        throw Exceptions::InvalidOperation(0, L"Card already initialized");
    Extensions::PINUtils* utils = PINUtilsOf(GetReader());
    // The pad is used only if it can take every PIN that is needed; otherwise all of them come
    // from the dialog. A PIN that is already set is not asked about, because the test for it stops
    // early.
    if (utils && (!needSO || utils->UsePINPad(kPadInitialise, DialogSOPIN, true)) &&
        (!needUser || utils->UsePINPad(kPadInitialise, DialogUserPIN, true))) {
        if (needSO)
            utils->InitPIN(DialogSOPIN, std::wstring());
        if (needUser)
            utils->InitPIN(DialogUserPIN, std::wstring());
        return;
    }
    // Known before any PIN is asked: a plain PKCS#11 token sets the user
    // PIN only under the SO PIN that initialises it.
    if (!utils && !needSO)
        throw Exceptions::InvalidOperation(
            0, L"Initialization of PIN alone (that is not together with PUK) is supported only on Starcos cards.");
    PINDialog& dialog = RequirePINDialog();
    if (!dialog.Show(DialogInitialise, mask))
        ThrowCancelled();
    DialogPin soPin(dialog.GetPIN());
    DialogPin userPin(dialog.GetNewPIN());
    if (utils) {
        if (needSO) {
            utils->InitPIN(DialogSOPIN, soPin.Text());
            utils->InitPIN(DialogUserPIN, userPin.Text());
        } else {
            // With only the user PIN in the mask, the single PIN asked for is read through GetPIN,
            // so soPin holds the user PIN here.
            utils->InitPIN(DialogUserPIN, soPin.Text());
        }
        return;
    }

    // No session may be open while the token is initialised.
    const bool readWrite = (session_.GetSessionInfo().flags & CKF_RW_SESSION) != 0;
    Reader* reader = GetReader();
    session_.Close();
    try {
        reader->InitToken(label, soPin.Text());
    } catch (...) {
        // Leaves the card with an open session, as the caller had it, and then passes on the error
        // from InitToken.
        session_.Open(reader, readWrite);
        throw;
    }
    session_.Open(reader, readWrite);
    // A freshly initialised token has no user PIN yet, and the SO has to be logged in to set one.
    // The SO PIN is the one InitToken was just given.
    session_.Login(CKU_SO, soPin.Text());
    LoginScope soLogin(session_);
    session_.InitPIN(userPin.Text());
    soLogin.Done();
}

qelstd::QelVector<Object*> Card::FindObjects(const qelstd::QelVector<const AttributeBase*>& objectTemplate)
{
    return session_.FindObjects(objectTemplate);
}

qelstd::QelVector<Object*> Card::FindObjects(unsigned classMask) { return session_.FindObjects(classMask); }

// Returns objects the caller has to delete, as GetKeyCertGroups does with those it finds.
qelstd::QelVector<Object*> Card::GetCACertificates()
{
    EnumAttribute<CertificateCategory::Category> category(CKA_CERTIFICATE_CATEGORY,
                                                          CertificateCategory::Category::Authority);
    return FindObjects(qelstd::QelVector<const AttributeBase*>{&category});
}

qelstd::QelVector<Object*> Card::GetOtherCertificates()
{
    EnumAttribute<CertificateCategory::Category> category(CKA_CERTIFICATE_CATEGORY,
                                                          CertificateCategory::Category::OtherEntity);
    return FindObjects(qelstd::QelVector<const AttributeBase*>{&category});
}

void Card::CreateObject(const Object& objectTemplate, Object** created)
{
    // The list holds pointers to attributes and not copies, so objectTemplate has to stay alive
    // until the session call returns.
    qelstd::QelVector<const AttributeBase*> attributes;
    objectTemplate.GetAttributes(attributes);
    session_.CreateObject(attributes, created);
}

void Card::DestroyObject(const Object* object) { session_.DestroyObject(object); }

// Collects and parses everything first, then hands each object with its identifier to a
// KeyCertKeeper, which forms the groups. An error on the way deletes whatever has not been handed
// over yet.
qelstd::QelVector<KeyCertGroup*> Card::GetKeyCertGroups()
{
    // Everything found is owned here until the keeper takes it.
    struct Found {
        qelstd::QelVector<Object*> objects;
        ~Found()
        {
            // Slots already handed over are null, and deleting null does nothing.
            for (Object* object : objects)
                delete object;
        }
    } certificates, keys;

    EnumAttribute<ObjectClass::Class> certificateClass(CKA_CLASS, ObjectClass::Class::Certificate);
    EnumAttribute<CertificateCategory::Category> userCategory(CKA_CERTIFICATE_CATEGORY,
                                                              CertificateCategory::Category::TokenUser);
    certificates.objects = FindObjects(qelstd::QelVector<const AttributeBase*>{&certificateClass, &userCategory});
    keys.objects = FindObjects(0x4u);
    Extensions::CertReqStorage* requestStorage = GetExtension<Extensions::CertReqStorage>();
    const qelstd::QelVector<Extensions::FileStorage::FileHandle> requests =
        requestStorage ? requestStorage->List(false) : qelstd::QelVector<Extensions::FileStorage::FileHandle>();

    std::vector<std::unique_ptr<QelPKIParser::Certificate>> parsed;
    for (Object* object : certificates.objects) {
        auto* certificate = dynamic_cast<X509Certificate*>(object);
        // Throwing instead of skipping keeps parsed in step with the certificates: parsed[i]
        // belongs to certificates.objects[i], which the loop below relies on.
        if (!certificate)
            throw Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
        parsed.emplace_back(new QelPKIParser::Certificate(certificate->Value.GetValue()));
    }

    // The identifier of an object: its container where the card has them
    // (false for an object in none), else its CKA_ID (false for an object
    // without one: another program's object does not hide the card's).
    Extensions::ContainerUtils* containers = GetExtension<Extensions::ContainerUtils>();
    // Sets id only when it returns true. Certificates and keys go through the same rule, so
    // matching ones end up with the same identifier.
    auto identify = [containers](const Object& object, KeyCertKeeper::Id& id) {
        if (!containers) {
            if (!HasCkaId(object)) {
                QelLog::LogWarning() << "GetKeyCertGroups: a "
                                     << (dynamic_cast<const Certificate*>(&object) ? "certificate" : "public key")
                                     << " without CKA_ID is not shown (handle " << object.GetHandle() << ")";
                return false;
            }
            id = CkaIdOf(object);
            return true;
        }
        try {
            // Only a missing container means that the object is left out. Other errors, such as a
            // failed card access, end the whole call.
            id = ContainerKey(containers->GetId(containers->GetContainerForObject(object)));
        } catch (const Exceptions::ContainerNotFound&) {
            return false;
        }
        return true;
    };

    KeyCertKeeper keeper;
    KeyCertKeeper::Id id;
    for (size_t i = 0; i < certificates.objects.size(); ++i) {
        std::unique_ptr<Object> certificate(certificates.objects[i]);
        // The unique_ptr owns the object from here on, and emptying the slot keeps Found from
        // deleting it a second time.
        certificates.objects[i] = nullptr;
        // release() hands the object to the keeper. One without an identifier stays with the
        // unique_ptr and is deleted at the end of the pass.
        if (identify(*certificate, id))
            keeper.AddCertificate(certificate.release(), *parsed[i], id);
    }
    for (size_t i = 0; i < keys.objects.size(); ++i) {
        std::unique_ptr<Object> key(keys.objects[i]);
        keys.objects[i] = nullptr;
        if (identify(*key, id))
            keeper.AddPublicKey(key.release(), id);
    }
    for (const auto& request : requests) {
        if (containers) {
            // Uses the same four-byte key as identify, so a request joins the certificate and key
            // of its container.
            keeper.AddRequest(request, ContainerKey(requestStorage->GetContainerId(request)));
            continue;
        }
        std::unique_ptr<PublicKey> key(requestStorage->GetPublicKey(request));
        // Without containers the request's public key supplies the identifier. If the storage has
        // no key for it, the request is still added, but without one to match.
        if (key)
            keeper.AddRequest(request, CkaIdOf(*key));
        else
            keeper.AddRequestWithoutKey(request);
    }
    return keeper.Take();
}

} // namespace QelCertMgrc
