// Helpers of the crypto library's tests: the test PKI made with the openssl
// command line, commands, files and temporary folders.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Certificate.h"

#include <functional>
#include <string>
#include <vector>

namespace Crypt2Test {

// Folder of the test PKI (make_test_pki.sh); made once per process when the
// test runner did not make it beforehand.
const std::string& PkiDir();
std::string PkiFile(const std::string& name);

// Runs a shell command line made by the test; returns its standard output.
std::string RunCommand(const std::string& command, int* status = nullptr);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
QelCrypt2Lib::ByteArray ToBytes(const std::string& data);
std::string ToString(const QelCrypt2Lib::ByteArray& data);

// Lower-case hex of bytes, and bytes of hex text.
std::string HexOf(const QelCrypt2Lib::ByteArray& data);
QelCrypt2Lib::ByteArray HexBytes(const std::string& hex);
// One DER element of a byte string: where its header, its content and
// its end are.
struct DerElement {
    size_t start = 0;
    size_t content = 0;
    size_t end = 0;
    unsigned char tag = 0;
};
// The whole string as the parent of its top elements.
DerElement DerWhole(const QelCrypt2Lib::ByteArray& der);
// The elements inside `parent` (definite lengths only).
std::vector<DerElement> DerChildren(const QelCrypt2Lib::ByteArray& der, const DerElement& parent);
// A DER element of a tag and content.
std::string Tlv(unsigned char tag, const std::string& content);

// The error number of the library exception (CryptException, or any other
// of the family) the call throws, 0 when it throws none.
int CodeOf(const std::function<void()>& call);

// A PEM certificate of the test PKI with its PEM private key attached.
QelCrypt2Lib::X509Certificate SignerCertificate(const std::string& certName, const std::string& keyName);

// A private temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// openssl cms -verify of a DER message against a CA file of the test PKI
// (with the detached content file when given); true when it verifies.
bool OpensslVerifies(const TempDir& dir, const QelCrypt2Lib::ByteArray& message, const std::string& ca,
                     const std::string& content);

} // namespace Crypt2Test
