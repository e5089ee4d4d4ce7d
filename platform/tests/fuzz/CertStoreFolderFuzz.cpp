// The certificate-store folder reader. An input is a 2-byte big-endian
// length, that many bytes of a certificate file, and the rest as its
// key-provider record (none when empty).
#include "../../src/CertStoreRecord.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t length = std::min<size_t>(size - 2, (static_cast<size_t>(data[0]) << 8) | data[1]);
    std::string der(reinterpret_cast<const char*>(data + 2), length);
    std::string record(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);
    auto parsed = qelwin::CertContext::FromDer(qelwin::CertBytes(der.begin(), der.end()));
    std::string thumbprint = parsed ? parsed->Thumbprint() : std::string(40, '0');
    std::string reason, recordProblem;
    auto stored = qelwin::ReadStoredCertificate(thumbprint, der, record.empty() ? nullptr : &record, reason,
                                                recordProblem);
    if (parsed.has_value() != stored.has_value())
        std::abort();
    qelwin::CertKeyProvInfo info;
    if (qelwin::ReadKeyProvRecord(record, info, reason)) {
        std::string written;
        qelwin::CertKeyProvInfo again;
        if (!qelwin::WriteKeyProvRecord(info, written) || !qelwin::ReadKeyProvRecord(written, again, reason) ||
            again != info)
            std::abort();
    }
    return 0;
}
