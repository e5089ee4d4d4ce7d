/*
 * Builds the PIN window's text from strings that come from outside. PinRequestText puts the key
 * name through ShownName itself but takes the request and the program as given; AskingProgram has
 * already filtered the program name the same way.
 */
#include "PinRequestText.h"

#include "platform/TextConv.h"

#include <unistd.h>

#include <climits>

namespace QelCardPinDialog {
namespace {

// Characters that break, reorder or hide the text around them.
bool Hidden(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c == 0xFFF9 ||
           c == 0xFFFA || c == 0xFFFB;
}

// Marks drawn on the character before them; stacked, they reach over the
// lines around.
bool CombiningMark(wchar_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool Space(wchar_t c)
{
    return c == L' ' || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x205F || c == 0x3000;
}

} // namespace

std::string ShownName(const std::string& name)
{
    std::wstring shown;
    bool cut = false;
    for (wchar_t c : qelwin::Utf8ToWideLossy(name)) {
        // The mark test looks at the last character kept, so a hidden character between two marks
        // does not let the second one through.
        if (Hidden(c) || (CombiningMark(c) && !shown.empty() && CombiningMark(shown.back())))
            continue;
        // Reached only when one more showable character arrives: 64 characters stay whole, 65
        // become the first 64 and "...".
        if (shown.size() == kShownNameLength) {
            cut = true;
            break;
        }
        shown += Space(c) ? wchar_t(0xA0) : c;
    }
    if (cut)
        shown += L"...";
    return qelwin::WideToUtf8Lossy(shown);
}

std::string AskingProgram()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminating zero, so its length bounds the string. Without a slash, npos
    // + 1 is 0 and the whole path is kept.
    const std::string file(path, static_cast<size_t>(length));
    return ShownName(file.substr(file.rfind('/') + 1));
}

std::string PinRequestText(const std::string& request, const std::string& keyName, const std::string& program)
{
    std::string text = request + "\n";
    const std::string shown = ShownName(keyName);
    if (!shown.empty())
        text += "\nKey:\xC2\xA0" + shown;
    text += "\nProgram:\xC2\xA0" + (program.empty() ? std::string("?") : program);
    return text;
}

} // namespace QelCardPinDialog
