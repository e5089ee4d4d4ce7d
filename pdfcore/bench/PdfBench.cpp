// Times the engine against qpdf and cp on the same files, made in a
// temporary folder that goes with the run: the page count of a
// 10,000-page PDF (made by qpdf) beside `qpdf --show-npages`, and an
// incremental save of a 50 MB PDF beside `cp --reflink=never`.
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFName.h"

#include <testsupport/BenchPdf.h>
#include <testsupport/BenchRun.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace QelPDFCoreLib;

using TestSupport::BestSeconds;
using TestSupport::Quoted;
using TestSupport::RunQuietly;

namespace {

const int kRounds = 3;
const size_t kLargeBytes = 50u * 1024u * 1024u;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this check after the write reports it
    // as well.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Widens byte by byte without decoding, which is right for ASCII paths only.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

int main()
{
    try {
        PDFCoreInitialize();
        TestSupport::BenchFolder folder("pdf-bench");

        // 10,000 pages: one page taken 100 times, that file taken 100 times.
        const std::string one = folder.File("one.pdf");
        WriteFile(one, TestSupport::OnePagePdf(200));
        std::string hundred;
        // Builds the page range "1,1,...,1" with 100 entries, which makes qpdf take the single
        // page 100 times.
        for (int i = 0; i < 100; ++i)
            hundred += i == 0 ? "1" : ",1";
        RunQuietly("qpdf --empty --pages " + Quoted(one) + " " + hundred + " -- " + Quoted(folder.File("hundred.pdf")));
        std::string sources;
        // No page range follows a file name, so qpdf takes all 100 pages of each of the 100
        // inputs.
        for (int i = 0; i < 100; ++i)
            sources += " " + Quoted(folder.File("hundred.pdf"));
        const std::string many = folder.File("many.pdf");
        RunQuietly("qpdf --empty --pages" + sources + " -- " + Quoted(many));

        int32_t pages = 0;
        const double oursCount = BestSeconds(kRounds, [&] {
            // The file object is made inside the timed body, so each round opens the PDF afresh
            // instead of reusing what an earlier round loaded.
            PDFFile file;
            file.OpenFile(Wide(many));
            pages = file.GetDoc()->GetPageCount();
        });
        // This time includes starting the qpdf process, while the engine runs inside this one.
        const double qpdfCount = BestSeconds(kRounds, [&] { RunQuietly("qpdf --show-npages " + Quoted(many)); });
        // A ratio below 1 means the engine was faster: 0.050 s against 0.100 s prints 0.50. The
        // goal is only printed and does not affect the exit code.
        std::printf("page count of a %d-page PDF: ours %.3f s, qpdf --show-npages %.3f s, ratio %.2f (goal <= 1)\n",
                    pages, oursCount, qpdfCount, oursCount / qpdfCount);

        const std::string large = folder.File("large.pdf");
        WriteFile(large, TestSupport::OnePagePdf(kLargeBytes));
        const double oursSave = BestSeconds(kRounds, [&] {
            PDFFile file;
            file.OpenFile(Wide(large));
            // Changes one catalog entry so that the save has something to add. The result goes to
            // saved.pdf, so large.pdf stays the same input for the next round.
            file.GetDoc()->GetRoot(-1)->SetDictEntry(L"PageMode", new PDFName(L"UseNone"), true);
            const PDFBytes saved = file.WriteBuffer();
            std::ofstream out(folder.File("saved.pdf"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
            if (!out)
                throw std::runtime_error("cannot write the saved file");
        });
        // Without --reflink=never, cp could share the blocks on a copy-on-write file system and
        // finish without copying the data.
        const double cpSave = BestSeconds(kRounds, [&] { RunQuietly("cp --reflink=never " + Quoted(large) + " " + Quoted(folder.File("copy.pdf"))); });
        std::printf("incremental save of a 50 MB PDF: ours %.3f s, cp --reflink=never %.3f s, ratio %.2f (goal <= 1.3)\n",
                    oursSave, cpSave, oursSave / cpSave);
        PDFCoreFinalize();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdf-bench: %s\n", e.what());
    } catch (...) {
        // Catches what does not derive from std::exception; both handlers go on to the exit code
        // 1.
        std::fprintf(stderr, "pdf-bench: engine failure\n");
    }
    return 1;
}
