/*
 * Signs a file as a CMS message without holding it in memory. Blocks read from the input go to a
 * streaming encoder, which hands its output to a callback that writes it to the descriptor of a
 * replacement file. One result code runs through all stages: once it is nonzero the later stages
 * are skipped, and the shared cleanup at the end discards the output instead of committing it.
 */
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CryptoApiCertKey.h"
#include "platform/CryptoApiMsg.h"
#include "platform/LastError.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/WriteAll.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

constexpr size_t kBlock = 32768;

// The stream output: every block to the output file.
qelwin::BOOL WriteBlock(const void* arg, qelwin::BYTE* data, qelwin::DWORD length, qelwin::BOOL) {
    // The argument is the address of the variable out in SignFileToPKCS7DER, which therefore has
    // to outlive the message. Returning 0 makes the encoder call fail.
    const int fd = *static_cast<const int*>(arg);
    return length == 0 || qelwin::WriteAll(fd, data, length) ? 1 : 0;
}

// One file cannot be both input and output; asked before the output would
// replace the input.
bool SameFile(const std::string& first, const std::string& second) {
    // Comparing device and inode also catches links and different spellings of one path. An output
    // that does not exist yet makes stat fail and counts as different.
    struct stat a {};
    struct stat b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

int UpdateFailureCode(uint32_t error) {
    switch (error) {
    case 0x80090010: case 0x8010002A: return 3102;
    case 0x8010006C: return 3101;
    case 0x8010006E: return 12;
    default: return 501;
    }
}

} // namespace

int TCryptoapi::SignFile(const TCertInfo& signer, const std::vector<TCertInfo>& certificates,
                         const std::string& hashOid, uint32_t options, const std::u16string& inputPath,
                         const std::u16string& outputPath) {
    PCCERT_CONTEXT signerContext = GetCertContext(signer);
    if (signerContext == nullptr)
        return 3000;
    std::vector<PCCERT_CONTEXT> contexts;
    for (const TCertInfo& record : certificates)
        if (PCCERT_CONTEXT context = GetCertContext(record))
            contexts.push_back(context);
    const int code = SignFileToPKCS7DER(signerContext, contexts, hashOid, options, inputPath, outputPath);
    for (PCCERT_CONTEXT context : contexts)
        CertFreeCertificateContext(context);
    CertFreeCertificateContext(signerContext);
    return code;
}

int TCryptoapi::SignFileToPKCS7DER(PCCERT_CONTEXT signer, const std::vector<PCCERT_CONTEXT>& certificates,
                                   const std::string& hashOid, uint32_t options, const std::u16string& inputPath,
                                   const std::u16string& outputPath) {
    if (signer == nullptr)
        return 3000;
    std::vector<qelwin::CRYPTOAPI_BLOB> blobs;
    // The blobs point into the contexts and copy nothing, so the caller may free the contexts only
    // after this method returns.
    for (PCCERT_CONTEXT certificate : certificates)
        blobs.push_back({certificate->cbCertEncoded, certificate->pbCertEncoded});
    HCRYPTPROV provider = 0;
    DWORD keySpec = 0;
    BOOL callerFree = 0;
    if (!qelwin::CryptAcquireCertificatePrivateKey(signer, 0, nullptr, &provider, &keySpec, &callerFree))
        return 501;
    std::vector<char> oid(hashOid.begin(), hashOid.end());
    oid.push_back('\0');
    // The attribute fields stay zero, so the caller passes no signed or unsigned attributes for
    // this signer.
    qelwin::CMSG_SIGNER_ENCODE_INFO signerInfo{};
    signerInfo.cbSize = sizeof(signerInfo);
    signerInfo.pCertInfo = signer->pCertInfo;
    signerInfo.hCryptProv = provider;
    signerInfo.dwKeySpec = keySpec;
    signerInfo.HashAlgorithm.pszObjId = oid.data();
    qelwin::CMSG_SIGNED_ENCODE_INFO encodeInfo{};
    encodeInfo.cbSize = sizeof(encodeInfo);
    encodeInfo.cSigners = 1;
    encodeInfo.rgSigners = &signerInfo;
    encodeInfo.cCertEncoded = static_cast<DWORD>(blobs.size());
    encodeInfo.rgCertEncoded = blobs.empty() ? nullptr : blobs.data();

    // 65001 is the UTF-8 code page.
    const std::string output = TUtil::WideToMultiByte(outputPath, 65001);
    const std::string input = TUtil::WideToMultiByte(inputPath, 65001);
    int code = 0;
    const bool sameFile = !input.empty() && !output.empty() && SameFile(input, output);
    // The signature goes to a new file that replaces the output only once
    // it is whole: a failed call leaves an earlier output as it was.
    qelwin::ReplacingFile outFile(output, qelwin::ReplaceOptions::OfOpenedFile());
    int out = -1;
    int in = -1;
    qelwin::HCRYPTMSG message = nullptr;
    // 7101 stands for trouble with the input, 7102 for trouble with the output.
    if (sameFile) {
        code = 7101;
    } else if (output.empty() || !outFile.Open()) {
        code = 7102;
    } else {
        // Set only once the output is open, so a value of 0 or more tells the cleanup that there
        // is a file to commit or discard.
        out = outFile.Descriptor();
        // The total length is not given in advance, so the encoder uses the indefinite-length
        // form.
        const qelwin::CMSG_STREAM_INFO stream{qelwin::CMSG_INDEFINITE_LENGTH, &WriteBlock, &out};
        message = qelwin::CryptMsgOpenToEncode(qelwin::kSignerEncoding, (options & 0x01) ? qelwin::CMSG_DETACHED_FLAG : 0,
                                               qelwin::CMSG_SIGNED, &encodeInfo, nullptr, &stream);
        if (message == nullptr)
            code = 503;
    }
    if (code == 0) {
        in = input.empty() ? -1 : qelwin::OpenRegularFile(input, O_RDONLY, nullptr);
        if (in < 0)
            code = 7101;
    }
    std::vector<uint8_t> block(kBlock);
    while (code == 0) {
        size_t got = 0;
        // A read may return fewer bytes than asked for, so the block is filled until it is full or
        // the input ends. Only then does a short block mean the end of the file.
        while (got < kBlock) {
            const ssize_t n = read(in, block.data() + got, kBlock - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                code = 7101;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (code != 0)
            break;
        // A file of 70000 bytes goes in as 32768, 32768 and a final 4464. One of 65536 bytes needs
        // a third, empty update to finish the message, and an empty file gets a single empty one.
        const bool final = got < kBlock;
        if (!qelwin::CryptMsgUpdate(message, block.data(), static_cast<DWORD>(got), final)) {
            const uint32_t error = qelwin::GetLastError();
            TUtil::LogLastError(1, "SignFileToPKCS7DER(): ");
            code = UpdateFailureCode(error);
            break;
        }
        if (final)
            break;
    }
    // Closed while the provider, the output descriptor and the blobs it was opened with still
    // exist.
    if (message != nullptr)
        qelwin::CryptMsgClose(message);
    if (in >= 0)
        close(in);
    if (out >= 0) {
        // A failed commit turns success into 7102, and the check below then discards the file too.
        if (code == 0 && !outFile.Commit())
            code = 7102;
        // What a failed signature wrote is no message.
        if (code != 0)
            outFile.Discard();
    }
    if (callerFree)
        CryptReleaseContext(provider, 0);
    return code;
}
