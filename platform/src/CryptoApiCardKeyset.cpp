#include "CryptoApiCardKeyset.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <mutex>
#include <set>
#include <utility>

#include "platform/CertContext.h"
#include "platform/CryptoApiTypes.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {
namespace {

// NTE_BAD_KEYSET_PARAM: a container name the card cannot keep.
constexpr uint32_t kBadKeysetParam = 0x8009001Fu;

// A token as the empty containers are kept for it: its slot, label and
// serial number, so that another card in the reader has none of them.
std::string TokenIdentity(const LibraryPtr& library, CK_SLOT_ID slot)
{
    CK_TOKEN_INFO info{};
    if ((*library)->C_GetTokenInfo(slot, &info) != CKR_OK)
        return std::string();
    return std::to_string(slot) + '\n' + std::string(reinterpret_cast<const char*>(info.label), sizeof info.label) +
           '\n' + std::string(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
}

class EmptyContainers {
public:
    static EmptyContainers& Instance()
    {
        static EmptyContainers* instance = new EmptyContainers; // outlives the process's last context
        return *instance;
    }
    bool Has(const std::string& token, const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !token.empty() && m_names.count({token, name}) != 0;
    }
    bool Add(const std::string& token, const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !token.empty() && m_names.insert({token, name}).second;
    }
    bool Remove(const std::string& token, const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_names.erase({token, name}) != 0;
    }

private:
    std::mutex m_mutex;
    std::set<std::pair<std::string, std::string>> m_names;
};

bool IsSet(const Session& session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
{
    const std::optional<Pkcs11Bytes> value = session.Attribute(object, type);
    return value && value->size() == sizeof(CK_BBOOL) && (*value)[0] == CK_TRUE;
}

// The container's keys on the token (the public halves labelled with its
// name) and whether it has a key of each spec.
struct ContainerKeys {
    std::vector<CK_OBJECT_HANDLE> keys;
    bool exchange = false;
    bool signature = false;
};

ContainerKeys KeysOf(const LibraryPtr& library, const Session& session, const std::string& container)
{
    ContainerKeys found;
    found.keys = LabelledObjects(library, session, CKO_PUBLIC_KEY, container);
    found.exchange = TokenContainerKey(library, session, container, AT_KEYEXCHANGE).has_value();
    found.signature = TokenContainerKey(library, session, container, AT_SIGNATURE).has_value();
    return found;
}

// The minidriver's codes are the CSP's (0 is success), but for a container
// that is gone.
uint32_t CodeOfMinidriver(int32_t status)
{
    return static_cast<uint32_t>(status == SCARD_E_NO_KEY_CONTAINER ? NTE_BAD_KEYSET : status);
}

// The hash of a DigestInfo and the CNG name of its digest, as the
// minidriver signs a hash; false for a digest it does not name.
bool HashOfDigestInfo(const uint8_t* data, size_t size, std::u16string& name, std::vector<uint8_t>& hash)
{
    const unsigned char* cursor = data;
    X509_SIG* info = d2i_X509_SIG(nullptr, &cursor, static_cast<long>(size));
    if (info == nullptr)
        return false;
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(info, &algorithm, &digest);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    static const struct {
        int nid;
        const char16_t* name;
    } kDigests[] = {{NID_sha1, u"SHA1"}, {NID_sha256, u"SHA256"}, {NID_sha384, u"SHA384"}, {NID_sha512, u"SHA512"}};
    name.clear();
    for (const auto& known : kDigests)
        if (OBJ_obj2nid(oid) == known.nid)
            name = known.name;
    const bool whole = cursor == data + size && !name.empty();
    if (whole)
        hash.assign(ASN1_STRING_get0_data(digest), ASN1_STRING_get0_data(digest) + ASN1_STRING_length(digest));
    X509_SIG_free(info);
    return whole;
}

} // namespace

std::optional<CK_OBJECT_HANDLE> TokenContainerKey(const LibraryPtr& library, const Session& session,
                                                  const std::string& container, DWORD keySpec)
{
    std::optional<CK_OBJECT_HANDLE> both;
    for (CK_OBJECT_HANDLE key : LabelledObjects(library, session, CKO_PUBLIC_KEY, container)) {
        const bool enciphers = IsSet(session, key, CKA_ENCRYPT);
        if (keySpec == AT_KEYEXCHANGE) {
            if (enciphers)
                return key;
        } else if (IsSet(session, key, CKA_VERIFY)) {
            if (!enciphers)
                return key;
            if (!both)
                both = key;
        }
    }
    return both;
}

std::optional<MinidriverKeyName> MinidriverContainer(const LibraryPtr& library, CK_SLOT_ID slot,
                                                     const std::string& container)
{
    const std::optional<std::wstring> name = Utf8ToWide(container);
    if (!name || name->empty())
        return std::nullopt;
    for (MinidriverKeyName& held : MinidriverKeyNames(TokenSlotReader(library, slot)))
        if (held.name == *name)
            return std::move(held);
    return std::nullopt;
}

std::vector<std::string> MinidriverContainerNames(const LibraryPtr& library, CK_SLOT_ID slot)
{
    std::vector<std::string> names;
    for (const MinidriverKeyName& held : MinidriverKeyNames(TokenSlotReader(library, slot)))
        names.push_back(WideToUtf8Lossy(held.name));
    return names;
}

uint32_t MinidriverContainerOperation(const CardContainerAccess& access, const MinidriverKeyName& key, bool sign,
                                      const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    const MinidriverKeyUse use{TokenSlotReader(access.library, access.slot), key.name, key.keySpec, access.pin};
    if (!sign)
        return CodeOfMinidriver(MinidriverDecrypt(use, std::vector<uint8_t>(data, data + size), out));
    std::u16string hashName;
    std::vector<uint8_t> hash;
    if (!HashOfDigestInfo(data, size, hashName, hash))
        return static_cast<uint32_t>(NTE_BAD_ALGID);
    return CodeOfMinidriver(MinidriverSign(use, hashName, false, 0, hash, out));
}

namespace {

// The key of the minidriver's container as an operation uses it; none when
// the minidriver holds no such container.
std::optional<MinidriverKeyUse> HeldKey(const CardContainerAccess& access)
{
    const std::optional<MinidriverKeyName> held = MinidriverContainer(access.library, access.slot, access.container);
    if (!held)
        return std::nullopt;
    return MinidriverKeyUse{TokenSlotReader(access.library, access.slot), held->name, held->keySpec, access.pin};
}

} // namespace

uint32_t ReadMinidriverContainerCertificate(const CardContainerAccess& access, std::vector<uint8_t>& der)
{
    const std::optional<MinidriverKeyUse> use = HeldKey(access);
    return use ? CodeOfMinidriver(ReadMinidriverCertificate(*use, der)) : static_cast<uint32_t>(SCARD_W_REMOVED_CARD);
}

uint32_t WriteMinidriverContainerCertificate(const CardContainerAccess& access, const std::vector<uint8_t>& der)
{
    const std::optional<MinidriverKeyUse> use = HeldKey(access);
    return use ? CodeOfMinidriver(WriteMinidriverCertificate(*use, der)) : static_cast<uint32_t>(SCARD_W_REMOVED_CARD);
}

bool IsEmptyCardContainer(const LibraryPtr& library, CK_SLOT_ID slot, const std::string& container)
{
    return EmptyContainers::Instance().Has(TokenIdentity(library, slot), container);
}

bool AddEmptyCardContainer(const LibraryPtr& library, CK_SLOT_ID slot, const std::string& container)
{
    return EmptyContainers::Instance().Add(TokenIdentity(library, slot), container);
}

uint32_t GenerateCardContainerKey(const CardContainerAccess& access, DWORD bits, bool exchange,
                                  Pkcs11Bytes& modulus, Pkcs11Bytes& exponent)
{
    Session session(access.library, access.slot, true);
    if (!session.IsOpen())
        return static_cast<uint32_t>(SCARD_W_REMOVED_CARD);
    const ContainerKeys keys = KeysOf(access.library, session, access.container);
    if (exchange ? keys.exchange : keys.signature)
        return NTE_EXISTS;
    const std::wstring reader = TokenSlotReader(access.library, access.slot);
    const std::optional<std::wstring> name = Utf8ToWide(access.container);
    const std::optional<MinidriverKeyResult> byMinidriver =
        name ? CreateMinidriverKey({reader, *name, bits, false, exchange ? AT_KEYEXCHANGE : AT_SIGNATURE}, access.pin)
             : std::nullopt;
    if (byMinidriver) {
        if (byMinidriver->outcome == MinidriverKeyResult::NameTaken)
            return NTE_EXISTS;
        if (byMinidriver->outcome == MinidriverKeyResult::Failed)
            return CodeOfMinidriver(byMinidriver->status);
        EmptyContainers::Instance().Remove(TokenIdentity(access.library, access.slot), access.container);
        modulus = byMinidriver->modulus;
        exponent = byMinidriver->exponent;
        return 0;
    }
    if (const uint32_t code = access.logIn(session))
        return code;
    const TokenKeyPair pair = GenerateTokenKeyPair(access.library, session, access.container, bits, exchange);
    if (pair.rv == CKR_DEVICE_MEMORY)
        return static_cast<uint32_t>(SCARD_E_NO_MEMORY);
    if (pair.rv == CKR_TEMPLATE_INCONSISTENT)
        return kBadKeysetParam;
    if (pair.rv != CKR_OK)
        return access.codeOf(pair.rv);
    EmptyContainers::Instance().Remove(TokenIdentity(access.library, access.slot), access.container);
    modulus = pair.modulus;
    exponent = pair.exponent;
    return 0;
}

uint32_t DeleteCardContainer(const CardContainerAccess& access)
{
    const bool wasEmpty =
        EmptyContainers::Instance().Remove(TokenIdentity(access.library, access.slot), access.container);
    Session session(access.library, access.slot, true);
    if (!session.IsOpen())
        return wasEmpty ? 0 : static_cast<uint32_t>(SCARD_W_REMOVED_CARD);
    const ContainerKeys keys = KeysOf(access.library, session, access.container);
    if (keys.keys.empty()) {
        const std::optional<std::wstring> name = Utf8ToWide(access.container);
        const std::optional<int32_t> byMinidriver =
            name ? DeleteMinidriverKey(TokenSlotReader(access.library, access.slot), *name, access.pin)
                 : std::nullopt;
        if (byMinidriver)
            return CodeOfMinidriver(*byMinidriver);
        return wasEmpty ? 0 : static_cast<uint32_t>(NTE_BAD_KEYSET);
    }
    if (const uint32_t code = access.logIn(session))
        return code;
    CK_RV rv = CKR_OK;
    for (CK_OBJECT_HANDLE key : keys.keys) {
        const Pkcs11Bytes id = session.Attribute(key, CKA_ID).value_or(Pkcs11Bytes());
        const CK_RV destroyed = DestroyTokenKey(access.library, session, access.container, id);
        if (rv == CKR_OK)
            rv = destroyed;
    }
    return rv == CKR_OK ? 0 : access.codeOf(rv);
}

} // namespace qelwin
