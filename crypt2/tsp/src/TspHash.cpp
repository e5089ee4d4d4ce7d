/*
 * Maps small hash algorithm numbers to names, OIDs and OpenSSL digests through one table. The
 * lookups treat unknown input differently: FromOid throws, GetName returns an empty string and
 * GetDigest returns null.
 */
#include "tsp/TspHash.h"

#include "tsp/TspException.h"

#include <cstring>

namespace QelTsp2Lib {
namespace TspHash {

namespace {

struct Entry {
    TspHashAlg alg;
    const char* name;
    const char* oid;
};

// GetDigest repeats the range 1 to 5, so a new row needs that limit raised too.
const Entry kTable[] = {
    {1, "SHA1", "1.3.14.3.2.26"},
    {2, "SHA224", "2.16.840.1.101.3.4.2.4"},
    {3, "SHA256", "2.16.840.1.101.3.4.2.1"},
    {4, "SHA384", "2.16.840.1.101.3.4.2.2"},
    {5, "SHA512", "2.16.840.1.101.3.4.2.3"},
};

} // namespace

TspHashAlg FromOid(const char* oid)
{
    if (!oid)
        ThrowTspException(102, L"TspHash - pszOID == NULL");
    for (const Entry& e : kTable)
        if (std::strcmp(e.oid, oid) == 0)
            return e.alg;
    ThrowTspException(112);
}

std::string GetName(TspHashAlg alg)
{
    for (const Entry& e : kTable)
        if (e.alg == alg)
            return e.name;
    return {};
}

// A digest that OpenSSL does not provide throws 112 for algorithms 2 to 5 but yields null for 1,
// so callers must test the result.
const EVP_MD* GetDigest(TspHashAlg alg)
{
    if (alg < 1 || alg > 5)
        return nullptr;
    const std::string name = GetName(alg);
    const EVP_MD* md = EVP_get_digestbyname(name.c_str());
    if (!md && alg > 1) {
        ThrowTspException(112, L"TspHash - " + std::wstring(name.begin(), name.end()) +
                                   L" not supported by this version of OpenSSL");
    }
    return md;
}

} // namespace TspHash
} // namespace QelTsp2Lib
