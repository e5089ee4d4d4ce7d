#include "CryptoApiCardCsp.h"

#include <openssl/x509.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "Pkcs11Token.h"
#include "CardLoginUse.h"
#include "CardPinAsk.h"
#include "CardUserPin.h"
#include "CryptoApiCardKeyset.h"
#include "platform/CertContext.h"
#include "platform/LastError.h"
#include "platform/SecureWipe.h"
#include "platform/WinError.h"

namespace qelwin {

// The token a card context works on, with the PIN it was given.
struct CardToken {
    LibraryPtr library;
    CK_SLOT_ID slot = 0;
    std::mutex mutex;
    // The PIN set on the context. It was checked in a session that stays
    // open while it is kept: the token's user stays logged in for the
    // process (the card's PIN cache), so that other contexts on the token
    // need no PIN.
    CardUserPin pin;
    // The context was acquired with CRYPT_SILENT: no PIN window.
    bool silent = false;

    CardToken() = default;
    CardToken(const CardToken&) = delete;
    CardToken& operator=(const CardToken&) = delete;

    // The context holds the token of `slot` from now on: the user it logs
    // in stays logged in while the context lives (the card's PIN cache, so
    // that other contexts on the token need no PIN), and is logged out
    // when the last use of the token's login ends.
    void Attach() { use = std::make_unique<CardLoginUse>(library, slot); }
    // A login of this context's made the token's user logged in.
    void LoggedIn()
    {
        if (use)
            use->LoggedIn();
    }

private:
    std::unique_ptr<CardLoginUse> use;
};

namespace cardcsp {
namespace {

constexpr DWORD kWriteCaCertificate = 0x10000005;
// NTE_SILENT_CONTEXT: a silent context would have to ask for the PIN.
constexpr uint32_t kSilentContext = 0x80090022u;

BOOL Refuse(uint32_t code) {
    SetLastError(code);
    return 0;
}

BOOL Refuse(int32_t code) { return Refuse(static_cast<uint32_t>(code)); }

uint32_t CodeOf(CK_RV rv) {
    switch (rv) {
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: return static_cast<uint32_t>(SCARD_E_INVALID_CHV);
    case CKR_PIN_LOCKED: return static_cast<uint32_t>(SCARD_W_CHV_BLOCKED);
    case CKR_USER_NOT_LOGGED_IN: return static_cast<uint32_t>(SCARD_W_CARD_NOT_AUTHENTICATED);
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_DEVICE_REMOVED: return static_cast<uint32_t>(SCARD_W_REMOVED_CARD);
    default: return static_cast<uint32_t>(NTE_FAIL);
    }
}

const std::vector<SoftwareProvider>& CardProviders() {
    static const std::vector<SoftwareProvider> providers = {
        {"TarnelCSP", PROV_RSA_FULL},
        {"Qel Kelvra CSP v1.0", PROV_RSA_FULL},
        {"Microsoft Base Smart Card Crypto Provider", PROV_RSA_FULL},
    };
    return providers;
}

std::vector<CK_OBJECT_HANDLE> Find(const Session& session, std::vector<CK_ATTRIBUTE> pattern,
                                   const LibraryPtr& library) {
    return FindTokenObjects(library, session, std::move(pattern));
}

// The public key objects labelled `label` (all of them for an empty label).
std::vector<CK_OBJECT_HANDLE> PublicKeys(const Session& session, const LibraryPtr& library,
                                         const std::string& label) {
    CK_OBJECT_CLASS publicKey = CKO_PUBLIC_KEY;
    std::vector<CK_ATTRIBUTE> pattern = {{CKA_CLASS, &publicKey, sizeof publicKey}};
    if (!label.empty())
        pattern.push_back({CKA_LABEL, const_cast<char*>(label.data()), label.size()});
    return Find(session, pattern, library);
}

std::string Text(const CK_UTF8CHAR* text, size_t size) {
    std::string value(reinterpret_cast<const char*>(text), size);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
        value.pop_back();
    return value;
}

// The reader of a token: its label or its slot's description.
bool IsReader(const LibraryPtr& library, CK_SLOT_ID slot, const std::string& reader) {
    CK_TOKEN_INFO token{};
    CK_SLOT_INFO info{};
    return ((*library)->C_GetTokenInfo(slot, &token) == CKR_OK &&
            Text(token.label, sizeof token.label) == reader) ||
           ((*library)->C_GetSlotInfo(slot, &info) == CKR_OK &&
            Text(info.slotDescription, sizeof info.slotDescription) == reader);
}

// The container's key of that spec on the token, with its CKA_ID; false
// when the token holds no key of the container. A container whose keys
// serve the other spec only gives its first.
bool ContainerKey(const Session& session, const CardToken& token, const std::string& container, DWORD keySpec,
                  CK_OBJECT_HANDLE& object, Pkcs11Bytes& id) {
    const std::vector<CK_OBJECT_HANDLE> keys = PublicKeys(session, token.library, container);
    if (keys.empty())
        return false;
    object = TokenContainerKey(token.library, session, container, keySpec).value_or(keys.front());
    id = session.Attribute(object, CKA_ID).value_or(Pkcs11Bytes());
    return true;
}

std::vector<CK_OBJECT_HANDLE> Certificates(const Session& session, const LibraryPtr& library,
                                           const std::string& label, const Pkcs11Bytes& id) {
    CK_OBJECT_CLASS certificate = CKO_CERTIFICATE;
    std::vector<CK_ATTRIBUTE> pattern = {{CKA_CLASS, &certificate, sizeof certificate}};
    if (!id.empty())
        pattern.push_back({CKA_ID, const_cast<uint8_t*>(id.data()), id.size()});
    else
        pattern.push_back({CKA_LABEL, const_cast<char*>(label.data()), label.size()});
    return Find(session, pattern, library);
}


// Logs the user in with the context's PIN, else with the one the user gives
// in the provider's PIN window (a silent context never asks); without a PIN
// no card operation follows. 0 or the error code.
uint32_t LogIn(CardToken& token, const Session& session, const std::string& container) {
    const CardLogin login = LogInCardUser(token.library, token.slot, session, &token.pin, container, !token.silent);
    if (login.loggedIn)
        token.LoggedIn();
    switch (login.outcome) {
    case CardLogin::Ready: return 0;
    case CardLogin::NoPin: return static_cast<uint32_t>(SCARD_W_CANCELLED_BY_USER);
    case CardLogin::Silent: return kSilentContext;
    case CardLogin::LoginFailed: break;
    }
    return CodeOf(login.rv);
}

// The private key of the public key's CKA_ID (visible once logged in).
CK_OBJECT_HANDLE PrivateKey(const Session& session, const LibraryPtr& library, const Pkcs11Bytes& id) {
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
    std::vector<CK_ATTRIBUTE> pattern = {{CKA_CLASS, &privateKey, sizeof privateKey}};
    if (!id.empty())
        pattern.push_back({CKA_ID, const_cast<uint8_t*>(id.data()), id.size()});
    const std::vector<CK_OBJECT_HANDLE> keys = Find(session, pattern, library);
    return keys.size() == 1 || (!keys.empty() && !id.empty()) ? keys.front() : CK_INVALID_HANDLE;
}

std::vector<std::string> ContainerNames(const CardToken& token) {
    std::vector<std::string> names;
    Session session(token.library, token.slot);
    if (!session.IsOpen())
        return names;
    for (CK_OBJECT_HANDLE object : PublicKeys(session, token.library, std::string())) {
        const std::optional<Pkcs11Bytes> label = session.Attribute(object, CKA_LABEL);
        if (label && !label->empty())
            names.emplace_back(label->begin(), label->end());
    }
    for (std::string& name : MinidriverContainerNames(token.library, token.slot))
        names.push_back(std::move(name));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// A PIN set on the context is verified at once, as the card's provider
// does: the user logs in (a wrong PIN is refused with the card's error and
// not kept), and stays logged in while the context's token lives. A token
// whose user is logged in already keeps it unchecked; one with few tries
// left refuses it untried. No PIN (null or empty) clears the one set.
BOOL SetCardPin(CardToken& token, const BYTE* data) {
    std::lock_guard<std::mutex> lock(token.mutex);
    std::string pin;
    if (data != nullptr)
        pin.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), 256));
    bool loggedIn = false;
    const CK_RV rv = token.pin.Set(token.library, token.slot, pin, true, &loggedIn);
    SecureWipe(pin);
    if (loggedIn)
        token.LoggedIn();
    return rv == CKR_OK ? 1 : Refuse(CodeOf(rv));
}

// The container of the token for the key-set calls, with the context's
// PIN path.
CardContainerAccess ContainerAccess(CardToken& token, const std::string& container) {
    CardContainerAccess access;
    access.library = token.library;
    access.slot = token.slot;
    access.container = container;
    access.logIn = [&token, container](const Session& session) { return LogIn(token, session, container); };
    access.codeOf = CodeOf;
    access.pin = CardMinidriverPin(&token.pin, token.library, token.slot, container, !token.silent);
    return access;
}

// The handle of the context's container key of that public key (the key
// takes it).
HCRYPTKEY AddCardKey(const ProviderContext& context, EVP_PKEY* publicKey, bool exchange) {
    auto made = std::make_unique<KeyObject>();
    made->key.reset(publicKey);
    made->algorithm = exchange ? CALG_RSA_KEYX : CALG_RSA_SIGN;
    made->container = context.container;
    made->card = context.card;
    return KeyHandles().Add(std::move(made));
}

} // namespace
} // namespace cardcsp

using namespace cardcsp;

DWORD CardKeySpec(const KeyObject& key) { return key.algorithm == CALG_RSA_SIGN ? AT_SIGNATURE : AT_KEYEXCHANGE; }

uint32_t CardPrivateOperation(CardToken& token, const std::string& container, DWORD keySpec,
                              CardOperation operation, const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> lock(token.mutex);
    Session session(token.library, token.slot);
    CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
    Pkcs11Bytes id;
    if (!session.IsOpen())
        return static_cast<uint32_t>(SCARD_W_REMOVED_CARD);
    if (!ContainerKey(session, token, container, keySpec, publicKey, id)) {
        const std::optional<MinidriverKeyName> held = MinidriverContainer(token.library, token.slot, container);
        if (!held)
            return static_cast<uint32_t>(SCARD_W_REMOVED_CARD);
        return MinidriverContainerOperation(ContainerAccess(token, container), *held,
                                            operation == CardOperation::Sign, data, size, out);
    }
    if (const uint32_t code = LogIn(token, session, container))
        return code;
    const CK_OBJECT_HANDLE key = PrivateKey(session, token.library, id);
    if (key == CK_INVALID_HANDLE)
        return static_cast<uint32_t>(SCARD_W_CARD_NOT_AUTHENTICATED);
    CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
    auto& p11 = *token.library;
    const bool sign = operation == CardOperation::Sign;
    CK_RV rv = sign ? p11->C_SignInit(session.Handle(), &mechanism, key)
                    : p11->C_DecryptInit(session.Handle(), &mechanism, key);
    CK_ULONG length = static_cast<CK_ULONG>(kAttributeLimit);
    out.assign(length, 0);
    auto* input = const_cast<CK_BYTE_PTR>(data);
    if (rv == CKR_OK)
        rv = sign ? p11->C_Sign(session.Handle(), input, size, out.data(), &length)
                  : p11->C_Decrypt(session.Handle(), input, size, out.data(), &length);
    if (rv != CKR_OK || length > out.size()) {
        SecureWipe(out.data(), out.size());
        out.clear();
        return rv != CKR_OK ? CodeOf(rv) : static_cast<uint32_t>(NTE_FAIL);
    }
    out.resize(length);
    return 0;
}

std::vector<SoftwareProvider> InstalledCardProviders() {
    return CardModulePath().empty() ? std::vector<SoftwareProvider>() : CardProviders();
}

const SoftwareProvider* FindCardProvider(const std::string& name, DWORD type) {
    for (const SoftwareProvider& provider : CardProviders())
        if (strcasecmp(provider.name, name.c_str()) == 0 && provider.type == type)
            return CardModulePath().empty() ? nullptr : &provider;
    return nullptr;
}

BOOL AcquireCardContext(const SoftwareProvider* provider, const std::string& container, DWORD flags,
                        HCRYPTPROV* handle) {
    // The vendor flags delete one key of a container of the maker's own CSP;
    // ours removes whole containers only.
    const bool creates = (flags & CRYPT_NEWKEYSET) != 0;
    const bool deletes = (flags & CRYPT_DELETEKEYSET) != 0;
    if ((flags & (0x04000000u | 0x08000000u)) != 0 || (creates && deletes) ||
        ((creates || deletes) && (flags & CRYPT_VERIFYCONTEXT) != 0))
        return Refuse(NTE_BAD_FLAGS);
    LibraryPtr library = Pkcs11Library::Load(CardModulePath());
    if (!library)
        return Refuse(NTE_KEYSET_NOT_DEF);
    std::string reader;
    std::string name = container;
    if (name.compare(0, 4, "\\\\.\\") == 0) {
        const size_t end = name.find('\\', 4);
        reader = name.substr(4, end == std::string::npos ? std::string::npos : end - 4);
        name = end == std::string::npos ? std::string() : name.substr(end + 1);
    }
    const bool withoutContainer = name.empty() || (flags & CRYPT_VERIFYCONTEXT) != 0;
    if ((creates || deletes) && name.empty())
        return Refuse(NTE_BAD_KEYSET);
    auto token = std::make_shared<CardToken>();
    token->library = library;
    token->silent = (flags & CRYPT_SILENT) != 0;
    bool found = false;
    bool anyToken = false;
    std::optional<CK_SLOT_ID> firstSlot;
    for (CK_SLOT_ID slot : TokenSlots(library)) {
        if (!reader.empty() && !IsReader(library, slot, reader))
            continue;
        anyToken = true;
        if (!firstSlot)
            firstSlot = slot;
        token->slot = slot;
        Session session(library, slot);
        if (withoutContainer ||
            (session.IsOpen() && (!PublicKeys(session, library, name).empty() ||
                                  IsEmptyCardContainer(library, slot, name) ||
                                  MinidriverContainer(library, slot, name)))) {
            found = true;
            break;
        }
    }
    if (creates && anyToken) {
        if (found)
            return Refuse(NTE_EXISTS);
        token->slot = *firstSlot;
        if (!AddEmptyCardContainer(library, token->slot, name))
            return Refuse(NTE_EXISTS);
        found = true;
    }
    if (!found)
        return Refuse(!anyToken ? (reader.empty() ? SCARD_E_NO_SMARTCARD : SCARD_E_UNKNOWN_READER)
                                : NTE_BAD_KEYSET);
    // The deletion's login too is a use of the token's login: the user it
    // logs in is logged out as it ends, unless another use lasts.
    token->Attach();
    if (deletes) {
        *handle = 0;
        const uint32_t code = DeleteCardContainer(ContainerAccess(*token, name));
        return code == 0 ? 1 : Refuse(code);
    }
    auto context = std::make_unique<ProviderContext>();
    context->provider = provider;
    context->container = withoutContainer ? std::string() : name;
    context->card = std::move(token);
    *handle = ProviderHandles().Add(std::move(context));
    return 1;
}

BOOL GetCardProvParam(ProviderContext& context, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags) {
    if (param != PP_ENUMCONTAINERS)
        return Refuse(NTE_BAD_TYPE);
    const std::vector<std::string> names = ContainerNames(*context.card);
    const size_t index = (flags & CRYPT_FIRST) != 0 ? 0 : context.enumContainerIndex;
    if (index >= names.size())
        return Refuse(static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
    if (!DeliverBytes(names[index].c_str(), names[index].size() + 1, data, dataLength))
        return 0;
    if (data != nullptr)
        context.enumContainerIndex = index + 1;
    return 1;
}

BOOL SetCardProvParam(ProviderContext& context, DWORD param, const BYTE* data) {
    CardToken& token = *context.card;
    if (param == PP_KEYEXCHANGE_PIN || param == PP_SIGNATURE_PIN)
        return SetCardPin(token, data);
    if (param != kWriteCaCertificate)
        return Refuse(NTE_BAD_TYPE);
    CertificateParts parts;
    if (data == nullptr || !ReadCertificateParts(data, kAttributeLimit, parts))
        return Refuse(NTE_BAD_DATA);
    std::lock_guard<std::mutex> lock(token.mutex);
    Session session(token.library, token.slot, true);
    if (!session.IsOpen())
        return Refuse(SCARD_W_REMOVED_CARD);
    if (const uint32_t code = LogIn(token, session, context.container))
        return Refuse(code);
    const CK_RV rv = CreateCertificateObject(token.library, session, parts, parts.commonName.empty() ? "CA" : parts.commonName,
                                       Pkcs11Bytes(), 2 /* authority */);
    return rv == CKR_OK ? 1 : Refuse(CodeOf(rv));
}

EVP_PKEY* CardUserPublicKey(const ProviderContext& context, DWORD keySpec) {
    if (context.container.empty()) {
        SetLastError(NTE_NO_KEY);
        return nullptr;
    }
    const CardToken& token = *context.card;
    Session session(token.library, token.slot);
    if (!session.IsOpen()) {
        SetLastError(static_cast<uint32_t>(SCARD_W_REMOVED_CARD));
        return nullptr;
    }
    if (const std::optional<CK_OBJECT_HANDLE> object =
            TokenContainerKey(token.library, session, context.container, keySpec)) {
        const std::optional<Pkcs11Bytes> modulus = session.Attribute(*object, CKA_MODULUS);
        const std::optional<Pkcs11Bytes> exponent = session.Attribute(*object, CKA_PUBLIC_EXPONENT);
        if (EVP_PKEY* publicKey = modulus && exponent ? RsaPublicKey(*modulus, *exponent) : nullptr)
            return publicKey;
    }
    // A key the minidriver made in this process, which the token does not show.
    const std::optional<MinidriverKeyName> held = MinidriverContainer(token.library, token.slot, context.container);
    EVP_PKEY* publicKey = held && held->keySpec == keySpec ? RsaPublicKey(held->modulus, held->exponent) : nullptr;
    if (publicKey == nullptr)
        SetLastError(NTE_NO_KEY);
    return publicKey;
}

BOOL GetCardUserKey(const ProviderContext& context, DWORD keySpec, HCRYPTKEY* key) {
    EVP_PKEY* publicKey = CardUserPublicKey(context, keySpec);
    if (publicKey == nullptr)
        return 0;
    *key = AddCardKey(context, publicKey, keySpec == AT_KEYEXCHANGE);
    return 1;
}

BOOL GetCardKeyParam(const KeyObject& key, DWORD param, BYTE* data, DWORD* dataLength) {
    if (param != KP_CERTIFICATE && param != KP_KEYSPEC_EXTENDED)
        return Refuse(NTE_BAD_TYPE);
    CardToken& token = *key.card;
    Session session(token.library, token.slot);
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    Pkcs11Bytes id;
    if (!session.IsOpen())
        return Refuse(SCARD_W_REMOVED_CARD);
    const bool onToken = ContainerKey(session, token, key.container, CardKeySpec(key), object, id);
    if (param == KP_KEYSPEC_EXTENDED) {
        // A key of both uses is its container's exchange key, also when it
        // was opened as the signature key; the minidriver's keys have the
        // spec they were opened with.
        DWORD keySpec = CardKeySpec(key);
        if (onToken)
            keySpec = TokenContainerKey(token.library, session, key.container, AT_KEYEXCHANGE) == object
                          ? AT_KEYEXCHANGE
                          : AT_SIGNATURE;
        return DeliverBytes(&keySpec, sizeof keySpec, data, dataLength);
    }
    if (!onToken) {
        std::vector<uint8_t> der;
        const uint32_t code = ReadMinidriverContainerCertificate(ContainerAccess(token, key.container), der);
        return code != 0 ? Refuse(code) : DeliverBytes(der.data(), der.size(), data, dataLength);
    }
    for (CK_OBJECT_HANDLE certificate : Certificates(session, token.library, key.container, id)) {
        const std::optional<Pkcs11Bytes> der = session.Attribute(certificate, CKA_VALUE);
        if (der && !der->empty())
            return DeliverBytes(der->data(), der->size(), data, dataLength);
    }
    return Refuse(SCARD_E_NO_SUCH_CERTIFICATE);
}

BOOL SetCardKeyParam(const KeyObject& key, DWORD param, const BYTE* data) {
    if (param != KP_CERTIFICATE)
        return Refuse(NTE_BAD_TYPE);
    CertificateParts parts;
    if (data != nullptr && !ReadCertificateParts(data, kAttributeLimit, parts))
        return Refuse(NTE_BAD_DATA);
    CardToken& token = *key.card;
    std::lock_guard<std::mutex> lock(token.mutex);
    Session session(token.library, token.slot, true);
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    Pkcs11Bytes id;
    if (!session.IsOpen())
        return Refuse(SCARD_W_REMOVED_CARD);
    if (!ContainerKey(session, token, key.container, CardKeySpec(key), object, id)) {
        const uint32_t code = WriteMinidriverContainerCertificate(ContainerAccess(token, key.container),
                                                                  data != nullptr ? parts.der : Pkcs11Bytes());
        return code == 0 ? 1 : Refuse(code);
    }
    if (const uint32_t code = LogIn(token, session, key.container))
        return Refuse(code);
    const CK_RV rv = ReplaceCertificates(token.library, session, Certificates(session, token.library, key.container, id),
                                         data != nullptr ? &parts : nullptr, key.container, id);
    return rv == CKR_OK ? 1 : Refuse(CodeOf(rv));
}

// CryptGenKey in a card container: the key pair the card makes, as the
// container's exchange or signature key, its length in the flags' upper
// word. Card keys never leave the card.
BOOL GenerateCardKey(const ProviderContext& context, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key) {
    if (context.container.empty())
        return Refuse(NTE_BAD_KEYSET);
    if ((flags & 0xFFFFu & ~CRYPT_USER_PROTECTED) != 0)
        return Refuse(NTE_BAD_FLAGS);
    const DWORD bits = (flags >> 16) != 0 ? flags >> 16 : 2048;
    if (bits < 1024 || bits > 4096 || bits % 8 != 0)
        return Refuse(NTE_BAD_FLAGS);
    const bool exchange = algorithm == AT_KEYEXCHANGE || algorithm == CALG_RSA_KEYX;
    CardToken& token = *context.card;
    std::lock_guard<std::mutex> lock(token.mutex);
    Pkcs11Bytes modulus, exponent;
    if (const uint32_t code =
            GenerateCardContainerKey(ContainerAccess(token, context.container), bits, exchange, modulus, exponent))
        return Refuse(code);
    EVP_PKEY* publicKey = RsaPublicKey(modulus, exponent);
    if (publicKey == nullptr)
        return Refuse(NTE_FAIL);
    *key = AddCardKey(context, publicKey, exchange);
    return 1;
}

BOOL SignCardHash(const ProviderContext& context, DWORD keySpec, const EVP_MD* md, const std::vector<uint8_t>& hash,
                  BYTE* signature, DWORD* signatureLength) {
    const std::optional<Pkcs11Bytes> encoded = md != nullptr ? DigestInfo(md, hash) : std::nullopt;
    if (!encoded)
        return Refuse(NTE_BAD_ALGID);
    std::vector<uint8_t> out;
    if (const uint32_t code = CardPrivateOperation(*context.card, context.container, keySpec, CardOperation::Sign,
                                                   encoded->data(), encoded->size(), out))
        return Refuse(code);
    // CryptoAPI gives signatures least significant byte first.
    std::reverse(out.begin(), out.end());
    return DeliverBytes(out.data(), out.size(), signature, signatureLength);
}

} // namespace qelwin
