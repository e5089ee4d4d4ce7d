// The process-wide store of certificates the user declared trusted, each
// with usage flags, kept in the current user's registry below the registry
// path: "ncerts" (REG_DWORD) and "0", "1", ... (REG_SZ: the flags in
// decimal, ";", the PEM text). The COM class reads and writes its flag
// word: the usages for which the store is enforced. Its operations may be
// called from the threads of several engines.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CryptoApiCertContext.h"
#include "signer/TCertInfo.h"

struct TTrustedCert {
    uint32_t usage = 0;
    TCertInfo certificate;
};

class TCertTrustedStore {
public:
    virtual ~TCertTrustedStore() = default;

    // Made on first use with the flag word 0; lives until the process ends.
    static TCertTrustedStore& GetInstance();

    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

    void SetRegistryPath(const std::string& path);
    void Clear();
    // A missing key is an empty store (true); a key without "ncerts" false.
    // Values that cannot be read or hold no certificate are skipped.
    bool Load();
    // With `removeStale` also the values after the last entry go.
    bool Save(bool removeStale);
    // An entry already holding the certificate (same issuer and serial
    // number) keeps its flags.
    bool Add(uint32_t usage, const TCertInfo& certificate, bool save);
    bool AddPEM(uint32_t usage, const std::string& pem, bool save);
    bool Remove(size_t index, bool save);
    bool GetAt(size_t index, TTrustedCert& entry) const;
    bool Find(const TCertInfo& certificate, TTrustedCert& entry) const;
    bool FindByContext(qelwin::PCCERT_CONTEXT context, TTrustedCert& entry) const;
    size_t GetCount() const;
    // 1 when the store is not enforced for the usage; otherwise the flags of
    // the certificate's entry masked by the usage (0: not trusted).
    uint32_t IsTrusted(qelwin::PCCERT_CONTEXT context, uint32_t usage) const;

private:
    TCertTrustedStore() = default;
    bool SaveLocked(bool removeStale);
    bool AddLocked(uint32_t usage, const TCertInfo& certificate);
    // The index of the entry holding the context's certificate, or -1.
    long IndexOf(qelwin::PCCERT_CONTEXT context) const;

    std::atomic<uint32_t> flags_{0};
    mutable std::recursive_mutex mutex_;
    std::string registryPath_;
    std::vector<TTrustedCert> entries_;
};
