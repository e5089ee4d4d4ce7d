/*
 * Supplies the tests with a PKI folder, shell commands, file access and small hex and DER tools.
 * PkiDir settles the folder on first use, either one prepared beforehand or one generated by a
 * script through RunCommand into a temporary folder, and PkiFile builds paths from it. File and
 * command failures are mostly reported as std::runtime_error, while CodeOf turns library
 * exceptions into numbers a test can compare. The DER functions work on offsets into the caller's
 * bytes, starting from DerWhole and descending with DerChildren.
 */
#include "TestSupport.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptKey.h"

#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>

namespace Crypt2Test {

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string MakePki()
{
    const char* prepared = std::getenv("QEL_CRYPT2_PKI");
    // The folder counts only with its "done" marker; a variable naming an unfinished folder falls
    // through to generating a new one.
    if (prepared && Exists(std::string(prepared) + "/done"))
        return prepared;
    // Static, so the generated folder lasts until the process exits and not just until this
    // function returns.
    static TempDir dir;
    int status = 0;
    RunCommand("sh '" QEL_TEST_DIR "/make_test_pki.sh' '" + dir.Path() + "'", &status);
    if (status != 0 || !Exists(dir.Path() + "/done"))
        throw std::runtime_error("the test PKI could not be made");
    return dir.Path();
}

} // namespace

const std::string& PkiDir()
{
    // Initialised once, even with several threads calling. If MakePki throws, the next call tries
    // again.
    static const std::string dir = MakePki();
    return dir;
}

std::string PkiFile(const std::string& name)
{
    return PkiDir() + "/" + name;
}

std::string RunCommand(const std::string& command, int* status)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed: " + command);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int rc = pclose(pipe);
    // A command that exits with 3 gives 3; one ended by a signal has no exit code and gives -1.
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream data;
    // An empty file gives an empty string; only a file that cannot be opened throws.
    data << in.rdbuf();
    return data.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

QelCrypt2Lib::ByteArray ToBytes(const std::string& data)
{
    return QelCrypt2Lib::ByteArray(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

std::string ToString(const QelCrypt2Lib::ByteArray& data)
{
    return std::string(data.begin(), data.end());
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/crypt2-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the final
    // path is known only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    RunCommand("rm -rf '" + m_path + "'");
}

// Exceptions outside the QelException family are not caught and reach the caller.
int CodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const qelstd::QelException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

QelCrypt2Lib::X509Certificate SignerCertificate(const std::string& certName, const std::string& keyName)
{
    QelCrypt2Lib::X509Certificate cert(ReadFile(PkiFile(certName)).c_str());
    BIO* bio = BIO_new_file(PkiFile(keyName).c_str(), "r");
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    std::unique_ptr<QelCrypt2Lib::CryptKey> key(QelCrypt2Lib::CryptKey::FromEvpPkey(pkey));
    EVP_PKEY_free(pkey);
    cert.SetPrivateKey(key.get());
    return cert;
}

std::string HexOf(const QelCrypt2Lib::ByteArray& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : data) {
        // The high half comes first: 0xAF gives index 10, then 15, so "af".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

QelCrypt2Lib::ByteArray HexBytes(const std::string& hex)
{
    QelCrypt2Lib::ByteArray out;
    // Takes whole pairs only: "0aff1" gives 0A and FF, and the odd last digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// openssl cms -verify of a DER message; true when it verifies.
bool OpensslVerifies(const TempDir& dir, const QelCrypt2Lib::ByteArray& message, const std::string& ca,
                     const std::string& content)
{
    // The file names are fixed, so each call with the same folder overwrites the previous message
    // and output.
    WriteFile(dir.File("msg.der"), ToString(message));
    std::string command = "openssl cms -verify -binary -inform DER -purpose any -in " + dir.File("msg.der") +
                          " -CAfile " + PkiFile(ca) + " -out " + dir.File("out.bin");
    // The content argument is the path of a file, not the content itself; empty means the message
    // carries its own.
    if (!content.empty())
        command += " -content " + content;
    int status = -1;
    RunCommand(command + " 2>&1", &status);
    return status == 0;
}

DerElement DerWhole(const QelCrypt2Lib::ByteArray& der)
{
    DerElement whole;
    whole.end = der.size();
    return whole;
}

std::vector<DerElement> DerChildren(const QelCrypt2Lib::ByteArray& der, const DerElement& parent)
{
    std::vector<DerElement> out;
    for (size_t at = parent.content; at < parent.end;) {
        DerElement e;
        e.start = at;
        e.tag = der.at(at);
        size_t length = der.at(at + 1);
        size_t header = 2;
        // With the high bit set, the low seven bits count the length bytes that follow: 30 82 01
        // 0A has two, giving length 266 and a header of 4, so an element at 0 has its content at 4
        // and ends at 270.
        if (length & 0x80) {
            const size_t octets = length & 0x7F;
            length = 0;
            for (size_t i = 0; i < octets; ++i)
                length = (length << 8) | der.at(at + 2 + i);
            header += octets;
        }
        e.content = at + header;
        e.end = e.content + length;
        out.push_back(e);
        at = e.end;
    }
    return out;
}

std::string Tlv(unsigned char tag, const std::string& content)
{
    std::string length;
    if (content.size() < 0x80) {
        length = std::string(1, static_cast<char>(content.size()));
    } else {
        // Builds the length from the lowest byte up, without leading zeros as DER requires: 300
        // gives 01 2C, and the count byte then makes it 82 01 2C. A size of 5 takes the short
        // form, the single byte 05.
        for (size_t l = content.size(); l > 0; l >>= 8)
            length.insert(length.begin(), static_cast<char>(l & 0xFF));
        length.insert(length.begin(), static_cast<char>(0x80 | length.size()));
    }
    return std::string(1, static_cast<char>(tag)) + length + content;
}

} // namespace Crypt2Test
