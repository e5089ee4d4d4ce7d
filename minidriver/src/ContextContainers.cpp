// A container's public keys as CryptoAPI blobs, and the key sizes a card
// accepts.
#include <cstring>

#include "CardScopes.h"
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "VirtualFileSystem.h"
#include "common/QelLog.h"
#include "core/CardPublicKey.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// Shifting, not copying memory, fixes the order as little-endian on any host: 0x00010001 is
// appended as 01 00 01 00. The blob builders below write their 32-bit fields through this
// function.
void PutWord(Bytes& blob, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        blob.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Gives the eight bytes both blob kinds start with: type, version, two reserved zero bytes, then
// the algorithm id as a little-endian word.
Bytes BlobHeader(w::ALG_ID algorithm)
{
    Bytes blob{w::PUBLICKEYBLOB, w::CUR_BLOB_VERSION, 0, 0};
    PutWord(blob, algorithm);
    return blob;
}

// The key holds its numbers in big-endian order while a CryptoAPI RSA blob is little-endian, so
// exponent and modulus are both turned round. A 256-byte modulus gives 8 header bytes, 12 bytes of
// magic, bit length and exponent, and 256 modulus bytes: 276 in all.
Bytes PubKeyRecordToBlob(const Tarnel::Core::CardPublicKeyRSA& key, bool signature)
{
    const uint32_t exponentLength = key.GetExponentLength();
    // The blob has a 32-bit exponent field. A fifth byte would push the first one out of the
    // accumulator below, and no bytes at all would yield an exponent of 0.
    if (exponentLength == 0 || exponentLength > 4)
        ThrowMinidriverError(MinidriverException::CauseScard, static_cast<uint32_t>(w::SCARD_E_UNEXPECTED),
                             "PubKeyRecordToBlob: unexpected exponent size ", exponentLength);
    uint32_t exponent = 0;
    // Folds the bytes in from the most significant end: 01 00 01 passes through 1 and 256 to
    // 65537.
    for (uint32_t i = 0; i < exponentLength; ++i)
        exponent = (exponent << 8) | key.GetExponent()[i];
    QelLog::LogDebug() << "Pubkey exponent: " << exponent << ", modulus: "
                       << HexDump(key.GetModulus(), key.GetModulusLength());
    Bytes blob = BlobHeader(signature ? w::CALG_RSA_SIGN : w::CALG_RSA_KEYX);
    PutWord(blob, w::RSA1_MAGIC);
    PutWord(blob, key.GetModulusLength() * 8);
    PutWord(blob, exponent);
    // Counts from the length down to 1 and reads at i - 1, because an unsigned counter can't drop
    // below zero to end the loop.
    for (uint32_t i = key.GetModulusLength(); i > 0; --i)
        blob.push_back(key.GetModulus()[i - 1]);
    return blob;
}

// Unlike the RSA modulus, the point is copied in the order the key holds it. The length field is
// that of one coordinate, half the point: 96 bytes give 48.
Bytes EccPubKeyToBlob(const Tarnel::Core::CardPublicKeyECC& key, bool signature)
{
    // Both magics below name P-384, so a key of another curve type must not get past this test.
    if (key.GetCurveType() != 1)
        ThrowScardError(w::SCARD_E_UNEXPECTED, "Unexpected curve type in ECCPubKeyToBlob");
    Bytes blob = BlobHeader(signature ? w::CALG_ECDSA : w::CALG_ECDH);
    PutWord(blob, signature ? w::ECDSA_P384_MAGIC : w::ECDH_P384_MAGIC);
    PutWord(blob, key.GetPointLength() / 2);
    blob.insert(blob.end(), key.GetPoint(), key.GetPoint() + key.GetPointLength());
    return blob;
}

} // namespace

void MinidriverContext::CardGetContainerInfo(w::BYTE containerIndex, w::DWORD flags, w::CONTAINER_INFO* info)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardGetContainerInfo", 4);
    QelLog::LogInfo() << "bContainerIndex=" << static_cast<uint32_t>(containerIndex) << ", dwFlags=0x"
                      << HexNumber(flags) << ", pContainerInfo=0x" << HexNumber(reinterpret_cast<uintptr_t>(info));
    if (flags != 0 || info == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Cleared before the card is touched, so a caller whose request fails further down finds null
    // pointers and zero lengths.
    info->cbSigPublicKey = 0;
    info->pbSigPublicKey = nullptr;
    info->cbKeyExPublicKey = 0;
    info->pbKeyExPublicKey = nullptr;
    OpenScope scope = OpenCard(m_readerCardPair);
    Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(containerIndex, true);
    Bytes signatureBlob;
    Bytes exchangeBlob;
    uint32_t failure = 0;
    bool produced = false;
    // The first key of each kind that converts wins. A key whose conversion fails leaves its blob
    // empty, so a later key of the same kind still gets a try.
    for (Tarnel::Core::CardPublicKeyRecord* record : GetKeysInContainer(container)) {
        const bool signature = (record->common.flags & 0x10) != 0;
        Bytes& blob = signature ? signatureBlob : exchangeBlob;
        if (!blob.empty())
            continue;
        try {
            Tarnel::Core::CardPublicKey* key = m_readerCardPair.GetCardPublicKey(record, false);
            if (key == nullptr)
                ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "Couldn't get pubkey data");
            if (key->GetKind() == Tarnel::Core::CardPublicKey::KindRsa)
                blob = PubKeyRecordToBlob(static_cast<const Tarnel::Core::CardPublicKeyRSA&>(*key), signature);
            else if (key->GetKind() == Tarnel::Core::CardPublicKey::KindEcc)
                blob = EccPubKeyToBlob(static_cast<const Tarnel::Core::CardPublicKeyECC&>(*key), signature);
            produced = produced || !blob.empty();
        } catch (const MinidriverException& error) {
            QelLog::LogWarning() << "Failed to get public key data, attempting to continue. Error: "
                                 << error.GetErrorMessage();
            failure = error.GetResult();
        }
    }
    // A failure is reported only when no blob came out. A container without keys has no failure
    // either, so it succeeds with both pointers null.
    if (!produced && failure != 0)
        ThrowMinidriverError(MinidriverException::CauseScard, failure, "Failed to get any key from card");
    // The first copy stays in a local until the second has succeeded. If the second allocation
    // throws, the local is freed and the structure never points at released memory.
    uint8_t* exchange = exchangeBlob.empty() ? nullptr : CopyToCspBuffer(exchangeBlob);
    try {
        if (!signatureBlob.empty())
            info->pbSigPublicKey = CopyToCspBuffer(signatureBlob);
    } catch (...) {
        if (exchange != nullptr)
            cspFree_(exchange);
        throw;
    }
    info->cbSigPublicKey = static_cast<w::DWORD>(signatureBlob.size());
    info->pbKeyExPublicKey = exchange;
    info->cbKeyExPublicKey = static_cast<w::DWORD>(exchangeBlob.size());
    // Reached on success alone; after a throw the earlier stamp stays in place.
    fileSystemStamp_ = FileSystem().GetChangeStamp();
}

void MinidriverContext::CardQueryKeySizes(w::DWORD keySpec, w::DWORD flags, w::CARD_KEY_SIZES* sizes)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardQueryKeySizes", 4);
    QelLog::LogInfo() << "dwKeySpec=" << keySpec << ", dwFlags=0x" << HexNumber(flags) << ", pKeySizes=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(sizes));
    // A zero key spec is a malformed request, whereas a non-zero one that is neither exchange nor
    // signature gets the "unsupported" answer in the next test.
    if (keySpec == 0 || flags != 0 || sizes == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    if (keySpec != w::AT_KEYEXCHANGE && keySpec != w::AT_SIGNATURE)
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
    if (sizes->dwVersion != 1)
        ThrowScardError(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH));
    const bool starcos37 = m_readerCardPair.GetCardType() == 4;
    sizes->dwMinimumBitlen = 2048;
    sizes->dwDefaultBitlen = 2048;
    // With minimum 2048, maximum 4096 and step 2048, card type 4 offers 2048 and 4096 but not
    // 3072. For other cards minimum and maximum coincide, so the step is 0.
    sizes->dwMaximumBitlen = starcos37 ? 4096 : 2048;
    sizes->dwIncrementalBitlen = starcos37 ? 2048 : 0;
}

// No key property is offered. Arguments are still checked first, so a malformed call gets a
// different error from a well-formed one.
void MinidriverContext::CardGetKeyProperty(w::CARD_KEY_HANDLE, w::LPCWSTR property, w::PBYTE data, w::DWORD,
                                           w::PDWORD neededLength, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardGetKeyProperty", 4);
    if (property == nullptr || data == nullptr || neededLength == nullptr || flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

// Answers like CardGetKeyProperty, with the algorithm name as one more required argument.
void MinidriverContext::CardGetAlgorithmProperty(w::LPCWSTR algorithm, w::LPCWSTR property, w::PBYTE data,
                                                 w::DWORD, w::PDWORD neededLength, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardGetAlgorithmProperty", 4);
    if (algorithm == nullptr || property == nullptr || data == nullptr || neededLength == nullptr || flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

// Setting a property is refused in the same two stages, and the input bytes are never read.
void MinidriverContext::CardSetKeyProperty(w::CARD_KEY_HANDLE, w::LPCWSTR property, w::PBYTE input, w::DWORD,
                                           w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardSetKeyProperty", 4);
    if (property == nullptr || input == nullptr || flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

} // namespace TarnelMinidriver
