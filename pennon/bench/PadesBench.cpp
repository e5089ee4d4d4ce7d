// Times a PAdES-BES signature of a 50 MB PDF (made at bench time) with a
// software key from a PKCS#12 file, from the file on disk to the signed
// file on disk, beside `cp` plus `sha256sum` of the same file: one read and
// one hash pass are the limit.
#include <pades/SignedPades.h>
#include <pades/SignerPadesBES.h>

#include <crypt2/SignerCms.h>
#include <crypt2/X509Store.h>
#include <library/CryptLibrary.h>
#include <pdfcore/PDFCoreLibrary.h>
#include <pdfcore/PDFSigAppInvisible.h>
#include <pdfcore/PDFSignerSig.h>

#include <testsupport/BenchPdf.h>
#include <testsupport/BenchRun.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using TestSupport::BestSeconds;
using TestSupport::Quoted;
using TestSupport::RunQuietly;

namespace {

// The benchmark prepares its key, certificate, PKCS#12 file and PDF in a bench folder, then times
// two jobs over the same number of rounds: loading, signing and saving the PDF, and the shell
// commands it is compared with. The certificate store, the signer settings and the input are made
// once, outside the timing, and shared by the rounds. The ratio is only printed: a run over the
// goal still returns 0, while an exception leads to 1.
const int kRounds = 3;
// This is 52,428,800 bytes. The printed result says 50 MB as fixed text, so the two have to change
// together.
const size_t kLargeBytes = 50u * 1024u * 1024u;

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    // Unlike WriteFile, this does not throw when the file cannot be opened; the result is then
    // empty.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main()
{
    try {
        QelPDFCoreLib::PDFCoreInitialize();
        if (!QelCrypt2Lib::InitializeLibrary(1))
            throw std::runtime_error("the crypto library did not start");
        TestSupport::BenchFolder folder("pades-bench");
        const std::string key = folder.File("key.pem");
        const std::string certificatePath = folder.File("cert.pem");
        const std::string p12 = folder.File("signer.p12");
        RunQuietly("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Bench -days 2 -keyout " + Quoted(key)
                   + " -out " + Quoted(certificatePath));
        // This needs the key and certificate files of the command above, and its password must
        // match the one given to the store below.
        RunQuietly("openssl pkcs12 -export -inkey " + Quoted(key) + " -in " + Quoted(certificatePath)
                   + " -passout pass:bench -out " + Quoted(p12));
        const std::vector<unsigned char> p12Bytes = ReadFile(p12);
        QelCrypt2Lib::X509MemoryStore store(p12Bytes.data(), static_cast<int>(p12Bytes.size()), L"bench");
        const std::vector<unsigned char> pem = ReadFile(certificatePath);
        // The bytes go through a std::string because the constructor gets a bare pointer, and a
        // vector has no terminating NUL.
        QelCrypt2Lib::X509Certificate certificate(std::string(pem.begin(), pem.end()).c_str());
        if (!store.FindCertificate(certificate, true))
            throw std::runtime_error("the key was not found");
        QelCrypt2Lib::SignerCades settings(certificate);
        settings.SetCertificateOption(1);
        settings.SetHashAlgorithm(3);

        const std::string large = folder.File("large.pdf");
        const std::string pdf = TestSupport::OnePagePdf(kLargeBytes);
        WriteFile(large, std::vector<unsigned char>(pdf.begin(), pdf.end()));
        // Each char is widened by itself, which gives the right path only while the folder name is
        // ASCII.
        const std::wstring largeWide(large.begin(), large.end());

        const double ours = BestSeconds(kRounds, [&] {
            // The document and both signers are new in each round, so no round reuses a loaded
            // file. The signer holds plain pointers to the settings and to pdfSigner, which must
            // both live until Sign returns.
            QelPades2Lib::SignedPades document;
            document.repairXRef = true;
            document.Load(largeWide);
            QelPDFCoreLib::PDFSignerSig pdfSigner(QelPDFCoreLib::cptPadesBes);
            pdfSigner.SetAppearance(QelPDFCoreLib::PDFSigAppInvisible());
            QelPades2Lib::SignerPadesBES signer;
            signer.signerCades = &settings;
            signer.pdfSigner = &pdfSigner;
            document.Sign(signer);
            WriteFile(folder.File("signed.pdf"), document.Save());
        });
        // Without --reflink=never, cp could share blocks on a copy-on-write file system and skip
        // the copying that is to be measured.
        const double peer = BestSeconds(kRounds, [&] {
            RunQuietly("cp --reflink=never " + Quoted(large) + " " + Quoted(folder.File("copy.pdf")) + " && sha256sum "
                       + Quoted(folder.File("copy.pdf")));
        });
        std::printf("PAdES-BES signing of a 50 MB PDF: ours %.3f s, cp + sha256sum %.3f s, ratio %.2f (goal <= 1.3)\n",
                    ours, peer, ours / peer);
        QelCrypt2Lib::FinalizeLibrary();
        QelPDFCoreLib::PDFCoreFinalize();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pades-bench: %s\n", e.what());
    } catch (...) {
        // This takes whatever does not derive from std::exception; both handlers go on to return
        // 1.
        std::fprintf(stderr, "pades-bench: signing failed\n");
    }
    return 1;
}
