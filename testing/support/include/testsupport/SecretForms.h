// The forms a secret may take in memory, for the freed-memory watches of
// the tests (link qel_test_softhsm, whose Run starts openssl): the secret
// numbers of a private key file and PIN texts.
#pragma once

#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

using Forms = std::vector<std::vector<uint8_t>>;

// A key file's bytes, read without buffers of the stream library: every
// block this program gives back while it watches is searched, and a block
// reused from an earlier copy of the key would still hold its bytes.
inline std::string ReadText(const std::string& path)
{
    std::string text;
    const int file = open(path.c_str(), O_RDONLY);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0) {
        if (file >= 0)
            close(file);
        return text;
    }
    text.resize(static_cast<size_t>(status.st_size));
    const ssize_t read = ::read(file, &text[0], text.size());
    close(file);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}

// The bytes of a number that `openssl pkey -text` prints after "<name>:".
inline std::vector<uint8_t> PrintedNumber(const std::string& printed, const std::string& name)
{
    std::vector<uint8_t> bytes;
    size_t at = printed.find("\n" + name + ":\n");
    if (at == std::string::npos)
        return bytes;
    for (at = printed.find('\n', at + 1) + 1; at < printed.size() && printed[at] == ' ';) {
        const size_t end = printed.find('\n', at);
        for (size_t i = at; i + 1 < end; ++i)
            if (std::isxdigit(static_cast<unsigned char>(printed[i])) &&
                std::isxdigit(static_cast<unsigned char>(printed[i + 1]))) {
                bytes.push_back(static_cast<uint8_t>(std::stoi(printed.substr(i, 2), nullptr, 16)));
                ++i;
            }
        at = end + 1;
    }
    if (!bytes.empty() && bytes[0] == 0)
        bytes.erase(bytes.begin());
    return bytes;
}

// Slices of each secret number as it may lie in memory: its big-endian
// bytes (DER, PKCS#11 attributes), its little-endian bytes (OpenSSL's own
// numbers, key blobs), and a slice of the PEM's Base64 text. Read through
// the openssl program: this process keeps no copy of the key of its own.
inline Forms SecretForms(const TempDir& dir, const std::string& file)
{
    Forms forms;
    const std::string printed =
        SoftHsm::Run("openssl pkey -in '" + dir / file + "' -text -noout 2>&1");
    const bool rsa = printed.find("privateExponent:") != std::string::npos;
    std::vector<std::string> names = {"priv"};
    if (rsa)
        names = {"privateExponent", "prime1", "prime2"};
    for (const std::string& name : names) {
        const std::vector<uint8_t> big = PrintedNumber(printed, name);
        if (big.size() < 28)
            return Forms();
        std::vector<uint8_t> little(big.rbegin(), big.rend());
        // Short enough for any alignment, long enough to be the number's.
        forms.emplace_back(big.begin() + 4, big.begin() + 24);
        forms.emplace_back(little.begin() + 4, little.begin() + 24);
    }
    std::string pem = ReadText(dir / file);
    const size_t body = pem.find('\n', pem.find("-----BEGIN")) + 1;
    forms.emplace_back(pem.begin() + body + 40, pem.begin() + body + 64);
    // Wiped before it goes: a block given back with the key in it now
    // would be found later, when whoever reuses it gives it back.
    OPENSSL_cleanse(&pem[0], pem.size());
    return forms;
}

// A PIN's ASCII bytes, its UTF-16 and its UTF-32 characters.
inline Forms PinForms(const std::string& pin)
{
    std::vector<uint8_t> utf16;
    std::vector<uint8_t> utf32;
    for (const char c : pin) {
        utf16.insert(utf16.end(), {static_cast<uint8_t>(c), 0});
        utf32.insert(utf32.end(), {static_cast<uint8_t>(c), 0, 0, 0});
    }
    return {std::vector<uint8_t>(pin.begin(), pin.end()), utf16, utf32};
}

} // namespace TestSupport
