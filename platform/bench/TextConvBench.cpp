// Times the text conversions on 4 MiB of Czech text (UTF-8 to wide, strict
// and lenient, wide back to UTF-8, UTF-8 to code page 1250) against
// `iconv(1)` converting the same file; on demand only.
#include "platform/TextConv.h"

#include <testsupport/BenchRun.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

using TestSupport::BestSeconds;
using TestSupport::Quoted;
using TestSupport::RunQuietly;

namespace {

const size_t kTextBytes = 4u * 1024u * 1024u;
const int kRounds = 3;

std::string CzechText()
{
    const std::string line = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 "
                             "\xC3\xBAp\xC4\x9Bl \xC4\x8F\xC3\xA1" "belsk\xC3\xA9 \xC3\xB3" "dy.\n";
    std::string text;
    while (text.size() + line.size() <= kTextBytes)
        text += line;
    return text;
}

void Report(const char* what, double ours, double peer)
{
    std::printf("%-28s ours %7.3f s   iconv(1) %7.3f s\n", what, ours, peer);
}

} // namespace

int main()
{
    try {
        TestSupport::BenchFolder folder("textconv-bench");
        const std::string text = CzechText();
        const std::string path = folder.File("text.txt");
        std::ofstream(path, std::ios::binary) << text;
        const std::wstring wide = qelwin::Utf8ToWide(text).value();
        const auto peer = [&](const char* to) {
            return BestSeconds(kRounds, [&] { RunQuietly("iconv -f UTF-8 -t " + std::string(to) + " " + Quoted(path)); });
        };
        const double toWide = peer("UTF-32LE");
        Report("UTF-8 to wide", BestSeconds(kRounds, [&] { qelwin::Utf8ToWide(text); }), toWide);
        Report("UTF-8 to wide, lenient", BestSeconds(kRounds, [&] { qelwin::Utf8ToWideLossy(text); }), toWide);
        Report("wide to UTF-8, lenient", BestSeconds(kRounds, [&] { qelwin::WideToUtf8Lossy(wide); }), toWide);
        Report("UTF-8 to code page 1250", BestSeconds(kRounds, [&] { qelwin::Utf8ToCodePage(text, 1250); }),
               peer("CP1250"));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "textconv-bench: %s\n", e.what());
        return 1;
    }
}
