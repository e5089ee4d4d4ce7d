// The blob side of PrivateKeyCNG: BCRYPT RSA and ECC blobs into OpenSSL
// keys, the hash and algorithm names, key usages, status texts and
// certificate bytes.
#include "pki2/PrivateKeyCNG.h"

#include "pki2/CSPApi.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <platform/SecureWipe.h>

#include <cstring>
#include <locale>

namespace QelPKI2Lib {

using qelwin::ScopedWipe;

namespace {

constexpr uint32_t kRsaPublicMagic = 0x31415352;      // "RSA1"
constexpr uint32_t kRsaFullPrivateMagic = 0x33415352; // "RSA3"
constexpr uint32_t kAllUsages = 0x00FFFFFF;

// Gives 0 when the four bytes are not all there, so a blob that is too short fails the magic tests
// of its callers instead of being read past its end. memcpy avoids an unaligned access.
uint32_t Word(const IPrivateKey::Bytes& blob, size_t offset)
{
    uint32_t value = 0;
    if (offset + sizeof value <= blob.size())
        std::memcpy(&value, blob.data() + offset, sizeof value);
    return value;
}

// `size` bytes at `offset`, as they are.
void Take(const IPrivateKey::Bytes& blob, size_t& offset, size_t size, IPrivateKey::Bytes& part)
{
    // No bounds are checked here: both callers compare the sizes from the header with the blob
    // before the first cut. The offset moves on, so consecutive calls walk through the fields in
    // order.
    part.assign(blob.begin() + static_cast<std::ptrdiff_t>(offset),
                blob.begin() + static_cast<std::ptrdiff_t>(offset + size));
    offset += size;
}

bool IsPublicEccMagic(uint32_t magic)
{
    switch (magic) {
    case 0x314B4345: case 0x31534345: case 0x334B4345: case 0x33534345: case 0x354B4345: case 0x35534345:
        return true;
    default: return false;
    }
}

// The public and private sets do not overlap, so a public blob cannot pass as a private one and
// lead to a read of a missing d.
bool IsPrivateEccMagic(uint32_t magic)
{
    return magic == 0x32534345 || magic == 0x34534345 || magic == 0x36534345;
}

// X, Y and, for a private blob, d of a BCRYPT ECC blob whose magic passed.
void CutEccBlob(const IPrivateKey::Bytes& blob, bool withPrivate, IPrivateKey::Bytes& x, IPrivateKey::Bytes& y,
                IPrivateKey::Bytes& d)
{
    const size_t size = Word(blob, 4);
    const size_t parts = withPrivate ? 3 : 2;
    // Dividing the bytes after the header avoids a product that could overflow. A private blob
    // with 32-byte parts needs 8 + 3 * 32 = 104 bytes: (104 - 8) / 3 is 32 and passes, while 103
    // bytes give 31 and throw.
    if (blob.size() < 8 || size == 0 || (blob.size() - 8) / parts < size)
        QelPKI2Exception::Throw(216, L"ECC key blob is shorter than its header says");
    size_t offset = 8;
    Take(blob, offset, size, x);
    Take(blob, offset, size, y);
    if (withPrivate)
        Take(blob, offset, size, d);
}

} // namespace

// Matches without regard to case but with exact spelling: "sha256" gives SHA256, while "SHA-256"
// is refused with an exception.
std::wstring PrivateKeyCNG::ToCngHashName(const std::string& hashName)
{
    std::string upper;
    for (char c : hashName)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::wstring wide = Utils::MultiByte2QelStringW(upper.c_str(), "UTF-8");
    for (const wchar_t* known : {L"SHA1", L"SHA256", L"SHA384", L"SHA512", L"MD4", L"MD5"})
        if (wide == known)
            return wide;
    QelPKI2Exception::Throw(101, L"PrivateKeyCNG::SignData wrong hash algorithm!");
}

// Splits a CNG RSA blob into its numbers. They are big-endian already, so they are copied without
// reversing, unlike those of the CryptoAPI blobs.
void PrivateKeyCNG::ParseKeyBlobStructure(const Bytes& blob, RsaKeyBlobParts& parts)
{
    QELPKI2_FUNC_SCOPE();
    const uint32_t magic = Word(blob, 0);
    const bool full = magic == kRsaFullPrivateMagic;
    if (blob.size() < 4 || (!full && magic != kRsaPublicMagic))
        QelPKI2Exception::Throw(215, L"not RSAPRIVKEY or RSAPUBKEY");
    constexpr size_t kHeader = 24;
    // Held in 64 bits so that the sum of the declared 32-bit sizes below cannot wrap and pass as
    // small.
    const uint64_t exponent = Word(blob, 8);
    const uint64_t modulus = Word(blob, 12);
    const uint64_t prime1 = Word(blob, 16);
    const uint64_t prime2 = Word(blob, 20);
    // The sizes the header declares must be there.
    const uint64_t needed = kHeader + exponent + modulus + (full ? 3 * prime1 + 2 * prime2 + modulus : 0);
    if (blob.size() < kHeader || blob.size() < needed)
        QelPKI2Exception::Throw(215, L"Key blob is shorter than its header says");
    // Clears what an earlier parse left, before the assignments may free those buffers.
    parts.Wipe();
    size_t offset = kHeader;
    Take(blob, offset, exponent, parts.publicExponent);
    Take(blob, offset, modulus, parts.modulus);
    if (full) {
        Take(blob, offset, prime1, parts.prime1);
        Take(blob, offset, prime2, parts.prime2);
        // Each CRT value takes the size of its prime: exponent1 and the coefficient that of
        // prime1, exponent2 that of prime2. The order is fixed by the blob layout.
        Take(blob, offset, prime1, parts.exponent1);
        Take(blob, offset, prime2, parts.exponent2);
        Take(blob, offset, prime1, parts.coefficient);
        Take(blob, offset, modulus, parts.privateExponent);
    }
}

EVP_PKEY* PrivateKeyCNG::GetPublicRSAKey(const Bytes& blob)
{
    QELPKI2_FUNC_SCOPE();
    // The parts wipe themselves when they go out of scope, also if a step below throws.
    RsaKeyBlobParts parts;
    ParseKeyBlobStructure(blob, parts);
    EVP_PKEY* key = MakeRSAPublicKey(parts.modulus, parts.publicExponent);
    if (key == nullptr)
        QelPKI2Exception::Throw(215, L"MakeRSAPublicKey");
    return key;
}

EVP_PKEY* PrivateKeyCNG::GetPrivateRSAKey(const Bytes& blob)
{
    QELPKI2_FUNC_SCOPE();
    RsaKeyBlobParts parts;
    ParseKeyBlobStructure(blob, parts);
    EVP_PKEY* key = MakeRSAPublicPrivateKeyPair(parts.modulus, parts.publicExponent, parts.privateExponent,
                                                parts.prime1, parts.prime2, parts.exponent1, parts.exponent2,
                                                parts.coefficient);
    if (key == nullptr)
        QelPKI2Exception::Throw(215, L"MakeRSAPublicKey");
    return key;
}

EVP_PKEY* PrivateKeyCNG::GetPublicECCKey(const Bytes& blob)
{
    QELPKI2_FUNC_SCOPE();
    const uint32_t magic = Word(blob, 0);
    if (!IsPublicEccMagic(magic))
        QelPKI2Exception::Throw(216, L"ECC magic is wrong!");
    // d stays empty for a public key; it is there because CutEccBlob serves both kinds.
    Bytes x, y, d;
    CutEccBlob(blob, false, x, y, d);
    EVP_PKEY* key = MakeECCPublicKey(x, y, EccBlobMagicToCurveNid(magic));
    if (key == nullptr)
        QelPKI2Exception::Throw(216, L"MakeECCPublicKey failed!");
    return key;
}

EVP_PKEY* PrivateKeyCNG::GetPrivateECCKey(const Bytes& blob)
{
    QELPKI2_FUNC_SCOPE();
    const uint32_t magic = Word(blob, 0);
    if (!IsPrivateEccMagic(magic))
        QelPKI2Exception::Throw(216, L"ECC magic is wrong!");
    Bytes x, y, d;
    // X and Y are public, so d alone needs wiping here; the blob it is cut from is wiped by
    // GetPrivateEVP_PKEY.
    ScopedWipe<Bytes> wipe{d};
    CutEccBlob(blob, true, x, y, d);
    EVP_PKEY* key = MakeECCPublicPrivateKeyPair(x, y, d, EccBlobMagicToCurveNid(magic));
    if (key == nullptr)
        QelPKI2Exception::Throw(216, L"MakeECCPublicKey failed!");
    return key;
}

// Builds the flags bit by bit. Usage 0x2 alone gives Sign, but 0x3 gives SignDecrypt without the
// separate Sign step, and the full mask adds 0x1000 on top of what its single bits give.
uint32_t PrivateKeyCNG::KeyUsageToKeyFlags(uint32_t usage)
{
    uint32_t flags = 0;
    if (usage == kAllUsages)
        flags = 0x1000;
    if ((usage & 0x4) != 0)
        flags |= 0x800;
    if ((usage & 0x1) != 0)
        flags |= SignDecrypt;
    if ((flags & SignDecrypt) == 0 && (usage & 0x2) != 0)
        flags |= Sign;
    return flags;
}

int PrivateKeyCNG::AlgorithmOfName(const WString& name)
{
    // Finding "EC" within the name covers names such as ECDSA_P256 and ECDH_P256, whereas RSA has
    // to match exactly.
    if (Utils::FindSubstr(name, WString(L"EC"), std::locale()) >= 0)
        return AlgECC;
    return name == L"RSA" ? AlgRSA : AlgUnknown;
}

std::wstring PrivateKeyCNG::StatusText(int32_t status)
{
    // The cast keeps the bit pattern: status -2146893802 is looked up as 0x80090016.
    return Utils::GetLastErrorAsStringW(static_cast<uint32_t>(status));
}

bool PrivateKeyCNG::ConfirmExport(const WString& keyName)
{
    return QelPKI2_GUI::GetInstance().ExportPrivateKeyMsgBox(keyName);
}

PrivateKeyCNG::Bytes PrivateKeyCNG::EncodedCertificate(const Bytes& der)
{
    CSPApi::CertHandle context = CSPApi::CreateCertContext(der);
    // The bytes are copied while the context is alive, because pbCertEncoded points into memory
    // that belongs to it.
    return Bytes(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
}

} // namespace QelPKI2Lib
