// The files of a certificate-store folder: "<thumbprint>.cer" with the DER
// certificate and "<thumbprint>.keyprov" with its key-provider record:
//   {"container": "...", "provider": "...", "providerType": 0, "flags": 1, "keySpec": 2}
#pragma once

#include <optional>
#include <string>

#include "platform/CertContext.h"

namespace qelwin {

constexpr size_t kMaxCertificateFileBytes = 1u << 20;
constexpr size_t kMaxRecordFileBytes = 64u << 10;

bool IsThumbprintName(const std::string& text);

// A key container name becomes a file name in the user's key folder: no
// separators ('/', '\\', NUL) and neither "." nor "..".
bool IsPlainContainerName(const std::wstring& name);

// False (with the reason) for anything but the record form above, and for a
// container name that is not plain.
bool ReadKeyProvRecord(const std::string& text, CertKeyProvInfo& info, std::string& reason);
// False when the names are not valid Unicode.
bool WriteKeyProvRecord(const CertKeyProvInfo& info, std::string& text);

// A stored certificate from its file's bytes and its record's (null when it
// has none): nullopt (with the reason) when the bytes are no certificate of
// that thumbprint. A damaged record leaves the certificate without its
// property and sets `recordProblem`.
std::optional<CertContext> ReadStoredCertificate(const std::string& thumbprint, const std::string& der,
                                                 const std::string* record, std::string& reason,
                                                 std::string& recordProblem);

} // namespace qelwin
