// Symmetric cipher sessions kept under session IDs ("OVKX_S" and a counter
// of their own).
#pragma once

#include <pennon/QelPennon.h>

#include <cstdint>
#include <map>
#include <string>

namespace QelPennonExt {

struct CipherSession {
    std::string id;
    std::string cipherName = "AES";
    std::string secretKey; // base64
    std::string iv;        // base64
    CipherHandle* cipher = nullptr;
    int32_t mode = 0;      // 1 ECB, 2 CBC
    int32_t noPadding = 0; // 1: no padding, 0: PKCS#5
    uint32_t state = 0;    // 1 once an encryption has started
};

// "OVKX_S0", "OVKX_S1", ...
std::string NewSessionId();

class CipherSessionStore {
public:
    static CipherSessionStore& Instance();

    CipherSession* Find(const char* id);
    // False, and nothing changed, when the ID is taken.
    bool Add(const CipherSession& session);
    // Wipes the session's key and IV, clears its handle and state and
    // removes it; freeing the cipher is the caller's.
    void Close(CipherSession& session);

private:
    std::map<std::string, CipherSession> m_sessions;
};

} // namespace QelPennonExt
