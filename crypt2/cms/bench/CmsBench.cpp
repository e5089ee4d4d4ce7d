// Times detached SHA-256 signing of a 100 MB file against `openssl cms -sign
// -binary` with the same file and RSA-2048 key, and the verification of a
// detached CAdES-BES of it against `openssl cms -verify -noverify`, all made
// in a temporary folder that goes with the run. The file is hashed streamed
// (64 KiB blocks) and the digest signed or verified; the content is never
// held in memory.
#include "cms/ContentDigest.h"
#include "cms/SignedCades.h"
#include "cms/SignedCms.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptKey.h"
#include "crypt2/SignerCms.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Certificate.h"

#include <common/QelParam.h>

#include <openssl/pem.h>

#include <testsupport/BenchRun.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace QelCrypt2Lib;

using TestSupport::BestSeconds;
using TestSupport::Quoted;
using TestSupport::RunQuietly;

namespace {

// A whole multiple of WriteContent's 64 KiB block: 104857600 / 65536 = 1600 blocks. Another size
// would be rounded up to full blocks in the file, while the report would still print this
// constant.
const size_t kFileBytes = 100u * 1024u * 1024u;
// Shared by all four timings, so both sides of each ratio get the same number of tries.
const int kRounds = 3;

// The seed is fixed, so every run hashes the same bytes.
void WriteContent(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(64 * 1024);
    unsigned state = 12345;
    for (size_t written = 0; written < kFileBytes; written += block.size()) {
        for (char& c : block) {
            // Unsigned arithmetic wraps without undefined behaviour. The top byte is used because
            // the low bits of such a generator repeat after very short periods.
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Stream errors stick, so one check after the loop catches a failed open as well as a failed
    // write in any earlier block.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

X509Certificate LoadSigner(const std::string& certPath, const std::string& keyPath)
{
    std::ifstream in(certPath);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    X509Certificate cert(pem.c_str());
    BIO* bio = BIO_new_file(keyPath.c_str(), "r");
    // A failed open leaves both pointers null, and BIO_free accepts null, so the single test below
    // covers a missing file and an unreadable key.
    EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!pkey)
        throw std::runtime_error("cannot read " + keyPath);
    // The returned certificate outlives both pkey and this CryptKey, so FromEvpPkey and
    // SetPrivateKey must each keep their own hold on the key.
    std::unique_ptr<CryptKey> key(CryptKey::FromEvpPkey(pkey));
    EVP_PKEY_free(pkey);
    cert.SetPrivateKey(key.get());
    return cert;
}

void SignOurs(const SignerCms& signer, const std::string& content, const std::string& out)
{
    // The parameter takes a pointer to mutable characters, hence the copy, which must live until
    // DigestContent has returned.
    std::string path = content;
    QEL_Param param{&path[0], 0, QEL_PARAM_FILENAME};
    // SignDigest sees only the digest, so the 3 here has to match the signer's SetHashAlgorithm(3)
    // in main.
    const ByteArray digest = DigestContent(param, 3);
    SignedCms cms;
    cms.SignDigest(signer, 1, digest);
    const ByteArray der = cms.Encode();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(der.data()),
                                              static_cast<std::streamsize>(der.size()));
}

// A file that cannot be opened gives an empty array here; the error is left to the decoder.
ByteArray ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteArray((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Our verification of a detached signature: the content digested streamed,
// then the signer's signature, content type and signing certificate; no
// certificate path, as `openssl cms -verify -noverify`.
void VerifyOurs(const std::string& message, const std::string& content)
{
    std::string path = content;
    QEL_Param param{&path[0], 0, QEL_PARAM_FILENAME};
    const ByteArray digest = DigestContent(param, 3);
    // Built anew each round, so reading and decoding the message count towards the measured time.
    SignedCades cades;
    cades.Decode(ReadAll(message));
    VerifierCades verifier;
    verifier.SetVerifyOption(0);
    // Type 1 stops short of signature time stamps, which only Types above 2, or 0 by the signer's
    // level, verify. Nothing is returned, so a failure shows only as an exception, which ends the
    // benchmark.
    cades.VerifyDigest(verifier, digest, 1);
}

} // namespace

int main()
{
    try {
        TestSupport::BenchFolder folder("cms-bench");
        const std::string content = folder.File("content.bin");
        const std::string cert = folder.File("cert.pem");
        const std::string key = folder.File("key.pem");
        WriteContent(content);
        // The certificate is self-signed, so it can later serve as its own -CAfile. With -nodes
        // the key is unencrypted, and LoadSigner needs no passphrase.
        RunQuietly("openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 1 -subj /CN=cms-bench -keyout " + Quoted(key) +
            " -out " + Quoted(cert));

        // Loaded once outside the timed calls, whereas each openssl round also pays for process
        // start and key loading.
        SignerCms signer(LoadSigner(cert, key));
        signer.SetHashAlgorithm(3);
        signer.SetCertificateOption(1);
        signer.SetAttributeProperties(SignerCms::cptAttributeSigningTime);

        const std::string ours = folder.File("ours.der");
        const double oursSeconds = BestSeconds(kRounds, [&] { SignOurs(signer, content, ours); });
        const double opensslSeconds = BestSeconds(kRounds, [&] {
            RunQuietly("openssl cms -sign -binary -md sha256 -outform DER -in " + Quoted(content) + " -signer " +
                Quoted(cert) + " -inkey " + Quoted(key) + " -out " + Quoted(folder.File("openssl.der")));
        });
        // Our signature must be a good one.
        RunQuietly("openssl cms -verify -binary -inform DER -purpose any -in " + Quoted(ours) + " -content " +
            Quoted(content) + " -CAfile " + Quoted(cert) + " -out /dev/null");

        // A detached CAdES-BES of the same file to verify.
        SignerCades cadesSigner(LoadSigner(cert, key));
        cadesSigner.SetHashAlgorithm(3);
        cadesSigner.SetCertificateOption(1);
        cadesSigner.SetAttributeProperties(SignerCms::cptAttributeSigningTime);
        {
            std::string path = content;
            QEL_Param param{&path[0], 0, QEL_PARAM_FILENAME};
            SignedCades cades;
            // Made once and untimed, since only its verification is measured.
            cades.SignDigest(cadesSigner, 1, DigestContent(param, 3));
            const ByteArray der = cades.Encode();
            std::ofstream(folder.File("cades.der"), std::ios::binary)
                .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
        }
        const double verifyOurs = BestSeconds(kRounds, [&] { VerifyOurs(folder.File("cades.der"), content); });
        const double verifyOpenssl = BestSeconds(kRounds, [&] {
            RunQuietly("openssl cms -verify -binary -noverify -inform DER -in " + Quoted(folder.File("cades.der")) +
                " -content " + Quoted(content) + " -out /dev/null");
        });

        std::printf("cms-bench: detached SHA-256 signing of %zu MB with RSA-2048 (best of %d)\n",
                    kFileBytes / (1024 * 1024), kRounds);
        // A ratio below 1 means ours is faster: 0.30 s against 0.25 s gives 1.20x, just at the
        // goal. The goal is only printed; missing it does not change the exit status.
        std::printf("sign: tarnel %.3f s, openssl %.3f s, ratio %.2fx (goal <= 1.2x)\n", oursSeconds,
                    opensslSeconds, oursSeconds / opensslSeconds);
        std::printf("verify: tarnel %.3f s, openssl %.3f s, ratio %.2fx (goal <= 1.2x)\n", verifyOurs,
                    verifyOpenssl, verifyOurs / verifyOpenssl);
        return 0;
    } catch (const CryptException& e) {
        // Only the number is printed, for example 104 when DigestContent cannot open the content.
        std::fprintf(stderr, "cms-bench: crypto error %d\n", e.GetCode());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cms-bench: %s\n", e.what());
    }
    // Reached from either handler, after unwinding has already destroyed the folder object.
    return 1;
}
