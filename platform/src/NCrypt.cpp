/*
 * Answers the CNG key storage calls over two providers, one for software keys and one for card
 * keys. Opening a provider or a key puts a shared object in one table, and the object's address
 * becomes the handle; later calls look the handle up, check its kind and their arguments, and
 * leave the work to the KeyStorage or StoredKey behind it. Byte results go through one sizing and
 * copying helper, while lists and names go out as single heap blocks. One mutex guards the tables
 * of handles and buffers, and it is not held while a storage or key works.
 */
#include "platform/NCrypt.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "CardKeyStorage.h"
#include "KeyStorage.h"
#include "SoftwareKeyStorage.h"
#include "platform/SecureWipe.h"
#include "platform/TextConv.h"

namespace qelwin {
namespace {

struct ProviderObject;

// Both providers answer version 1.0.
constexpr DWORD kProviderVersion = 0x00010000;

// The common base lets one table hold providers and keys. Its virtual destructor also makes the
// type polymorphic, which the dynamic cast in Find needs.
struct NCryptObject {
    virtual ~NCryptObject() = default;
};

struct ProviderObject : NCryptObject {
    std::wstring name;
    std::shared_ptr<KeyStorage> storage;
};

struct KeyObject : NCryptObject {
    // Keeps the provider and its storage alive after the program frees the provider handle. It
    // stands before `key`, so the key is destroyed first, while its storage still exists.
    std::shared_ptr<ProviderObject> provider;
    std::unique_ptr<StoredKey> key;
};

// Where NCryptEnumKeys stands: the keys listed at its first call.
struct EnumState {
    std::vector<KeyListing> keys;
    // Index of the key to hand out next; equal to the number of keys once the listing is at its
    // end.
    size_t next = 0;
};

// Live objects and buffers. Never destroyed: handles a program leaves open
// at exit must not unload modules whose own clean-up may have run already.
std::mutex g_mutex;
// The table owns one reference to each open object, and a running call holds another.
auto& g_objects = *new std::map<NCRYPT_HANDLE, std::shared_ptr<NCryptObject>>;
// Blocks from calloc that NCryptFreeBuffer releases with free: key names, but also algorithm and
// provider lists.
auto& g_keyNames = *new std::set<void*>;
// Kept apart from the blocks above because an EnumState is made with new and must be deleted, so
// that its vector is released too.
auto& g_enumStates = *new std::set<void*>;

NCRYPT_HANDLE Register(std::shared_ptr<NCryptObject> object)
{
    // The address is taken as that of the NCryptObject base, before the move below empties the
    // pointer. No other live object can have the same handle while the table keeps this one alive.
    const NCRYPT_HANDLE handle = reinterpret_cast<NCRYPT_HANDLE>(object.get());
    std::lock_guard<std::mutex> lock(g_mutex);
    g_objects[handle] = std::move(object);
    return handle;
}

// Null means either an unknown handle or one of the other kind, so a key handle given where a
// provider is wanted is refused as invalid. The pointer returned keeps the object alive for the
// caller even when another thread frees the handle meanwhile.
template <typename T>
std::shared_ptr<T> Find(NCRYPT_HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_objects.find(handle);
    if (found == g_objects.end())
        return nullptr;
    return std::dynamic_pointer_cast<T>(found->second);
}

bool Unregister(NCRYPT_HANDLE handle)
{
    // Takes over the table's reference. When a call on another thread still uses the object, it
    // lives on until that call lets go.
    std::shared_ptr<NCryptObject> object;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto found = g_objects.find(handle);
        if (found == g_objects.end())
            return false;
        object = std::move(found->second);
        g_objects.erase(found);
    }
    return true; // the object goes outside the lock
}

// The name must match exactly, case included; null tells the caller that no such provider exists.
std::shared_ptr<KeyStorage> StorageNamed(const std::wstring& name)
{
    if (name == MS_KEY_STORAGE_PROVIDER)
        return MakeSoftwareKeyStorage();
    if (name == MS_SMART_CARD_KEY_STORAGE_PROVIDER)
        return MakeCardKeyStorage();
    return nullptr;
}

// Copies `value` out as the CNG calls do.
SECURITY_STATUS Answer(const KeyBytes& value, BYTE* output, DWORD outputSize, DWORD* resultSize)
{
    // The size is stored before the buffer is looked at, so the caller learns it from a null
    // buffer and from a short one. For a 4-byte value, a null buffer gives 4 and success; a 2-byte
    // buffer gives 4 and NTE_BUFFER_TOO_SMALL, with nothing copied.
    if (resultSize == nullptr)
        return NTE_INVALID_PARAMETER;
    *resultSize = static_cast<DWORD>(value.size());
    if (output == nullptr)
        return ERROR_SUCCESS;
    if (outputSize < value.size())
        return NTE_BUFFER_TOO_SMALL;
    // An empty vector may have a null data pointer, which memcpy must not be given even for no
    // bytes.
    if (!value.empty())
        std::memcpy(output, value.data(), value.size());
    return ERROR_SUCCESS;
}

// The two zero bytes are the UTF-16 terminator, and they count in the size reported: "RSA" takes 8
// bytes.
KeyBytes Utf16Property(const std::wstring& text)
{
    const std::string bytes = WideToUtf16LeBytes(text);
    KeyBytes value(bytes.begin(), bytes.end());
    value.push_back(0);
    value.push_back(0);
    return value;
}

// Writes the value in the machine's own byte order, which matches the blob layout on a
// little-endian machine.
void AppendUlong(KeyBytes& blob, ULONG value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    blob.insert(blob.end(), bytes, bytes + sizeof value);
}

// Appends one number of the key, most significant byte first. Width 0 takes as many bytes as the
// number needs; another width pads on the left, so 65537 is 01 00 01 with width 0 and 00 01 00 01
// with width 4. A number too large for the width makes it fail, and the blob has grown by then, so
// the caller must discard it.
bool AppendBignum(EVP_PKEY* key, const char* name, size_t width, KeyBytes& blob)
{
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
        return false;
    const size_t size = width != 0 ? width : static_cast<size_t>(BN_num_bytes(number));
    const size_t at = blob.size();
    blob.resize(at + size);
    const bool ok = BN_bn2binpad(number, blob.data() + at, static_cast<int>(size)) == static_cast<int>(size);
    // The number can be a private part, so its memory is cleared as it is freed.
    BN_clear_free(number);
    return ok;
}

SECURITY_STATUS PublicBlob(EVP_PKEY* key, KeyBytes& blob)
{
    if (key == nullptr)
        return NTE_BAD_KEY;
    if (EVP_PKEY_is_a(key, "RSA")) {
        // Both numbers are made first because their lengths stand in the header ahead of them. A
        // 2048-bit key with exponent 65537 gives 24 header bytes, 3 of exponent and 256 of
        // modulus, 283 in all.
        KeyBytes exponent, modulus;
        if (!AppendBignum(key, OSSL_PKEY_PARAM_RSA_E, 0, exponent) ||
            !AppendBignum(key, OSSL_PKEY_PARAM_RSA_N, 0, modulus))
            return NTE_INTERNAL_ERROR;
        AppendUlong(blob, BCRYPT_RSAPUBLIC_MAGIC);
        AppendUlong(blob, static_cast<ULONG>(EVP_PKEY_get_bits(key)));
        AppendUlong(blob, static_cast<ULONG>(exponent.size()));
        AppendUlong(blob, static_cast<ULONG>(modulus.size()));
        // The two prime lengths, zero because a public blob carries no primes.
        AppendUlong(blob, 0);
        AppendUlong(blob, 0);
        blob.insert(blob.end(), exponent.begin(), exponent.end());
        blob.insert(blob.end(), modulus.begin(), modulus.end());
        return ERROR_SUCCESS;
    }
    const std::wstring algorithm = CngAlgorithmOf(key);
    ULONG magic = 0;
    if (algorithm == BCRYPT_ECDSA_P256_ALGORITHM)
        magic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    else if (algorithm == BCRYPT_ECDSA_P384_ALGORITHM)
        magic = BCRYPT_ECDSA_PUBLIC_P384_MAGIC;
    else if (algorithm == L"ECDSA_P521")
        magic = BCRYPT_ECDSA_PUBLIC_P521_MAGIC;
    else
        return NTE_NOT_SUPPORTED;
    // Bytes of one coordinate, rounded up: 256 bits give 32, and 521 bits give (521 + 7) / 8 = 66.
    const size_t width = static_cast<size_t>((EVP_PKEY_get_bits(key) + 7) / 8);
    // The encoded point (04, x, y): every key answers it, also one our own
    // decoder read, which does not answer x and y by name.
    unsigned char* point = nullptr;
    const size_t length = EVP_PKEY_get1_encoded_public_key(key, &point);
    // The length and the leading 04 are both checked, since a compressed point has no y to copy.
    // For P-256 the point must be 1 + 2 * 32 = 65 bytes.
    const bool uncompressed = point != nullptr && length == 1 + 2 * width && point[0] == 0x04;
    if (uncompressed) {
        AppendUlong(blob, magic);
        AppendUlong(blob, static_cast<ULONG>(width));
        // Skips the leading 04; the blob holds x and y alone, so P-256 ends at 8 + 64 = 72 bytes.
        blob.insert(blob.end(), point + 1, point + length);
    }
    OPENSSL_free(point);
    return uncompressed ? ERROR_SUCCESS : NTE_INTERNAL_ERROR;
}

// "RSAFULLPRIVATEBLOB" and "ECCPRIVATEBLOB" of a software key: the public
// blob's layout with the private parts after it.
SECURITY_STATUS PrivateBlob(EVP_PKEY* key, const std::wstring& type, KeyBytes& blob)
{
    if (key == nullptr)
        return NTE_BAD_KEY;
    if (type == BCRYPT_RSAFULLPRIVATE_BLOB && EVP_PKEY_is_a(key, "RSA")) {
        const size_t modulus = static_cast<size_t>(EVP_PKEY_get_size(key));
        // Rounded up for a modulus of an odd number of bytes: 256 gives 128, and 129 gives 65.
        const size_t half = (modulus + 1) / 2;
        KeyBytes exponent;
        if (!AppendBignum(key, OSSL_PKEY_PARAM_RSA_E, 0, exponent))
            return NTE_INTERNAL_ERROR;
        AppendUlong(blob, BCRYPT_RSAFULLPRIVATE_MAGIC);
        AppendUlong(blob, static_cast<ULONG>(EVP_PKEY_get_bits(key)));
        AppendUlong(blob, static_cast<ULONG>(exponent.size()));
        AppendUlong(blob, static_cast<ULONG>(modulus));
        AppendUlong(blob, static_cast<ULONG>(half));
        AppendUlong(blob, static_cast<ULONG>(half));
        blob.insert(blob.end(), exponent.begin(), exponent.end());
        // A reader finds these parts by position alone, so their order is fixed and each is padded
        // to its full width. The chain stops at the first number that is missing or too wide. For
        // 2048 bits and exponent 65537 the blob has 283 + 5 * 128 + 256 = 1179 bytes.
        const bool ok = AppendBignum(key, OSSL_PKEY_PARAM_RSA_N, modulus, blob) &&
                        AppendBignum(key, OSSL_PKEY_PARAM_RSA_FACTOR1, half, blob) &&
                        AppendBignum(key, OSSL_PKEY_PARAM_RSA_FACTOR2, half, blob) &&
                        AppendBignum(key, OSSL_PKEY_PARAM_RSA_EXPONENT1, half, blob) &&
                        AppendBignum(key, OSSL_PKEY_PARAM_RSA_EXPONENT2, half, blob) &&
                        AppendBignum(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half, blob) &&
                        AppendBignum(key, OSSL_PKEY_PARAM_RSA_D, modulus, blob);
        return ok ? ERROR_SUCCESS : NTE_INTERNAL_ERROR;
    }
    // An RSA blob asked of an EC key, or the reverse, also ends here.
    if (type != BCRYPT_ECCPRIVATE_BLOB || !EVP_PKEY_is_a(key, "EC"))
        return NTE_NOT_SUPPORTED;
    KeyBytes publicPart;
    const SECURITY_STATUS status = PublicBlob(key, publicPart);
    if (status != ERROR_SUCCESS)
        return status;
    // The private magic follows the public one ("ECS1" -> "ECS2").
    publicPart[3] = static_cast<uint8_t>(publicPart[3] + 1);
    // The private number follows x and y at the same width, so a P-256 blob grows from 72 to 104
    // bytes.
    blob = publicPart;
    const size_t width = static_cast<size_t>((EVP_PKEY_get_bits(key) + 7) / 8);
    return AppendBignum(key, OSSL_PKEY_PARAM_PRIV_KEY, width, blob) ? ERROR_SUCCESS : NTE_INTERNAL_ERROR;
}

// Puts the record and both strings in one block, the strings right behind the record, so that a
// single free releases them all. A name of 2 characters and the algorithm "RSA" need 3 + 4 wide
// characters with their terminators. The caller must enter the block in g_keyNames before handing
// it out.
NCryptKeyName* NewKeyName(const KeyListing& listing)
{
    const size_t nameChars = listing.name.size() + 1;
    const size_t algorithmChars = listing.algorithm.size() + 1;
    const size_t size = sizeof(NCryptKeyName) + (nameChars + algorithmChars) * sizeof(wchar_t);
    auto* keyName = static_cast<NCryptKeyName*>(std::calloc(1, size));
    if (keyName == nullptr)
        return nullptr;
    keyName->pszName = reinterpret_cast<wchar_t*>(keyName + 1);
    keyName->pszAlgid = keyName->pszName + nameChars;
    std::wmemcpy(keyName->pszName, listing.name.c_str(), nameChars);
    std::wmemcpy(keyName->pszAlgid, listing.algorithm.c_str(), algorithmChars);
    keyName->dwLegacyKeySpec = listing.legacyKeySpec;
    keyName->dwFlags = listing.flags;
    return keyName;
}

// One calloc'd buffer: `count` records of `Record`, then the names; `fill`
// gets each record and its name's place.
template <typename Record, typename Fill>
Record* NewNameList(const std::vector<std::wstring>& names, Fill fill)
{
    // Counts each name with its terminator, so that the block is sized once and the pointers into
    // it never move.
    size_t chars = 0;
    for (const std::wstring& name : names)
        chars += name.size() + 1;
    auto* list = static_cast<Record*>(std::calloc(1, names.size() * sizeof(Record) + chars * sizeof(wchar_t)));
    if (list == nullptr)
        return nullptr;
    // The text begins right after the last record; each name is copied with its terminator, and
    // the position then moves past it. Fields that `fill` leaves alone stay zero from calloc.
    auto* text = reinterpret_cast<wchar_t*>(list + names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::wmemcpy(text, names[i].c_str(), names[i].size() + 1);
        fill(list[i], text, i);
        text += names[i].size() + 1;
    }
    return list;
}

// Records a block as one that NCryptFreeBuffer may release; without this it would refuse the
// pointer.
void KeepBuffer(void* buffer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_keyNames.insert(buffer);
}

} // namespace

SECURITY_STATUS NCryptOpenStorageProvider(NCRYPT_PROV_HANDLE* provider, const wchar_t* providerName, DWORD)
{
    if (provider == nullptr)
        return NTE_INVALID_PARAMETER;
    // No name selects the software provider.
    const std::wstring name = providerName != nullptr ? providerName : MS_KEY_STORAGE_PROVIDER;
    std::shared_ptr<KeyStorage> storage = StorageNamed(name);
    if (!storage)
        return NTE_NOT_FOUND;
    auto object = std::make_shared<ProviderObject>();
    object->name = name;
    object->storage = std::move(storage);
    *provider = Register(std::move(object));
    return ERROR_SUCCESS;
}

SECURITY_STATUS NCryptOpenKey(NCRYPT_PROV_HANDLE provider, NCRYPT_KEY_HANDLE* key, const wchar_t* keyName,
                              DWORD legacyKeySpec, DWORD flags)
{
    const std::shared_ptr<ProviderObject> owner = Find<ProviderObject>(provider);
    if (!owner)
        return NTE_INVALID_HANDLE;
    // The legacy key spec may be 0 for none, AT_KEYEXCHANGE or AT_SIGNATURE; larger values are
    // refused.
    if (key == nullptr || keyName == nullptr || legacyKeySpec > AT_SIGNATURE)
        return NTE_INVALID_PARAMETER;
    if ((flags & ~(NCRYPT_MACHINE_KEY_FLAG | NCRYPT_SILENT_FLAG)) != 0)
        return NTE_BAD_FLAGS;
    auto object = std::make_shared<KeyObject>();
    object->provider = owner;
    // The handle is made only after the storage has opened the key, so a failure leaves nothing to
    // free and the caller's variable untouched.
    const SECURITY_STATUS status = owner->storage->Open(keyName, legacyKeySpec, flags, object->key);
    if (status != ERROR_SUCCESS)
        return status;
    *key = Register(std::move(object));
    return ERROR_SUCCESS;
}

SECURITY_STATUS NCryptCreatePersistedKey(NCRYPT_PROV_HANDLE provider, NCRYPT_KEY_HANDLE* key,
                                         const wchar_t* algorithm, const wchar_t* keyName, DWORD legacyKeySpec,
                                         DWORD flags)
{
    const std::shared_ptr<ProviderObject> owner = Find<ProviderObject>(provider);
    if (!owner)
        return NTE_INVALID_HANDLE;
    if (key == nullptr || algorithm == nullptr || keyName == nullptr || legacyKeySpec > AT_SIGNATURE)
        return NTE_INVALID_PARAMETER;
    // Takes the flags of NCryptOpenKey and also the overwrite flag, which only makes sense for a
    // new key.
    if ((flags & ~(NCRYPT_MACHINE_KEY_FLAG | NCRYPT_SILENT_FLAG | NCRYPT_OVERWRITE_KEY_FLAG)) != 0)
        return NTE_BAD_FLAGS;
    auto object = std::make_shared<KeyObject>();
    object->provider = owner;
    // The handle is given out before the key is finalized, so that the caller can set properties
    // on it first and then call NCryptFinalizeKey.
    const SECURITY_STATUS status = owner->storage->Create(algorithm, keyName, legacyKeySpec, flags, object->key);
    if (status != ERROR_SUCCESS)
        return status;
    *key = Register(std::move(object));
    return ERROR_SUCCESS;
}

SECURITY_STATUS NCryptFinalizeKey(NCRYPT_KEY_HANDLE key, DWORD)
{
    const std::shared_ptr<KeyObject> object = Find<KeyObject>(key);
    if (!object)
        return NTE_INVALID_HANDLE;
    return object->key->Finalize();
}

SECURITY_STATUS NCryptDeleteKey(NCRYPT_KEY_HANDLE key, DWORD)
{
    const std::shared_ptr<KeyObject> object = Find<KeyObject>(key);
    if (!object)
        return NTE_INVALID_HANDLE;
    // A successful deletion also ends the handle, which the caller must not free again. After a
    // failure the handle stays open and is still the caller's to free.
    const SECURITY_STATUS status = object->key->Delete();
    if (status == ERROR_SUCCESS)
        Unregister(key);
    return status;
}

SECURITY_STATUS NCryptEnumKeys(NCRYPT_PROV_HANDLE provider, const wchar_t* scope, NCryptKeyName** keyName,
                               void** state, DWORD flags)
{
    const std::shared_ptr<ProviderObject> owner = Find<ProviderObject>(provider);
    if (!owner)
        return NTE_INVALID_HANDLE;
    if (keyName == nullptr || state == nullptr)
        return NTE_INVALID_PARAMETER;
    // A null state starts a listing; otherwise it is the pointer an earlier call gave out, not to
    // be followed until the table confirms it below.
    auto* enumState = static_cast<EnumState*>(*state);
    if (enumState == nullptr) {
        // A scope names a reader as "\\.\<reader>\".
        std::wstring reader;
        if (scope != nullptr) {
            reader = scope;
            const std::wstring prefix = L"\\\\.\\";
            // The scope needs the 4-character prefix, at least one character of reader name and
            // the closing backslash. "\\.\A\" has 6 characters and gives "A"; "\\.\\" has 5 and is
            // refused.
            if (reader.compare(0, prefix.size(), prefix) != 0 || reader.size() <= prefix.size() + 1 ||
                reader.back() != L'\\')
                return NTE_INVALID_PARAMETER;
            reader = reader.substr(prefix.size(), reader.size() - prefix.size() - 1);
        }
        auto fresh = std::make_unique<EnumState>();
        const SECURITY_STATUS status = owner->storage->List(reader, flags, fresh->keys);
        if (status != ERROR_SUCCESS)
            return status;
        // From here the state belongs to the program, which gives it back through
        // NCryptFreeBuffer. It is handed out even when the list is empty and this first call
        // answers NTE_NO_MORE_ITEMS.
        enumState = fresh.release();
        std::lock_guard<std::mutex> lock(g_mutex);
        g_enumStates.insert(enumState);
        *state = enumState;
    } else {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Only a pointer found in the table is followed. The lock ends with this branch, which
        // matters because the mutex is taken again below and is not recursive.
        if (g_enumStates.count(enumState) == 0)
            return NTE_INVALID_PARAMETER;
    }
    if (enumState->next >= enumState->keys.size())
        return NTE_NO_MORE_ITEMS;
    NCryptKeyName* name = NewKeyName(enumState->keys[enumState->next]);
    if (name == nullptr)
        return NTE_NO_MEMORY;
    // Moves on only once the name has been allocated, so a call repeated after NTE_NO_MEMORY gets
    // the same key.
    ++enumState->next;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_keyNames.insert(name);
    *keyName = name;
    return ERROR_SUCCESS;
}

SECURITY_STATUS NCryptGetProperty(NCRYPT_HANDLE object, const wchar_t* property, BYTE* output, DWORD outputSize,
                                  DWORD* resultSize, DWORD)
{
    if (property == nullptr)
        return NTE_INVALID_PARAMETER;
    const std::wstring name = property;
    // The handle is tried as a provider first and then as a key, since one call serves both kinds.
    // Version and name are answered here; other provider properties are left to the storage.
    if (const std::shared_ptr<ProviderObject> provider = Find<ProviderObject>(object)) {
        if (name == NCRYPT_VERSION_PROPERTY) {
            const DWORD version = kProviderVersion;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&version);
            return Answer(KeyBytes(bytes, bytes + sizeof version), output, outputSize, resultSize);
        }
        if (name == NCRYPT_NAME_PROPERTY)
            return Answer(Utf16Property(provider->name), output, outputSize, resultSize);
        KeyBytes value;
        const SECURITY_STATUS status = provider->storage->GetProviderProperty(name, value);
        if (status != ERROR_SUCCESS)
            return status;
        return Answer(value, output, outputSize, resultSize);
    }
    const std::shared_ptr<KeyObject> key = Find<KeyObject>(object);
    if (!key)
        return NTE_INVALID_HANDLE;
    if (name == NCRYPT_NAME_PROPERTY)
        return Answer(Utf16Property(key->key->Name()), output, outputSize, resultSize);
    if (name == NCRYPT_ALGORITHM_PROPERTY)
        return Answer(Utf16Property(key->key->Algorithm()), output, outputSize, resultSize);
    if (name == NCRYPT_PROVIDER_HANDLE_PROPERTY) {
        // The cast to the base gives the same address that Register used, so the value equals the
        // handle from NCryptOpenStorageProvider. No new handle is made and no reference is added.
        const auto handle = reinterpret_cast<NCRYPT_PROV_HANDLE>(static_cast<NCryptObject*>(key->provider.get()));
        const auto* bytes = reinterpret_cast<const uint8_t*>(&handle);
        return Answer(KeyBytes(bytes, bytes + sizeof handle), output, outputSize, resultSize);
    }
    // Names not handled above are the stored key's own matter, and its status goes back unchanged.
    KeyBytes value;
    const SECURITY_STATUS status = key->key->GetProperty(name, value);
    if (status != ERROR_SUCCESS)
        return status;
    return Answer(value, output, outputSize, resultSize);
}

SECURITY_STATUS NCryptSetProperty(NCRYPT_HANDLE object, const wchar_t* property, const BYTE* input, DWORD inputSize,
                                  DWORD)
{
    // A null input is accepted with size 0, as an empty value.
    if (property == nullptr || (input == nullptr && inputSize != 0))
        return NTE_INVALID_PARAMETER;
    const std::shared_ptr<KeyObject> key = Find<KeyObject>(object);
    if (!key) {
        const std::shared_ptr<ProviderObject> provider = Find<ProviderObject>(object);
        if (!provider)
            return NTE_INVALID_HANDLE;
        return provider->storage->SetProviderProperty(property, KeyBytes(input, input + inputSize));
    }
    KeyBytes value(input, input + inputSize);
    const SECURITY_STATUS status = key->key->SetProperty(property, value);
    // A property value can be a secret such as the PIN, so this copy is wiped whether or not the
    // key took it.
    SecureWipe(value.data(), value.size());
    return status;
}

SECURITY_STATUS NCryptExportKey(NCRYPT_KEY_HANDLE key, NCRYPT_KEY_HANDLE exportKey, const wchar_t* blobType, void*,
                                BYTE* output, DWORD outputSize, DWORD* resultSize, DWORD)
{
    const std::shared_ptr<KeyObject> object = Find<KeyObject>(key);
    if (!object)
        return NTE_INVALID_HANDLE;
    // Wrapping the blob under another key is not offered, so a handle given for that is refused.
    if (exportKey != 0 || blobType == nullptr)
        return NTE_NOT_SUPPORTED;
    KeyBytes blob;
    SECURITY_STATUS status = NTE_NOT_SUPPORTED;
    if (std::wcscmp(blobType, BCRYPT_PUBLIC_KEY_BLOB) == 0) {
        status = PublicBlob(object->key->PublicKey(), blob);
    } else if (std::wcscmp(blobType, BCRYPT_RSAFULLPRIVATE_BLOB) == 0 ||
               std::wcscmp(blobType, BCRYPT_ECCPRIVATE_BLOB) == 0) {
        // Only a key whose export policy allows it leaves in the clear.
        KeyBytes policy;
        // Starts at zero, so a policy that cannot be read or has an unexpected size forbids the
        // export.
        DWORD flags = 0;
        if (object->key->GetProperty(NCRYPT_EXPORT_POLICY_PROPERTY, policy) == ERROR_SUCCESS &&
            policy.size() == sizeof flags)
            std::memcpy(&flags, policy.data(), sizeof flags);
        // PrivateBlob reads the private numbers from the same EVP_PKEY that PublicKey returns.
        // When that holds only the public half, the export fails with NTE_INTERNAL_ERROR.
        status = (flags & NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG) != 0
                     ? PrivateBlob(object->key->PublicKey(), blobType, blob)
                     : NTE_NOT_SUPPORTED;
    }
    // A blob that failed halfway may already hold private numbers, so it is wiped on this path
    // too.
    if (status != ERROR_SUCCESS) {
        SecureWipe(blob.data(), blob.size());
        return status;
    }
    status = Answer(blob, output, outputSize, resultSize);
    SecureWipe(blob.data(), blob.size());
    return status;
}

SECURITY_STATUS NCryptSignHash(NCRYPT_KEY_HANDLE key, void* paddingInfo, const BYTE* hash, DWORD hashSize,
                               BYTE* signature, DWORD signatureSize, DWORD* resultSize, DWORD flags)
{
    const std::shared_ptr<KeyObject> object = Find<KeyObject>(key);
    if (!object)
        return NTE_INVALID_HANDLE;
    if (hash == nullptr || hashSize == 0 || resultSize == nullptr)
        return NTE_INVALID_PARAMETER;
    EVP_PKEY* publicKey = object->key->PublicKey();
    if (publicKey == nullptr)
        return NTE_BAD_KEY;
    // The longest signature the key can give: the modulus length for RSA, 256 bytes for 2048 bits,
    // or r and s side by side for ECDSA, 2 * 32 = 64 bytes for P-256.
    const size_t maximum = EVP_PKEY_is_a(publicKey, "RSA")
                               ? static_cast<size_t>(EVP_PKEY_get_size(publicKey))
                               : static_cast<size_t>((EVP_PKEY_get_bits(publicKey) + 7) / 8) * 2;
    // A size query is answered from the public key alone, without using the private key.
    if (signature == nullptr) {
        *resultSize = static_cast<DWORD>(maximum);
        return ERROR_SUCCESS;
    }
    // Checked before signing, so that a short buffer does not cost a private key operation whose
    // result would be lost.
    if (signatureSize < maximum) {
        *resultSize = static_cast<DWORD>(maximum);
        return NTE_BUFFER_TOO_SMALL;
    }
    KeyBytes produced;
    const SECURITY_STATUS status =
        object->key->Sign(paddingInfo, flags, KeyBytes(hash, hash + hashSize), produced);
    if (status != ERROR_SUCCESS)
        return status;
    // Replaces the maximum with the length really produced.
    return Answer(produced, signature, signatureSize, resultSize);
}

SECURITY_STATUS NCryptDecrypt(NCRYPT_KEY_HANDLE key, const BYTE* input, DWORD inputSize, void* paddingInfo,
                              BYTE* output, DWORD outputSize, DWORD* resultSize, DWORD flags)
{
    const std::shared_ptr<KeyObject> object = Find<KeyObject>(key);
    if (!object)
        return NTE_INVALID_HANDLE;
    if (input == nullptr || inputSize == 0 || resultSize == nullptr)
        return NTE_INVALID_PARAMETER;
    // The length of the plaintext is known only after deciphering, so a call with a null output
    // runs the private operation too and then reports the size. A caller that asks first and
    // fetches second makes the key work twice.
    KeyBytes produced;
    const SECURITY_STATUS status =
        object->key->Decrypt(paddingInfo, flags, KeyBytes(input, input + inputSize), produced);
    if (status != ERROR_SUCCESS)
        return status;
    const SECURITY_STATUS answered = Answer(produced, output, outputSize, resultSize);
    // Wiped after the copy, also when the caller's buffer was too small.
    SecureWipe(produced.data(), produced.size());
    return answered;
}

SECURITY_STATUS NCryptEnumAlgorithms(NCRYPT_PROV_HANDLE provider, DWORD operations, DWORD* count,
                                     NCryptAlgorithmName** list, DWORD)
{
    // The handle only has to be an open provider; the list is the same for both.
    if (!Find<ProviderObject>(provider))
        return NTE_INVALID_HANDLE;
    if (count == nullptr || list == nullptr)
        return NTE_INVALID_PARAMETER;
    // The software keys' algorithms: RSA signs and encrypts, ECDSA signs.
    struct Row {
        const wchar_t* name;
        DWORD algorithmClass;
        DWORD operations;
    };
    static const Row kRows[] = {
        {BCRYPT_RSA_ALGORITHM, 3, NCRYPT_ASYMMETRIC_ENCRYPTION_OPERATION | NCRYPT_SIGNATURE_OPERATION},
        {BCRYPT_ECDSA_P256_ALGORITHM, 5, NCRYPT_SIGNATURE_OPERATION},
        {BCRYPT_ECDSA_P384_ALGORITHM, 5, NCRYPT_SIGNATURE_OPERATION},
    };
    std::vector<std::wstring> names;
    // Runs parallel to `names`, so index i in the callback below finds the row that belongs to
    // name i.
    std::vector<const Row*> rows;
    // Zero asks for everything, and otherwise one common bit is enough: the signature bit lists
    // all three rows, the encryption bit only RSA.
    for (const Row& row : kRows)
        if (operations == 0 || (row.operations & operations) != 0) {
            names.push_back(row.name);
            rows.push_back(&row);
        }
    // Also keeps NewNameList from being asked for an empty list.
    if (names.empty())
        return NTE_NOT_SUPPORTED;
    auto* made = NewNameList<NCryptAlgorithmName>(names, [&](NCryptAlgorithmName& record, wchar_t* name, size_t i) {
        record.pszName = name;
        record.dwClass = rows[i]->algorithmClass;
        record.dwAlgOperations = rows[i]->operations;
    });
    if (made == nullptr)
        return NTE_NO_MEMORY;
    KeepBuffer(made);
    *count = static_cast<DWORD>(names.size());
    *list = made;
    return ERROR_SUCCESS;
}

SECURITY_STATUS BCryptEnumAlgorithms(ULONG operations, ULONG* count, BCRYPT_ALGORITHM_IDENTIFIER** list, ULONG)
{
    if (count == nullptr || list == nullptr)
        return NTE_INVALID_PARAMETER;
    // Compared as a whole, so the hash bit combined with another operation is refused as well.
    if (operations != BCRYPT_HASH_OPERATION)
        return NTE_NOT_SUPPORTED;
    const std::vector<std::wstring> names = {L"SHA1", L"SHA256", L"SHA384", L"SHA512"};
    auto* made = NewNameList<BCRYPT_ALGORITHM_IDENTIFIER>(
        names, [](BCRYPT_ALGORITHM_IDENTIFIER& record, wchar_t* name, size_t) {
            record.pszName = name;
            record.dwClass = 2; // hash interface
        });
    // This block is not entered in g_keyNames: it goes back through BCryptFreeBuffer, and
    // NCryptFreeBuffer would refuse it.
    if (made == nullptr)
        return NTE_NO_MEMORY;
    *count = static_cast<ULONG>(names.size());
    *list = made;
    return ERROR_SUCCESS;
}

// Records and names share one block, so one free releases the list. It is for
// BCryptEnumAlgorithms' lists only; a block from the NCrypt calls freed here would leave its stale
// address in g_keyNames.
void BCryptFreeBuffer(void* buffer)
{
    std::free(buffer);
}

SECURITY_STATUS NCryptEnumStorageProviders(DWORD* count, NCryptProviderName** list, DWORD)
{
    if (count == nullptr || list == nullptr)
        return NTE_INVALID_PARAMETER;
    // The same two names that StorageNamed accepts; a provider added there has to be added here to
    // be listed.
    const std::vector<std::wstring> names = {MS_KEY_STORAGE_PROVIDER, MS_SMART_CARD_KEY_STORAGE_PROVIDER};
    auto* made = NewNameList<NCryptProviderName>(
        names, [](NCryptProviderName& record, wchar_t* name, size_t) { record.pszName = name; });
    if (made == nullptr)
        return NTE_NO_MEMORY;
    KeepBuffer(made);
    *count = static_cast<DWORD>(names.size());
    *list = made;
    return ERROR_SUCCESS;
}

// Works for providers and keys alike. Keys opened from a provider stay usable after its handle is
// freed, because each holds its own reference to the provider object.
SECURITY_STATUS NCryptFreeObject(NCRYPT_HANDLE object)
{
    return Unregister(object) ? ERROR_SUCCESS : NTE_INVALID_HANDLE;
}

SECURITY_STATUS NCryptFreeBuffer(void* buffer)
{
    // Declared outside the block so that the key list is destroyed after the lock is released.
    std::unique_ptr<EnumState> state;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Erasing tells in one step whether the pointer was known and makes it unknown, so two
        // threads cannot both free it. A pointer in neither table, null included, is refused
        // without being touched.
        if (g_keyNames.erase(buffer) != 0) {
            std::free(buffer);
            return ERROR_SUCCESS;
        }
        if (g_enumStates.erase(buffer) == 0)
            return NTE_INVALID_PARAMETER;
        state.reset(static_cast<EnumState*>(buffer));
    }
    return ERROR_SUCCESS;
}

} // namespace qelwin
