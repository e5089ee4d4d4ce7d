// The certificates of each role of the engine: the one the caller chose
// (in memory only) and the recently used ones, most recent first, kept in
// the current user's registry below the registry path:
//   <path>\<role>  "ncerts" (REG_DWORD) and "0", "1", ... (REG_SZ, PEM)
//   <path>         "<role>" (REG_SZ, PEM): the older single entry, moved
//                  into the list when it is read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "signer/TCertInfo.h"

class TCertManager {
public:
    TCertManager() = default;
    virtual ~TCertManager() = default;

    void SetRegistryPath(const std::string& path) { registryPath_ = path; }
    void Clear();
    // The lists of roles 0 to 5; always true.
    bool LoadAll();
    bool LoadRole(uint32_t role, std::vector<TCertInfo>& list);
    bool SaveRole(uint32_t role);
    // Puts the certificate first, replacing entries of the same subject and
    // issuer names.
    bool AddToRole(uint32_t role, const TCertInfo& record, bool save);
    bool SetChosen(uint32_t role, const TCertInfo& record);
    bool GetChosen(uint32_t role, TCertInfo& record) const;
    bool HasChosen(uint32_t role) const;
    void ForgetChosen(uint32_t role);
    // The chosen certificate, else the remembered list.
    bool GetCertificates(uint32_t role, std::vector<TCertInfo>& list) const;

private:
    std::string RoleKey(uint32_t role) const;
    bool LoadOlderEntry(uint32_t role, std::vector<TCertInfo>& list);

    std::string registryPath_;
    std::map<uint32_t, std::vector<TCertInfo>> remembered_;
    std::map<uint32_t, TCertInfo> chosen_;
};
