// One message digest over OpenSSL's EVP interface, and the library's hash
// types: 1 SHA-1, 2 SHA-224, 3 SHA-256, 4 SHA-384, 5 SHA-512.
#pragma once

#include "crypt2/CryptTypes.h"

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace QelCrypt2Lib {

class DigestState;

class CryptHash {
public:
    explicit CryptHash(int type);
    virtual ~CryptHash();
    CryptHash(const CryptHash&) = delete;
    CryptHash& operator=(const CryptHash&) = delete;

    int Update(const void* data, size_t length);
    int Update(const ByteArray& data);
    // Replaces out with the digest and returns its length.
    int Final(ByteArray& out);
    // The hash type and a copy of the digest's inner state, taken before Final.
    std::pair<int, ByteArray> ExportState() const;

    int GetType() const { return m_type; }

    static const EVP_MD* GetEvpMd(int type);
    static int GetHashType(const char* name);
    static int GetHashTypeByNid(int nid);
    static std::string GetHashName(int type);
    static const EVP_MD* GetEvpMdByName(const char* name);

private:
    const EVP_MD* m_md = nullptr;
    bool m_finished = false;
    int m_type = 0;
    std::unique_ptr<DigestState> m_state;
};

} // namespace QelCrypt2Lib
