/*
 * Cuts a description, up to its first NUL, into words with a trailing space and separate
 * line-break pieces.
 */
#include "pdfcore/DescriptionPieces.h"

namespace QelPDFCoreLib {

// "a b", CR LF, "c" becomes "a ", "b ", one line break and "c ". A lone CR or LF also gives one
// break, and runs of spaces give no empty piece.
std::vector<std::wstring> SplitDescription(const std::wstring& description)
{
    static const wchar_t kLineBreak[] = L"\n ";
    const std::wstring text = description.substr(0, description.find(L'\0'));
    std::vector<std::wstring> pieces;
    std::wstring word;
    auto endWord = [&] {
        if (!word.empty())
            pieces.push_back(word + L" ");
        word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L' ') {
            endWord();
        } else if (c == L'\n' || c == L'\r') {
            endWord();
            pieces.emplace_back(kLineBreak);
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            word += c;
        }
    }
    endWord();
    return pieces;
}

} // namespace QelPDFCoreLib
