// Key-origin proofs for public keys generated on the card. The 3.0 and 3.5
// profiles encrypt a SHA-256 digest of the card number and the public key
// with the deployment's triple-DES proof key (format 1), the 3.7 profile with
// one of its two AES-256 proof keys (format 3); the 3.5 eSign profile hands
// out the card's own signed public-key file instead (format 2). Proof keys
// are settings (ProofKeys) and never reach the log.
#include <openssl/crypto.h>

#include "base/Wipe.h"
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "common/CoreResult.h"
#include "common/QelException.h"
#include "core/CardInfo.h"
#include "core/CardPublicKey.h"
#include "core/CoreLog.h"
#include "core/Hash.h"
#include "core/ProofKeys.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "base/LogHex.h"

namespace Tarnel {
namespace Core {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFlagImported = 0x04;
constexpr uint32_t kFlagEsign = 0x80;
constexpr uint32_t kFlagEcc = 0x200;

constexpr uint8_t kProofTag = 0x2A;
constexpr uint32_t kFormat1Length = 58;
constexpr uint32_t kFormat3Length = 91;
constexpr uint32_t kFormat2Header = 43;
constexpr uint32_t kFormat2MinimumCapacity = 570;
constexpr uint32_t kPublicKeyFileBuffer = 698;
constexpr size_t kCardNameField = 24;
constexpr size_t kPackedNumberLength = 16;


// The first 32 characters of the card number taken in pairs (c1, c2), each
// giving (16 * c1 + c2 - 48) mod 256: packed BCD for decimal digits.
void PackCardNumber(const CardInfo& info, uint8_t* out)
{
    for (size_t i = 0; i < kPackedNumberLength; ++i) {
        const unsigned c1 = static_cast<unsigned char>(info.cardNumber[2 * i]);
        const unsigned c2 = static_cast<unsigned char>(info.cardNumber[2 * i + 1]);
        out[i] = static_cast<uint8_t>((16 * c1 + c2 - 48) & 0xFF);
    }
}

// The product name and its NUL in a 24-byte field whose other bytes are
// zeros, so that no byte of the caller's buffer leaks into the proof.
void WriteCardName(const CardInfo& info, uint8_t* field)
{
    std::memset(field, 0, kCardNameField);
    const size_t length = strnlen(info.cardName, kCardNameField - 1);
    std::memcpy(field, info.cardName, length);
}

// SHA-256 of the packed card number and the public key: RSA modulus and
// exponent, or the curve code and the point. Empty when the key is of the
// other kind than the record says.
Bytes ProofDigest(const uint8_t* packedNumber, const CardPublicKey* key, bool ellipticCurve)
{
    HashSha256 hash;
    hash.Update(packedNumber, kPackedNumberLength);
    if (ellipticCurve) {
        const auto* ecc = dynamic_cast<const CardPublicKeyECC*>(key);
        if (ecc == nullptr)
            return {};
        const uint8_t curve = ecc->GetCurveType();
        hash.Update(&curve, 1);
        hash.Update(ecc->GetPoint(), ecc->GetPointLength());
    } else {
        const auto* rsa = dynamic_cast<const CardPublicKeyRSA*>(key);
        if (rsa == nullptr)
            return {};
        hash.Update(rsa->GetModulus(), rsa->GetModulusLength());
        hash.Update(rsa->GetExponent(), rsa->GetExponentLength());
    }
    const uint8_t* value = hash.GetValue();
    return Bytes(value, value + hash.GetLength());
}

} // namespace

int32_t StarcosCard::readPublicKeyFile(CardPublicKeyRecord* record, uint8_t* buffer, uint32_t* length)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::readPublicKeyFile(0x%X, 0x%X, 0x%X)", ClassName(), Hex(record), Hex(buffer),
                Hex(length));
    int32_t result = OK;
    if (record == nullptr || buffer == nullptr || length == nullptr)
        result = ERR_INVALID_PARAMETER;
    else
        result = Open();
    if (result == OK) {
        uint32_t path[8];
        uint32_t count = 8;
        result = getKeyPath(record, path, &count);
        if (result == OK)
            result = SelectPath(path, count, 0);
        if (result == OK) {
            int32_t read = static_cast<int32_t>(*length);
            const int32_t wscResult = wsc_->ReadBinaryFile(buffer, &read);
            StoreLastError(wscResult);
            if (wscResult == static_cast<int32_t>(qelwin::ERROR_INSUFFICIENT_BUFFER)) {
                result = ERR_BUFFER_TOO_SMALL;
            } else if (wscResult != 0) {
                Wsc::CoreLogResult(wscResult, "Wsc::ReadBinaryFile()");
                result = ERR_SCARD_FCE_FAILED;
            } else {
                *length = static_cast<uint32_t>(read);
            }
        }
        Close();
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::readPublicKeyFile() => %d, *length=%u",
                   ClassName(), result, length != nullptr ? *length : 0);
    return result;
}

int32_t StarcosCard::ComputeProof(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ComputeProof(0x%X, 0x%X, 0x%X)", ClassName(), Hex(record), Hex(proof),
                Hex(proofLength));
    int32_t result = OK;
    if (record == nullptr || proof == nullptr || proofLength == nullptr) {
        result = ERR_INVALID_PARAMETER;
    } else if (record->common.flags & kFlagImported) {
        result = ERR_OPERATION_NOT_ALLOWED;
    } else if (cardType_ == CardTypeStarcos35eSIGN) {
        result = ProofFromPublicKeyFile(record, proof, proofLength);
    } else {
        result = ProofWithProofKey(record, proof, proofLength);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ComputeProof() => %d", ClassName(), result);
    return result;
}

// Format 2 (3.5 eSign): the card's public-key file of the key.
int32_t StarcosCard::ProofFromPublicKeyFile(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength)
{
    if (*proofLength < kFormat2MinimumCapacity) {
        *proofLength = kPublicKeyFileBuffer;
        return ERR_BUFFER_TOO_SMALL;
    }
    const CardInfo* info = GetCardInfo(false);
    if (info == nullptr)
        return ERR_OPERATION_FAILED;
    Bytes file(kPublicKeyFileBuffer);
    uint32_t fileLength = kPublicKeyFileBuffer;
    const int32_t result = readPublicKeyFile(record, file.data(), &fileLength);
    if (result != OK)
        return result;
    if (*proofLength < kFormat2Header + fileLength) {
        *proofLength = kFormat2Header + fileLength;
        return ERR_BUFFER_TOO_SMALL;
    }
    proof[0] = kProofTag;
    proof[1] = 0x02;
    WriteCardName(*info, proof + 2);
    proof[26] = (record->common.flags & kFlagEsign) ? 2 : 1;
    PackCardNumber(*info, proof + 27);
    std::memcpy(proof + kFormat2Header, file.data(), fileLength);
    *proofLength = kFormat2Header + fileLength;
    return OK;
}

// Formats 1 (3.0, 3.5; triple DES) and 3 (3.7; AES-256): an encrypted
// digest of the card number and the public key.
int32_t StarcosCard::ProofWithProofKey(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength)
{
    const bool aes = cardType_ == CardTypeStarcos37;
    const uint32_t needed = aes ? kFormat3Length : kFormat1Length;
    if (*proofLength < needed) {
        *proofLength = needed;
        return ERR_BUFFER_TOO_SMALL;
    }
    const bool esign = (record->common.flags & kFlagEsign) != 0;
    const bool ellipticCurve = aes && (record->common.flags & kFlagEcc) != 0;
    const Bytes& configured = aes ? GetProofKeys().Starcos37Key(esign) : GetProofKeys().TripleDesKey();
    if (configured.empty()) {
        CoreLogError(GetCoreLogTarget(), "%s::ComputeProof(): no proof key configured ([Core] %s)", ClassName(),
                     aes ? (esign ? ProofKeys::kStarcos37EsignKey : ProofKeys::kStarcos37Key)
                         : ProofKeys::kTripleDesKey);
        return ERR_OPERATION_FAILED;
    }
    const CardInfo* info = GetCardInfo(false);
    const CardPublicKey* key = info != nullptr ? GetCardPublicKey(record, false) : nullptr;
    if (info == nullptr || key == nullptr)
        return ERR_OPERATION_FAILED;
    uint8_t packed[kPackedNumberLength];
    PackCardNumber(*info, packed);
    Bytes digest;
    Bytes cryptogram;
    int32_t result = OK;
    // A cipher or hash failure is a failed proof, never an exception that
    // leaves the operation.
    try {
        digest = ProofDigest(packed, key, ellipticCurve);
    } catch (const qelstd::QelException&) {
        digest.clear();
    } catch (const std::exception&) {
        digest.clear();
    }
    if (digest.size() != 32 || !EncryptProofDigest(configured, digest, aes, &cryptogram) ||
        cryptogram.size() != (aes ? 48u : 40u)) {
        CoreLogError(GetCoreLogTarget(), "%s::ComputeProof(): the proof cryptogram could not be computed",
                     ClassName());
        result = ERR_OPERATION_FAILED;
    }
    if (result == OK) {
        proof[0] = kProofTag;
        if (aes) {
            proof[1] = 0x03;
            WriteCardName(*info, proof + 2);
            proof[26] = esign ? 2 : 1;
            std::memcpy(proof + 27, packed, kPackedNumberLength);
            std::memcpy(proof + 43, cryptogram.data(), cryptogram.size());
        } else {
            proof[1] = 0x01;
            std::memcpy(proof + 2, packed, kPackedNumberLength);
            std::memcpy(proof + 18, cryptogram.data(), cryptogram.size());
        }
        *proofLength = needed;
    }
    Wipe(digest);
    Wipe(cryptogram);
    return result;
}

} // namespace Core
} // namespace Tarnel
