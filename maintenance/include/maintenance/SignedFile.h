// A QELSIG1 signed file as the maintenance program reads it: the 7-byte
// magic, a 20-byte field it skips, the signer's thumbprint as 40 ASCII
// hexadecimal characters, the signature length (32-bit little-endian), an
// RSA PKCS#1 v1.5 signature over the SHA-256 of the payload (most
// significant byte first) and the payload up to the end of the file.
//
// The one accepted signer is the deployment's: its certificate thumbprint
// and its public key (Base64 of a CryptoAPI PUBLICKEYBLOB) are the REG_SZ
// values "ManifestSignerThumbprint" and "ManifestSignerKey" of the
// program's machine settings (maintenance/MachineSettings.h). There is no
// built-in signer: without them nothing verifies (NTE_BAD_KEY).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QelMaintenance {

class SignedFile {
public:
    SignedFile();
    SignedFile(const SignedFile&) = delete;
    SignedFile& operator=(const SignedFile&) = delete;

    // The largest file read: a manifest is a few KiB.
    static constexpr uint64_t kMaxFileSize = 4u << 20;

    // Reads and parses the whole file. 0, or a Windows error code: 87 for a
    // null path, 11 for a file that is not a whole QELSIG1 file (a regular
    // file is required), 8 when memory runs out or the file is larger than
    // kMaxFileSize (refused before anything of it is read), the system's
    // error when the file cannot be opened or read.
    uint32_t LoadFile(const wchar_t* path);
    // The same for an open file, read from its start.
    uint32_t LoadDescriptor(int fd);
    // Checks the thumbprint (byte for byte) and the signature of a loaded
    // file against the configured signer: 0, NTE_BAD_KEY for another or no
    // configured signer, NTE_BAD_SIGNATURE for a signature that does not
    // match, or the CryptoAPI error of the step that failed.
    uint32_t VerifySignature() const;
    // Zeroes the header and the lengths and frees the buffers.
    void Clear();

    const uint8_t* GetPayload() const { return m_payload.data(); }
    uint32_t GetPayloadLength() const { return m_payloadLength; }

private:
    uint32_t Parse(int fd, uint64_t fileSize);

    // The 67-byte header block: magic, signer field, thumbprint.
    struct Header {
        uint8_t magic[7];
        uint8_t signer[20];
        uint8_t thumbprint[40];
    } m_header;
    uint32_t m_signatureLength = 0;
    std::vector<uint8_t> m_signature;
    uint32_t m_payloadLength = 0;
    std::vector<uint8_t> m_payload;
};

} // namespace QelMaintenance
