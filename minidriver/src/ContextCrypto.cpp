// Signing and decryption with a container's key: the caller's hash value or
// cryptogram goes to the card in big-endian order and comes back reversed.
#include <algorithm>
#include <memory>

#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "VirtualFileSystem.h"
#include "WideText.h"
#include "common/QelLog.h"
#include "core/Hash.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;
using Tarnel::Core::Hash;

// Mask of the bits a caller may not set. Bits 0, 1 and 30 are clear in it, so 0x40000001 passes
// and 0x00000004 is refused.
constexpr w::DWORD kForbiddenSigningFlags = 0xBFFFFFFC;

// Makes a new object per call, because CardSignData stores the caller's hash value in it. An
// unknown algorithm gives null, which CardSignData turns into "not supported".
std::unique_ptr<Hash> HashOf(uint32_t algorithm)
{
    switch (algorithm) {
    case Hash::Md4:
        return std::make_unique<Tarnel::Core::HashMd4>();
    case Hash::Md5:
        return std::make_unique<Tarnel::Core::HashMd5>();
    case Hash::Sha1:
        return std::make_unique<Tarnel::Core::HashSha1>();
    case Hash::Ssl3:
        return std::make_unique<Tarnel::Core::HashSsl3>();
    case Hash::Sha256:
        return std::make_unique<Tarnel::Core::HashSha256>();
    case Hash::Sha384:
        return std::make_unique<Tarnel::Core::HashSha384>();
    case Hash::Sha512:
        return std::make_unique<Tarnel::Core::HashSha512>();
    default:
        return nullptr;
    }
}

// Ties together the ways one hash is named: the CryptoAPI id, the text name from a padding
// structure, and the core library's own number.
struct HashKind {
    w::ALG_ID algId;
    const char16_t* name;
    uint32_t algorithm;
};

// Both lookups below search this table. A new hash needs a row here and a case in HashOf; with the
// row alone the lookup still ends in null.
constexpr HashKind kHashKinds[] = {
    {w::CALG_MD4, u"MD4", Hash::Md4},          {w::CALG_MD5, u"MD5", Hash::Md5},
    {w::CALG_SHA1, u"SHA1", Hash::Sha1},       {w::CALG_SSL3_SHAMD5, u"SSL3_SHA1_MD5_HASH", Hash::Ssl3},
    {w::CALG_SHA_256, u"SHA256", Hash::Sha256}, {w::CALG_SHA_384, u"SHA384", Hash::Sha384},
    {w::CALG_SHA_512, u"SHA512", Hash::Sha512},
};

std::unique_ptr<Hash> HashOfAlgId(w::ALG_ID algId)
{
    for (const HashKind& kind : kHashKinds)
        if (kind.algId == algId)
            return HashOf(kind.algorithm);
    return nullptr;
}

// The comparison is exact, including case: "SHA256" is found, while "sha256" and "SHA-256" give
// null.
std::unique_ptr<Hash> HashOfName(const std::u16string& name)
{
    for (const HashKind& kind : kHashKinds)
        if (name == kind.name)
            return HashOf(kind.algorithm);
    return nullptr;
}

// Gives the bit that marks a key's use in its record flags. Anything but AT_SIGNATURE counts as
// key exchange, so callers run RequireKeySpec first.
uint32_t KeySpecFlag(w::DWORD keySpec)
{
    return keySpec == w::AT_SIGNATURE ? 0x10 : 0x08;
}

void RequireKeySpec(w::DWORD keySpec)
{
    if (keySpec != w::AT_SIGNATURE && keySpec != w::AT_KEYEXCHANGE)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
}

} // namespace

// Works in place on the half-open range from first to end: 01 02 03 becomes 03 02 01, and an empty
// range is left alone.
void ReverseBytes(uint8_t* first, uint8_t* end)
{
    std::reverse(first, end);
}

// Checks the request, picks the key, confirms the role, settles hash and padding, and only then
// logs in and signs. A request refused by those checks therefore never gets as far as a login.
void MinidriverContext::CardSignData(w::CARD_SIGNING_INFO* info)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardSignData", 4);
    QelLog::LogInfo() << "pInfo=0x" << HexNumber(reinterpret_cast<uintptr_t>(info));
    if (info == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    QelLog::LogInfo() << ", dwKeySpec=" << info->dwKeySpec << ", dwSigningFlags=0x" << HexNumber(info->dwSigningFlags)
                      << ", aiHashAlg=0x" << HexNumber(info->aiHashAlg) << ", pbData=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(info->pbData)) << ", cbData=" << info->cbData
                      << ", dwPaddingType=0x" << HexNumber(info->dwPaddingType)
                      << ", bContainerIndex=" << static_cast<uint32_t>(info->bContainerIndex);
    // The length is taken as 0 for a null pointer, because this line runs before pbData is tested.
    QelLog::LogDebug() << "Data to be signed: " << HexDump(info->pbData, info->pbData ? info->cbData : 0);
    if (info->dwVersion != 1 && info->dwVersion != 2)
        ThrowScardError(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH));
    if (info->pbData == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    RequireKeySpec(info->dwKeySpec);
    if (info->dwSigningFlags & kForbiddenSigningFlags)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(info->bContainerIndex, true);
    // Called with no buffer, FindPrivateKeys gives the count; the second call fills a vector of
    // that size. A different count the second time means the list can't be relied on, so signing
    // stops.
    const int32_t count = m_readerCardPair.FindPrivateKeys(container, 0, nullptr);
    if (count < 0)
        ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "GetKeysInContainer failed");
    std::vector<Tarnel::Core::CardPrivateKeyRecord*> keys(static_cast<size_t>(count));
    if (count > 0 && m_readerCardPair.FindPrivateKeys(container, static_cast<uint32_t>(count), keys.data()) != count)
        ThrowScardError(w::SCARD_E_UNEXPECTED);
    Tarnel::Core::CardPrivateKeyRecord* key = nullptr;
    for (Tarnel::Core::CardPrivateKeyRecord* candidate : keys) {
        // The first key whose flags carry the wanted use is taken; further matches are ignored.
        if (candidate->common.flags & KeySpecFlag(info->dwKeySpec)) {
            key = candidate;
            break;
        }
    }
    if (key == nullptr)
        ThrowScardError(w::SCARD_E_NO_KEY_CONTAINER);
    // The PIN role comes from the key's own access class, while CardRSADecrypt takes it from the
    // container.
    const w::PIN_ID role = MinidriverPinIdFromCardPin(key->common.accessClass);
    // AuthenticatedRoles is a bit set indexed by role: role 1 is tested with mask 2. The caller
    // must already have authenticated; the login further down is no substitute.
    if ((AuthenticatedRoles() & (1u << role)) == 0)
        ThrowScardError(w::SCARD_W_SECURITY_VIOLATION);

    std::unique_ptr<Hash> hash;
    bool pss = false;
    uint32_t salt = 0;
    // With this flag set the padding structure names the hash and aiHashAlg is ignored; without it
    // aiHashAlg decides and the padding stays PKCS #1.
    if (info->dwSigningFlags & w::CARD_PADDING_INFO_PRESENT) {
        if (info->dwPaddingType == w::CARD_PADDING_PSS) {
            auto* padding = static_cast<const w::BCRYPT_PSS_PADDING_INFO*>(info->pPaddingInfo);
            pss = true;
            // PSS has no default hash. If the name is missing, hash stays null and the request
            // ends as unsupported below.
            if (padding != nullptr && padding->pszAlgId != nullptr)
                hash = HashOfName(WideText(padding->pszAlgId));
            salt = padding != nullptr ? padding->cbSalt : 0;
        } else if (info->dwPaddingType == w::CARD_PADDING_PKCS1) {
            auto* padding = static_cast<const w::BCRYPT_PKCS1_PADDING_INFO*>(info->pPaddingInfo);
            // PKCS #1 padding without a hash name is taken to mean the joined SHA-1 and MD5 value,
            // so the request is not refused for lack of a name.
            hash = HashOfName(padding != nullptr && padding->pszAlgId != nullptr ? WideText(padding->pszAlgId)
                                                                                  : u"SSL3_SHA1_MD5_HASH");
        } else {
            ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "Padding algorithm not supported");
        }
    } else {
        hash = HashOfAlgId(info->aiHashAlg);
    }
    if (!hash)
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "Hash algorithm not supported");
    // SetValue receives a pointer and no length, so this is where the caller's buffer is matched
    // to the hash. SHA-256 requires exactly 32 bytes.
    if (info->cbData != hash->GetLength())
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Wrong hash size");
    // Sign is told only whether PSS is wanted, not the salt length, so any other salt has to be
    // refused here. For SHA-256 it must be 32.
    if (pss && salt != hash->GetLength())
        ThrowMinidriverError(MinidriverException::CauseScard, static_cast<uint32_t>(w::SCARD_E_UNSUPPORTED_FEATURE),
                             "PSS salt length must be the same as the hash size. ", salt, " != ",
                             std::to_string(hash->GetLength()).c_str());
    hash->SetValue(info->pbData);

    // Held in a named local so that the login scope spans the Sign call.
    LoginScope login = LoginCard(role);
    Bytes signature(key->keyLength);
    // Goes in as the buffer's capacity and comes back as the signature's length. The min below
    // lets the resize shrink the vector but never extend it with zero bytes.
    uint32_t length = static_cast<uint32_t>(signature.size());
    RaiseCoreResult(m_readerCardPair.Sign(key, hash.get(), signature.data(), &length, pss ? 1 : 0), &m_readerCardPair,
                    "Signing failed");
    signature.resize(std::min<size_t>(length, signature.size()));
    QelLog::LogDebug() << "Signature: " << HexDump(signature);
    ReverseBytes(signature.data(), signature.data() + signature.size());
    if (!signature.empty()) {
        info->pbSignedData = CopyToCspBuffer(signature);
        info->cbSignedData = static_cast<w::DWORD>(signature.size());
    }
}

// Works in the caller's buffer: pbData holds the cryptogram on entry and the plaintext on return,
// with cbData adjusted to match.
void MinidriverContext::CardRSADecrypt(w::CARD_RSA_DECRYPT_INFO* info)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardRSADecrypt", 4);
    QelLog::LogInfo() << "pInfo=0x" << HexNumber(reinterpret_cast<uintptr_t>(info));
    if (info == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    QelLog::LogInfo() << ", dwKeySpec=" << info->dwKeySpec << ", pbData=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(info->pbData)) << ", cbData=" << info->cbData
                      << ", dwPaddingType=0x" << HexNumber(info->dwPaddingType);
    QelLog::LogDebug() << "Data to decrypt: " << HexDump(info->pbData, info->pbData ? info->cbData : 0);
    if (info->dwVersion != 1 && info->dwVersion != 2)
        ThrowScardError(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH));
    if (info->pbData == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    RequireKeySpec(info->dwKeySpec);
    Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(info->bContainerIndex, true);
    const w::PIN_ID role = MinidriverPinIdFromCardPin(container->common.accessClass);
    if ((AuthenticatedRoles() & (1u << role)) == 0)
        ThrowScardError(w::SCARD_W_SECURITY_VIOLATION);
    bool oaep = false;
    // The padding type is examined for version 2 alone. Version 1 leaves oaep false, so Decrypt is
    // passed 0.
    if (info->dwVersion == 2) {
        if (info->dwPaddingType == w::CARD_PADDING_OAEP) {
            auto* padding = static_cast<const w::BCRYPT_OAEP_PADDING_INFO*>(info->pPaddingInfo);
            if (padding == nullptr)
                ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "OAEP padding with no padding info");
            // Decrypt gets nothing but an on/off value for OAEP, with no room for a label or a
            // hash name. Requests that depend on either are refused, as is a missing hash name.
            if (padding->cbLabel != 0 || padding->pszAlgId == nullptr || WideText(padding->pszAlgId) != u"SHA256")
                ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE,
                                "OAEP with a label or a hash different from SHA-256 is not supported");
            oaep = true;
        } else if (info->dwPaddingType != w::CARD_PADDING_PKCS1) {
            ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "Padding algorithm not supported");
        }
    }
    LoginScope login = LoginCard(role);
    const int32_t count = m_readerCardPair.FindPrivateKeys(container, 0, nullptr);
    // A negative count is treated as zero and ends in the "no key" error below. Entries start out
    // null, so slots the second call leaves unfilled are skipped by the null test in the loop.
    std::vector<Tarnel::Core::CardPrivateKeyRecord*> keys(static_cast<size_t>(std::max(count, 0)));
    if (count > 0)
        m_readerCardPair.FindPrivateKeys(container, static_cast<uint32_t>(count), keys.data());
    Tarnel::Core::CardPrivateKeyRecord* key = nullptr;
    for (Tarnel::Core::CardPrivateKeyRecord* candidate : keys) {
        if (candidate != nullptr && (candidate->common.flags & KeySpecFlag(info->dwKeySpec))) {
            key = candidate;
            break;
        }
    }
    if (key == nullptr)
        ThrowScardError(w::SCARD_E_NO_KEY_CONTAINER);
    // A cryptogram is exactly as long as the key's modulus.
    if (info->cbData != key->keyLength)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Zero means the key does support OAEP; any other result refuses the request.
    if (oaep && m_readerCardPair.KeySupportsOAEPDecryption(key) != 0)
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "Key does not support Oaep decryption");
    Bytes plain(info->cbData);
    uint32_t length = static_cast<uint32_t>(plain.size());
    // Must come after the length check, since from here on the caller's data is changed.
    ReverseBytes(info->pbData, info->pbData + info->cbData);
    RaiseCoreResult(
        m_readerCardPair.Decrypt(key, info->pbData, info->cbData, plain.data(), &length, oaep ? 1 : 0),
        &m_readerCardPair, "Decryption failed");
    // The plaintext can't outgrow cbData, so copying it back fits the caller's buffer. A 256-byte
    // cryptogram may, for example, come back as 32 bytes with cbData set to 32.
    plain.resize(std::min<size_t>(length, plain.size()));
    ReverseBytes(plain.data(), plain.data() + plain.size());
    std::copy(plain.begin(), plain.end(), info->pbData);
    info->cbData = static_cast<w::DWORD>(plain.size());
    std::fill(plain.begin(), plain.end(), 0);
}

} // namespace TarnelMinidriver
