#include "carddialogs/PinRequestText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <unistd.h>

#include <climits>

namespace QelCardDialogs {
namespace {

constexpr UChar32 kNoBreakSpace = 0xA0;

// Letters, digits and punctuation that draw as themselves: no mark drawn
// over its neighbours, nothing invisible (the Hangul fillers are letters).
// Of the symbols, only Latin-1's (n\u00b0, \u00a9) stay: no pictures, no
// frames.
bool Shown(UChar32 c)
{
    if (c < 0x100)
        return (c > 0x20 && c < 0x7F) || (c > 0xA0 && c != 0xAD);
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return false;
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_P_MASK)) != 0;
}

bool Space(UChar32 c)
{
    return c == 0x20 || u_charType(c) == U_SPACE_SEPARATOR;
}

// Composed where Unicode composes, so that a letter and its accent stay one
// letter; the text as it is when it cannot be.
icu::UnicodeString Composed(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString composed = nfc->normalize(text, status);
    return U_FAILURE(status) ? text : composed;
}

} // namespace

std::string ShownName(const std::string& name)
{
    // Bytes that are not UTF-8 become U+FFFD, which is a symbol: removed.
    const icu::UnicodeString text = Composed(icu::UnicodeString::fromUTF8(name));
    icu::UnicodeString shown;
    int32_t count = 0;
    bool spaceDue = false;
    bool cut = false;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (Space(c)) {
            spaceDue = count > 0;
            continue;
        }
        if (!Shown(c))
            continue;
        if (count + (spaceDue ? 1 : 0) >= static_cast<int32_t>(kShownNameLength)) {
            cut = true;
            break;
        }
        if (spaceDue) {
            shown.append(kNoBreakSpace);
            ++count;
            spaceDue = false;
        }
        shown.append(c);
        ++count;
    }
    if (cut)
        shown.append(icu::UnicodeString("..."));
    std::string utf8;
    shown.toUTF8String(utf8);
    return utf8;
}

std::string AskingProgram()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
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

} // namespace QelCardDialogs
