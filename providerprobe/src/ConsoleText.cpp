#include "ConsoleText.h"

#include <clocale>
#include <cstdio>
#include <langinfo.h>

#include "platform/TextConv.h"

namespace qelprobe {

void UseConsoleLocale() { std::setlocale(LC_ALL, ""); }

void PrintConsole(const std::string& utf8) {
    const char* charset = nl_langinfo(CODESET);
    std::optional<std::string> text;
    if (charset != nullptr && *charset != '\0')
        text = qelwin::ConvertEncoding(utf8, "UTF-8", std::string(charset) + "//TRANSLIT");
    const std::string& out = text ? *text : utf8;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace qelprobe
