// The chosen signer certificate and the history of past signers, kept in
// qelpennonext.properties in the home folder.
#pragma once

#include "Certificate.h"
#include "ExtensionLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QelPennonExt {

class PropertyStore {
public:
    struct HistoryEntry {
        int64_t time;
        Certificate certificate;
    };

    static PropertyStore& Instance();

    PropertyStore();
    virtual ~PropertyStore() = default;

    // The file "qelpennonext.properties" in the folder.
    void SetCfgPath(const std::string& folder);
    const std::string& Path() const { return m_path; }
    // Reads the history; the entries read before a failure stay.
    void Load();
    // Puts the signer at the front of the history and replaces the file (the
    // old file stays whole when that fails: exception 106).
    void Save();
    // The signer: the chosen one, else one of the history that the user key
    // store holds, else the store's only certificate; exception 113 when
    // there is none.
    const Certificate& GetSignerCertificate();
    // Only a certificate of the user key store that is valid now and may
    // sign (exceptions 100, 114, 115).
    void SetSignerCertificate(const Certificate& certificate);

    const std::vector<HistoryEntry>& History() const { return m_history; }

private:
    NamedLogger m_logger;
    Certificate m_signer;
    std::wstring m_pkcs12;
    std::string m_path;
    std::vector<HistoryEntry> m_history;
};

} // namespace QelPennonExt
