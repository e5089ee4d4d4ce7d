// Log lines of attributes and templates, and the small queries the provider
// runs on templates.
#pragma once

#include <p11-kit/pkcs11.h>

#include <initializer_list>

namespace Tarnel {
namespace Pkcs11 {

class Pkcs11Template {
public:
    // Object-kind bits of CKA_CLASS (the loaded-objects mask uses them too).
    static constexpr unsigned kKindCertificate = 1;
    static constexpr unsigned kKindPrivateKey = 2;
    static constexpr unsigned kKindPublicKey = 4;
    static constexpr unsigned kKindData = 16;
    static constexpr unsigned kKindOther = 4096;

    // One line for the attribute, with the value's text or dump; the private
    // parts of RSA keys, and CKA_VALUE when `secretValue` is set, show their
    // length only.
    static void LogAttribute(const CK_ATTRIBUTE& attribute, const char* prefix, int level, bool secretValue = false);
    // The title line and one line per attribute; the CKA_VALUE of a secret
    // or private key's template (by its last CKA_CLASS) shows its length
    // only.
    static void LogTemplate(const CK_ATTRIBUTE* attributes, CK_ULONG count, const char* title, int level);

    // The value as a number (0 when it is shorter than 4 bytes).
    static CK_ULONG GetULong(const CK_ATTRIBUTE& attribute);
    // True only when the first byte is 1.
    static bool GetBool(const CK_ATTRIBUTE& attribute);
    // The first CKA_CERTIFICATE_TYPE or CKA_KEY_TYPE value, -1 when none.
    static long GetCertificateType(const CK_ATTRIBUTE* attributes, CK_ULONG count);
    static long GetKeyType(const CK_ATTRIBUTE* attributes, CK_ULONG count);
    // The kind bits of the last CKA_CLASS, 0 without one.
    static unsigned GetObjectKinds(const CK_ATTRIBUTE* attributes, CK_ULONG count);
    // True when every listed type occurs.
    static bool ContainsAll(const CK_ATTRIBUTE* attributes, CK_ULONG count,
                            std::initializer_list<CK_ATTRIBUTE_TYPE> types);
};

} // namespace Pkcs11
} // namespace Tarnel
