/*
 * Computes SHA-1 and SHA-2 digests and translates between the library's type numbers, digest
 * names, NIDs and OpenSSL's EVP_MD. A hash is built for one type, fed through Update and closed
 * once by Final; ExportState must come before Final to be of use. The digest itself is computed by
 * DigestState, while the EVP_MD is only looked up. The static lookups share one table.
 */
#include "crypt2/CryptHash.h"

#include "Bytes.h"
#include "DigestState.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptText.h"

#include <openssl/obj_mac.h>

namespace QelCrypt2Lib {

namespace {

struct HashInfo {
    int type;
    const char* name;
    int nid;
    // Message for error 113 when OpenSSL does not know the digest. The SHA1 row has none, because
    // GetEvpMd returns null for that type instead of throwing.
    const wchar_t* unsupported;
};

const HashInfo kHashes[] = {
    {1, "SHA1", NID_sha1, L""},
    {2, "SHA224", NID_sha224, L"CryptHash - SHA224 not supported by this version of OpenSSL"},
    {3, "SHA256", NID_sha256, L"CryptHash - SHA256 not supported by this version of OpenSSL"},
    {4, "SHA384", NID_sha384, L"CryptHash - SHA384 not supported by this version of OpenSSL"},
    {5, "SHA512", NID_sha512, L"CryptHash - SHA512 not supported by this version of OpenSSL"},
};

const HashInfo* FindByType(int type)
{
    for (const auto& h : kHashes)
        if (h.type == type)
            return &h;
    return nullptr;
}

} // namespace

CryptHash::CryptHash(int type)
{
    // Null means an unknown type or a missing SHA1; for the other known types a missing digest has
    // already thrown 113.
    m_md = GetEvpMd(type);
    if (!m_md)
        ThrowCryptException(116, L"CryptHash - Error loading Message Digest");
    // One computation, whose state ExportState copies.
    m_state = std::make_unique<DigestState>(type);
    if (!m_state->Valid())
        ThrowCryptException(116, L"CryptHash - Error loading Message Digest");
    m_type = type;
}

CryptHash::~CryptHash() = default;

int CryptHash::Update(const void* data, size_t length)
{
    // Null data is accepted with length 0. Updating after Final is refused because DigestState has
    // wiped its state by then.
    if (m_finished || (length > 0 && !data))
        ThrowCryptException(116, L"CryptHash - Error updating Message Digest");
    m_state->Update(data, length);
    return 1;
}

int CryptHash::Update(const ByteArray& data)
{
    return Update(BytesData(data), BytesSize(data));
}

int CryptHash::Final(ByteArray& out)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    // A second Final gets length 0 without touching the wiped state, and so throws 116.
    const unsigned int length = m_finished ? 0 : m_state->Final(digest);
    if (length == 0)
        ThrowCryptException(116, L"CryptHash - Error finalizing Message Digest");
    m_finished = true;
    AssignBytes(out, digest, length);
    return static_cast<int>(length);
}

std::pair<int, ByteArray> CryptHash::ExportState() const
{
    const std::vector<unsigned char> state = m_state->Bytes();
    return {m_type, MakeBytes(state.data(), state.size())};
}

const EVP_MD* CryptHash::GetEvpMd(int type)
{
    const HashInfo* info = FindByType(type);
    if (!info)
        return nullptr;
    const EVP_MD* md = EVP_get_digestbyname(info->name);
    if (!md && type != 1)
        ThrowCryptException(113, info->unsupported);
    return md;
}

// Case is ignored but spelling is not: "sha256" gives 3, while "SHA-256" throws 113.
int CryptHash::GetHashType(const char* name)
{
    if (!name)
        ThrowCryptException(102, L"CryptHash - pszName == NULL");
    const std::string upper = ToUpper(name);
    for (const auto& h : kHashes)
        if (upper == h.name)
            return h.type;
    ThrowCryptException(113, L"");
}

int CryptHash::GetHashTypeByNid(int nid)
{
    if (nid == NID_undef)
        ThrowCryptException(102, L"CryptHash - nid == NID_undef");
    for (const auto& h : kHashes)
        if (h.nid == nid)
            return h.type;
    ThrowCryptException(113, L"");
}

std::string CryptHash::GetHashName(int type)
{
    const HashInfo* info = FindByType(type);
    return info ? info->name : "";
}

const EVP_MD* CryptHash::GetEvpMdByName(const char* name)
{
    return GetEvpMd(GetHashType(name));
}

} // namespace QelCrypt2Lib
