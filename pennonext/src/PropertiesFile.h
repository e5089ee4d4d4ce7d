// The properties file qelpennonext.properties: the preserved PKCS12 text
// and the history of signer certificates (each the base64 of its PEM text
// and the time it was last used), read and written as XML.
#pragma once

#include "ExtensionLog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace QelPennonExt {

struct HistoryText {
    int64_t time = -1; // seconds since 1970 UTC; -1 when unreadable
    std::string pem;
};

// At most this many history entries are read and written.
constexpr size_t kMaxHistory = 100;

// Reads the document: `pkcs12` receives the PKCS12 text, `add` each history
// entry in order as soon as it is read (it may throw). A missing or invalid
// part throws OvkxException 109 to 112 (104 for bad base64) after a warning
// line; the entries handed over before it stay with the caller.
void ReadProperties(const std::vector<uint8_t>& xml, const NamedLogger& logger, std::wstring& pkcs12,
                    const std::function<void(const HistoryText&)>& add);

// The document's bytes: declaration, root QelPennonExt version="1.0", tab
// indentation. Throws 100 for an entry without PEM text.
std::vector<uint8_t> WriteProperties(const std::wstring& pkcs12, const std::vector<HistoryText>& history);

} // namespace QelPennonExt
