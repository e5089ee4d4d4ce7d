// Signing with a key on the card: a hash (PSO: HASH and COMPUTE DIGITAL
// SIGNATURE, or INTERNAL AUTHENTICATE with the DigestInfo) or data given
// whole. The profiles differ in which hashes reach which command, in the
// padding schemes and in how a key is addressed; the log carries only the
// call and its result, never data or signature bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/GuardedOperation.h"
#include "common/CoreResult.h"
#include "core/CoreLog.h"
#include "core/EsignKeySlot.h"
#include "core/Hash.h"
#include "core/StarcosCard.h"
#include "platform/WinError.h"
#include "core/Wsc.h"
#include "base/LogHex.h"

namespace Tarnel {
namespace Core {

namespace {

using Bytes = std::vector<uint8_t>;

// These bits are tested with a mask and may be combined: 0x280 marks an ECC key that is also an
// eSign key. EsignKeyNumber tests ECC before RSA 4096, so with both bits set the ECC slots are
// used.
constexpr uint32_t kFlagEsign = 0x80;
constexpr uint32_t kFlagEcc = 0x200;
constexpr uint32_t kFlagRsa4096 = 0x400;

// The hash byte of the algorithm identifiers; 0 for MD4, MD5 and SSL3,
// which have no hash template.
uint8_t HashByte(uint32_t algorithm)
{
    // The byte ends the templates that SignHash builds: SHA-256 gives 0x30, hence 89 02 14 30 for
    // the hash and 89 03 13 23 30 for the signature. A result of 0 also makes SignHash leave out
    // the hash template and take another command.
    switch (algorithm) {
    case Hash::Sha1:
        return 0x10;
    case Hash::Sha224:
        return 0x60;
    case Hash::Sha256:
        return 0x30;
    case Hash::Sha384:
        return 0x40;
    case Hash::Sha512:
        return 0x50;
    default:
        return 0;
    }
}

// Runs a command that writes a signature into the caller's buffer:
// *signatureLength is the buffer's size on entry and the signature's on return.
template <typename Command>
int32_t IntoSignatureBuffer(uint32_t* signatureLength, Command command)
{
    // The card calls take a signed length, so larger sizes are capped: 0xFFFFFFFF becomes
    // 0x7FFFFFFF, where a plain cast would give -1.
    int32_t length = static_cast<int32_t>(*signatureLength > 0x7FFFFFFFu ? 0x7FFFFFFFu : *signatureLength);
    const int32_t result = command(&length);
    // The length is copied back after a failed command too. A negative one is dropped, since -1
    // would reach the caller as 4294967295.
    if (length >= 0)
        *signatureLength = static_cast<uint32_t>(length);
    return result;
}

} // namespace

// Sets the signature template dst and then signs the data as it stands, without hashing or
// wrapping it. The key's directory must be selected before, as SignRSA and SignECC do through
// SelectKeyForUse.
int32_t StarcosCard::ComputeSignatureUnder(const uint8_t* dst, uint32_t dstLength, const uint8_t* data,
                                           uint32_t dataLength, uint8_t* signature, uint32_t* signatureLength)
{
    // A refused template ends the call here, with *signatureLength still holding the buffer size.
    if (!CommandOk(wsc_->Mse(0x41, 0xB6, dst, dstLength), "Wsc::Mse()"))
        return ERR_SCARD_FCE_FAILED;
    return IntoSignatureBuffer(signatureLength, [&](int32_t* length) {
        return CommandOk(wsc_->ComputeSignature(data, dataLength, signature, length, 1), "Wsc::ComputeSignature()")
                   ? OK
                   : ERR_SCARD_FCE_FAILED;
    });
}

// Turns a card result into a bool, where 0 is success. On failure the exact code goes to the log
// and to StoreLastError, because the callers return just the general ERR_SCARD_FCE_FAILED.
bool StarcosCard::CommandOk(int32_t wscResult, const char* label)
{
    if (wscResult == 0)
        return true;
    Wsc::CoreLogResult(wscResult, label);
    StoreLastError(wscResult);
    return false;
}

// Decides whether a change to a record may go ahead. Starcos 3.7 has to authenticate first, and
// its result is passed on; the other card types pass once the card is open and a record is given.
int32_t StarcosCard::AttributeUpdateAllowed(bool recordGiven)
{
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    if (!recordGiven)
        return ERR_INVALID_PARAMETER;
    // 3.0 records are not rewritten, yet the update succeeds: the change
    // stays with the cached record, and a key pair generated or imported with
    // a label or an identifier is kept on the card.
    return cardType_ == CardTypeStarcos37 ? Authenticate() : OK;
}

// For Starcos 3.0 this is false while AttributeUpdateAllowed still returns OK, so that OK does not
// mean a record gets written.
bool StarcosCard::RecordsRewritten() const
{
    return cardType_ != CardTypeStarcos30;
}

// Keeps a denied access apart from other failures. Call it after a failure only: 0 would come back
// as ERR_SCARD_FCE_FAILED as well.
int32_t StarcosCard::RefusalResult(int32_t wscResult)
{
    return wscResult == static_cast<int32_t>(qelwin::ERROR_ACCESS_DENIED) ? ERR_CARD_ACCESS_DENIED
                                                                         : ERR_SCARD_FCE_FAILED;
}

// Makes the key's directory current, which has to happen before the MSE commands that name the key
// by number. The key must not be null, as it is read without a check.
int32_t StarcosCard::SelectKeyForUse(const CardPrivateKeyRecord* key)
{
    if (cardType_ == CardTypeStarcos30 || cardType_ == CardTypeStarcos35) {
        // Bytes 2 and 3 of the data path are the directory id, high byte first: 0x3F and 0x21 give
        // 0x3F21, and the path becomes 3F00, 3F20, 3F21, 0F01.
        const uint32_t dir = (static_cast<uint32_t>(key->dataPath[2]) << 8) | key->dataPath[3];
        const uint32_t path[] = {0x3F00, 0x3F20, dir, 0x0F01};
        return SelectPath(path, 4, 0);
    }
    // No directory is selected for an eSign key on the remaining profiles; EsignKeyNumber tells
    // such keys apart by their slot.
    if (key->common.flags & kFlagEsign)
        return OK;
    uint32_t path[8];
    // Holds the capacity of path on the way in and the number of entries used on the way out.
    uint32_t count = 8;
    const int32_t result = getKeyPath(key, path, &count);
    if (result != OK)
        return result;
    // The last entry is dropped below, so one entry would leave an empty path, and a count of 0
    // would wrap to 0xFFFFFFFF.
    if (count < 2)
        return ERR_INVALID_PARAMETER;
    // Selects the directory that contains the key file: of three entries, the first two are used.
    return SelectDfPath(path, count - 1, 0);
}

// Finds the number by which the key is named in the templates. The output is 1 from the start and
// stays so when the lookup fails, so the result has to be checked before the number is used.
int32_t StarcosCard::EsignKeyNumber(const CardPrivateKeyRecord* key, uint8_t* keyNumber)
{
    *keyNumber = 0x01;
    // A key without the eSign flag keeps number 1, which counts within the directory that
    // SelectKeyForUse has selected.
    if (!(key->common.flags & kFlagEsign))
        return OK;
    // Card types without a slot table keep the empty list, so an eSign key there ends in
    // ERR_INVALID_PARAMETER.
    const std::vector<EsignKeySlot>* slots = &EmptyEsignKeySlots();
    if (cardType_ == CardTypeStarcos35eSIGN) {
        slots = &Starcos35eSignKeySlots(kEsignKeyTypeRsa2048);
    } else if (cardType_ == CardTypeStarcos37) {
        // The key kind picks the table: flags 0x80 lead to RSA 2048, 0x480 to RSA 4096 and 0x280
        // to ECC.
        const uint8_t kind = (key->common.flags & kFlagEcc)        ? kEsignKeyTypeEcc
                             : (key->common.flags & kFlagRsa4096) ? kEsignKeyTypeRsa4096
                                                                   : kEsignKeyTypeRsa2048;
        slots = &Starcos37KeySlots(kind);
    }
    // Slots are matched by object id and the first match wins; a key with an id outside the table
    // is refused rather than signed for under number 1.
    for (const EsignKeySlot& slot : *slots) {
        if (slot.privateKeyId == key->GetObjectId()) {
            *keyNumber = slot.keyNumber;
            return OK;
        }
    }
    return ERR_INVALID_PARAMETER;
}

// Slot 18 after the argument checks: the command sequence of the profile.
int32_t StarcosCard::SignHash(CardPrivateKeyRecord* key, Hash* hash, uint8_t* signature, int32_t* length,
                              uint32_t scheme)
{
    const uint32_t algorithm = hash->GetAlgorithm();
    // Ssl3 is the highest algorithm accepted. Without this check an unknown value would get hash
    // byte 0 and be handled like MD5.
    if (algorithm > Hash::Ssl3)
        return ERR_INVALID_PARAMETER;
    const uint8_t hh = HashByte(algorithm);
    // Key reference: tag 84, three bytes of value, with the key number in the middle of them. Here
    // the number is fixed at 1; the template built further down puts keyNumber in the same place.
    const uint8_t keyRef[] = {0x84, 0x03, 0x80, 0x01, 0x00};

    // Starcos 3.0 signs a SHA-1 hash with COMPUTE DIGITAL SIGNATURE. The other algorithms go to
    // INTERNAL AUTHENTICATE as a DigestInfo, so that the signed block still names the hash.
    if (cardType_ == CardTypeStarcos30) {
        int32_t result = SelectKeyForUse(key);
        if (result != OK)
            return result;
        if (algorithm == Hash::Sha1) {
            // The key reference is followed by the algorithm reference 89 03 13 23 10, whose last
            // byte is the hash byte of SHA-1.
            const uint8_t dst[] = {0x84, 0x03, 0x80, 0x01, 0x00, 0x89, 0x03, 0x13, 0x23, 0x10};
            if (!CommandOk(wsc_->Mse(0x41, 0xB6, dst, sizeof(dst)), "Wsc::Mse()"))
                return ERR_SCARD_FCE_FAILED;
            if (!CommandOk(wsc_->ComputeSignature(hash->GetValue(), hash->GetLength(), signature, length, 0),
                           "Wsc::ComputeSignature()"))
                return ERR_SCARD_FCE_FAILED;
            return OK;
        }
        // P2 is A4, the authentication template, because INTERNAL AUTHENTICATE follows; the
        // signature command above goes with B6.
        if (!CommandOk(wsc_->Mse(0x41, 0xA4, keyRef, sizeof(keyRef)), "Wsc::Mse()"))
            return ERR_SCARD_FCE_FAILED;
        const uint8_t* info = hash->GetDigestInfo();
        if (!CommandOk(wsc_->InternalAuthenticate(info, hash->GetDigestInfoLength(), signature, length),
                       "Wsc::InternalAuthenticate()"))
            return ERR_SCARD_FCE_FAILED;
        return OK;
    }

    int32_t result = SelectKeyForUse(key);
    if (result != OK)
        return result;
    uint8_t keyNumber = 0x01;
    // Starcos 3.5 selects a directory for each key, so number 1 holds there; the other profiles
    // may need a slot number.
    if (cardType_ != CardTypeStarcos35) {
        result = EsignKeyNumber(key, &keyNumber);
        if (result != OK)
            return result;
    }
    // Except on Starcos 3.5, a refused hash template is kept here until the scheme has been
    // checked. An unsupported scheme is thus reported as ERR_INVALID_PARAMETER even if the card
    // refused the hash first.
    int32_t hashTemplateResult = 0;
    if (hh != 0) {
        const uint8_t ht[] = {0x89, 0x02, 0x14, hh};
        hashTemplateResult = wsc_->Mse(0x41, 0xAA, ht, sizeof(ht));
        if (hashTemplateResult != 0) {
            // Called for its logging and for storing the code; the bool is known to be false.
            CommandOk(hashTemplateResult, "Wsc::Mse(HASH)");
            if (cardType_ == CardTypeStarcos35)
                return ERR_SCARD_FCE_FAILED;
        }
    }

    Bytes tmpl{0x84, 0x03, 0x80, keyNumber, 0x00};
    const bool ecc = (key->common.flags & kFlagEcc) != 0;
    if (cardType_ == CardTypeStarcos37) {
        // Starcos 3.7 accepts schemes 0 and 1 for RSA keys and scheme 2 alone for ECC keys.
        if ((!ecc && scheme > 1) || (ecc && scheme != 2)) {
            CoreLogError(GetCoreLogTarget(), "Unsupported signature scheme");
            return ERR_INVALID_PARAMETER;
        }
        // Scheme 1 needs the hash byte in its template, so MD4, MD5 and SSL3 cannot be used with
        // it.
        if (scheme == 1 && hh == 0) {
            CoreLogError(GetCoreLogTarget(), "Unsupported hash algorithm");
            return ERR_INVALID_PARAMETER;
        }
        const uint8_t ss = scheme == 0 ? 0x23 : scheme == 1 ? 0x33 : 0x35;
        // The length after tag 89 has to match what follows: 3 with a hash byte, 2 without. Key 1
        // with scheme 0 and SHA-256 gives 84 03 80 01 00 89 03 13 23 30.
        if (hh != 0)
            tmpl.insert(tmpl.end(), {0x89, 0x03, 0x13, ss, hh});
        else
            tmpl.insert(tmpl.end(), {0x89, 0x02, 0x13, ss});
    } else if (scheme == 0) {
        // Without a hash byte the template stays a bare key reference of five bytes, as INTERNAL
        // AUTHENTICATE is given below.
        if (hh != 0)
            tmpl.insert(tmpl.end(), {0x89, 0x03, 0x13, 0x23, hh});
    } else if (scheme == 1 && cardType_ == CardTypeStarcos35eSIGN) {
        if (hh == 0) {
            CoreLogError(GetCoreLogTarget(), "Unsupported hash algorithm with PSS");
            return ERR_INVALID_PARAMETER;
        }
        tmpl.insert(tmpl.end(), {0x89, 0x03, 0x13, 0x33, hh});
    } else {
        CoreLogError(GetCoreLogTarget(), "Unsupported signature scheme");
        return ERR_INVALID_PARAMETER;
    }
    if (hashTemplateResult != 0)
        return ERR_SCARD_FCE_FAILED;

    // The template type has to fit the command chosen below. MD5 on Starcos 3.5 takes A4 and
    // INTERNAL AUTHENTICATE; on 3.7 it takes B6, since that card signs with COMPUTE DIGITAL
    // SIGNATURE in either case.
    const uint8_t p2 = (hh != 0 || cardType_ == CardTypeStarcos37) ? 0xB6 : 0xA4;
    if (!CommandOk(wsc_->Mse(0x41, p2, tmpl.data(), static_cast<uint32_t>(tmpl.size())), "Wsc::Mse(SIGNATURE)"))
        return ERR_SCARD_FCE_FAILED;
    int32_t command = 0;
    if (hh != 0) {
        command = wsc_->ComputeSignature(hash->GetValue(), hash->GetLength(), signature, length, 0);
        return CommandOk(command, "Wsc::ComputeSignature()") ? OK : ERR_SCARD_FCE_FAILED;
    }
    if (cardType_ == CardTypeStarcos37) {
        // With no hash byte in the template, an RSA key signs the DigestInfo, which names the
        // algorithm, while an ECC key signs the bare hash value.
        const uint8_t* data = ecc ? hash->GetValue() : hash->GetDigestInfo();
        const uint32_t size = ecc ? hash->GetLength() : hash->GetDigestInfoLength();
        command = wsc_->ComputeSignature(data, size, signature, length, 1);
        return CommandOk(command, "Wsc::ComputeSignature()") ? OK : ERR_SCARD_FCE_FAILED;
    }
    const uint8_t* info = hash->GetDigestInfo();
    command = wsc_->InternalAuthenticate(info, hash->GetDigestInfoLength(), signature, length);
    return CommandOk(command, "Wsc::InternalAuthenticate()") ? OK : ERR_SCARD_FCE_FAILED;
}

int32_t StarcosCard::Sign(CardPrivateKeyRecord* key, Hash* hash, uint8_t* signature, uint32_t* signatureLength,
                          uint32_t scheme)
{
    if (cardType_ == CardTypeStarcos37)
        CoreLogInfo(GetCoreLogTarget(), "%s::Sign(%p, %p, %p, %p, %d)", ClassName(), static_cast<void*>(key),
                    static_cast<void*>(hash), static_cast<void*>(signature), static_cast<void*>(signatureLength),
                    static_cast<int>(scheme));
    else
        CoreLogInfo(GetCoreLogTarget(), "%s::Sign(0x%X, 0x%X, 0x%X, 0x%X, %d)", ClassName(), Hex(key), Hex(hash),
                    Hex(signature), Hex(signatureLength), static_cast<int>(scheme));
    int32_t result = OK;
    // The null checks come first because the later branches read through key and signatureLength.
    // A short buffer is refused before the card is used.
    if (key == nullptr || hash == nullptr || signature == nullptr || signatureLength == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if ((cardType_ == CardTypeStarcos30 || cardType_ == CardTypeStarcos35) && scheme != 0)
        result = ERR_INVALID_PARAMETER;
    else if (*signatureLength < key->keyLength)
        result = ERR_BUFFER_TOO_SMALL;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK) {
        // The digest is made before any command: one that cannot be made
        // (an algorithm OpenSSL does not offer) or a hash without a value
        // is refused, and nothing is signed.
        result = GuardedOperation("StarcosCard::Sign()", [hash] {
            // An open hash is finished here, so the caller's object is changed even if the signing
            // then fails.
            if (!hash->IsFinal())
                hash->Final();
            if (hash->HasValue())
                return OK;
            CoreLogError(GetCoreLogTarget(), "The hash to sign has no value.");
            return ERR_INVALID_PARAMETER;
        });
    }
    if (result == OK) {
        result = IntoSignatureBuffer(signatureLength, [&](int32_t* length) {
            return GuardedOperation("StarcosCard::Sign()", [&] { return SignHash(key, hash, signature, length, scheme); });
        });
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::Sign() => %d, *signatureLength=%d",
                   ClassName(), result, signatureLength ? static_cast<int>(*signatureLength) : 0);
    return result;
}

// Raw signing with an eSign key: the data must be a DigestInfo, which is
// then signed like the hash it holds.
int32_t StarcosCard::SignDigestInfoData(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength,
                                        uint8_t* signature, uint32_t* signatureLength, uint32_t scheme)
{
    // The hash is owned here and lent to the other Sign, which repeats the argument checks and
    // writes its own log entries.
    std::unique_ptr<Hash> hash = Hash::CreateFromDigestInfo(data, dataLength);
    if (!hash) {
        CoreLogError(GetCoreLogTarget(), "Data to be signed is not a DigestInfo structure.");
        return ERR_INVALID_PARAMETER;
    }
    return Sign(key, hash.get(), signature, signatureLength, scheme);
}

int32_t StarcosCard::Sign(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                          uint32_t* signatureLength, uint32_t scheme)
{
    if (cardType_ == CardTypeStarcos37) {
        // Checked here because the flags are read next to choose between SignECC and SignRSA,
        // which check the remaining arguments themselves.
        if (key == nullptr) {
            CoreLogInfo(GetCoreLogTarget(), "%s::Sign(0x%X, 0x%X, %lu, 0x%X, 0x%X, %d)", ClassName(), Hex(key),
                        Hex(data), static_cast<unsigned long>(dataLength), Hex(signature), Hex(signatureLength),
                        static_cast<int>(scheme));
            CoreLogError(GetCoreLogTarget(), "%s::Sign() => %d, *signatureLength=%d", ClassName(),
                         ERR_INVALID_PARAMETER, signatureLength ? static_cast<int>(*signatureLength) : 0);
            return ERR_INVALID_PARAMETER;
        }
        if (key->common.flags & kFlagEcc)
            return SignECC(key, data, dataLength, signature, signatureLength);
        return SignRSA(key, data, dataLength, signature, signatureLength, scheme);
    }

    CoreLogInfo(GetCoreLogTarget(), "%s::Sign(0x%X, 0x%X, %lu, 0x%X, 0x%X, %d)", ClassName(), Hex(key), Hex(data),
                static_cast<unsigned long>(dataLength), Hex(signature), Hex(signatureLength),
                static_cast<int>(scheme));
    const bool esignProfile = cardType_ == CardTypeStarcos35eSIGN;
    int32_t result = OK;
    if (key == nullptr || data == nullptr || dataLength == 0 || signature == nullptr || signatureLength == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!esignProfile && scheme != 0)
        result = ERR_INVALID_PARAMETER;
    else if (*signatureLength < key->keyLength)
        result = ERR_BUFFER_TOO_SMALL;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    // Evaluated even when a check above has failed, hence the second null test on key.
    const bool esignKey = esignProfile && key != nullptr && (key->common.flags & kFlagEsign);
    // Runs whatever the earlier result was: a short buffer together with scheme 1 gives
    // ERR_INVALID_PARAMETER, not ERR_BUFFER_TOO_SMALL.
    if (esignProfile && key != nullptr && !esignKey && scheme != 0) {
        CoreLogError(GetCoreLogTarget(), "Signing raw data is not supported with PSS");
        result = ERR_INVALID_PARAMETER;
    } else if (result == OK && esignKey) {
        result = SignDigestInfoData(key, data, dataLength, signature, signatureLength, scheme);
    } else if (result == OK) {
        result = SelectKeyForUse(key);
        // Raw data is signed by INTERNAL AUTHENTICATE under key 1 of the directory just selected,
        // so the order of selection, MSE and command must be kept.
        const uint8_t keyRef[] = {0x84, 0x03, 0x80, 0x01, 0x00};
        if (result == OK && !CommandOk(wsc_->Mse(0x41, 0xA4, keyRef, sizeof(keyRef)), "Wsc::Mse()"))
            result = ERR_SCARD_FCE_FAILED;
        if (result == OK) {
            result = IntoSignatureBuffer(signatureLength, [&](int32_t* length) {
                return CommandOk(wsc_->InternalAuthenticate(data, dataLength, signature, length),
                                 "Wsc::InternalAuthenticate()")
                           ? OK
                           : ERR_SCARD_FCE_FAILED;
            });
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::Sign() => %d, *signatureLength=%d",
                   ClassName(), result, signatureLength ? static_cast<int>(*signatureLength) : 0);
    return result;
}

int32_t StarcosCard::SignRSA(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength,
                             uint8_t* signature, uint32_t* signatureLength, uint32_t scheme)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::SignRSA(0x%X, 0x%X, %lu, 0x%X, 0x%X, %d)", ClassName(), Hex(key),
                Hex(data), static_cast<unsigned long>(dataLength), Hex(signature), Hex(signatureLength),
                static_cast<int>(scheme));
    int32_t result = OK;
    // The flags can be read in this condition because a null key has already ended the evaluation.
    // Scheme 0 is the one scheme for raw RSA data.
    if (key == nullptr || data == nullptr || dataLength == 0 || signature == nullptr || signatureLength == nullptr ||
        (key->common.flags & kFlagEcc) || scheme != 0)
        result = ERR_INVALID_PARAMETER;
    else if (*signatureLength < key->keyLength)
        result = ERR_BUFFER_TOO_SMALL;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    // An eSign key takes a DigestInfo and signs it through the hash path, which finds the slot
    // number. Other keys sign the data directly.
    if (result == OK && (key->common.flags & kFlagEsign)) {
        result = SignDigestInfoData(key, data, dataLength, signature, signatureLength, scheme);
    } else if (result == OK) {
        result = SelectKeyForUse(key);
        // The same template that SignHash builds for scheme 0 without a hash byte, with the key
        // number fixed at 1.
        const uint8_t dst[] = {0x84, 0x03, 0x80, 0x01, 0x00, 0x89, 0x02, 0x13, 0x23};
        if (result == OK)
            result = ComputeSignatureUnder(dst, sizeof(dst), data, dataLength, signature, signatureLength);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::SignRSA() => %d, *signatureLength=%d",
                   ClassName(), result, signatureLength ? static_cast<int>(*signatureLength) : 0);
    return result;
}

// Signs the data as given for eSign keys and others alike; unlike SignRSA it does not expect a
// DigestInfo.
int32_t StarcosCard::SignECC(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength,
                             uint8_t* signature, uint32_t* signatureLength)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::SignECC(0x%X, 0x%X, %lu, 0x%X, 0x%X)", ClassName(), Hex(key), Hex(data),
                static_cast<unsigned long>(dataLength), Hex(signature), Hex(signatureLength));
    int32_t result = OK;
    if (key == nullptr || data == nullptr || dataLength == 0 || signature == nullptr || signatureLength == nullptr ||
        !(key->common.flags & kFlagEcc))
        result = ERR_INVALID_PARAMETER;
    else if (*signatureLength < key->keyLength)
        result = ERR_BUFFER_TOO_SMALL;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    uint8_t keyNumber = 0x01;
    if (result == OK)
        result = SelectKeyForUse(key);
    // The two calls complement each other: an eSign key is not selected but gets its slot number
    // here, another key has its directory selected and keeps number 1.
    if (result == OK)
        result = EsignKeyNumber(key, &keyNumber);
    if (result == OK) {
        // Slot number 5 would give 84 03 80 05 00 89 02 13 35; 0x35 is the byte SignHash uses for
        // ECC keys.
        const uint8_t dst[] = {0x84, 0x03, 0x80, keyNumber, 0x00, 0x89, 0x02, 0x13, 0x35};
        result = ComputeSignatureUnder(dst, sizeof(dst), data, dataLength, signature, signatureLength);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::SignECC() => %d, *signatureLength=%d",
                   ClassName(), result, signatureLength ? static_cast<int>(*signatureLength) : 0);
    return result;
}

} // namespace Core
} // namespace Tarnel
