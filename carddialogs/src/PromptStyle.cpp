// The pure half of the toolkit prompts: message-box styles and chooser
// filters, apart from the toolkit.
#include "carddialogs/MessageBox.h"
#include "carddialogs/PromptStyle.h"
#include "platform/TextConv.h"

#include <vector>

namespace QelCardDialogs {

namespace {

constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdYes = 6;
constexpr int IdNo = 7;

// The description and pattern texts of a filter, in order.
std::vector<std::u16string> FilterTexts(const std::u16string& filter)
{
    std::vector<std::u16string> texts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t end = filter.find(u'\0', start);
        if (end == start)
            break; // the second zero ends the list
        if (end == std::u16string::npos)
            break; // a text not ended by its zero is not part of the list
        std::u16string text = filter.substr(start, end - start);
        for (char16_t& c : text)
            if (c == u'|')
                c = u' '; // the toolkit's own separator
        texts.push_back(std::move(text));
        start = end + 1;
    }
    if (texts.size() % 2 != 0)
        texts.pop_back();
    return texts;
}

} // namespace

namespace Detail {

std::string PromptText(const std::u16string& text)
{
    return qelwin::WideToUtf8Lossy(qelwin::Utf16ToWide(text).value_or(std::wstring()));
}

int PromptBoxStyle(uint32_t type)
{
    int style = Centre;
    switch (type & 0xF) {
    case 0: style |= Ok; break;
    case 1: style |= Ok | Cancel; break;
    case 3: style |= Yes | No | Cancel; break;
    case 4: style |= Yes | No; break;
    default: return 0;
    }
    switch (type & 0xF0) {
    case 0x10: style |= IconError; break;
    case 0x20: style |= IconQuestion; break;
    case 0x30: style |= IconWarning; break;
    case 0x40: style |= IconInformation; break;
    default: break;
    }
    return style;
}

int PromptBoxResult(int answer)
{
    switch (answer) {
    case Ok: return IdOk;
    case Cancel: return IdCancel;
    case Yes: return IdYes;
    case No: return IdNo;
    default: return 0;
    }
}

std::string ChooserWildcard(const std::u16string& filter)
{
    std::string wildcard;
    for (const std::u16string& text : FilterTexts(filter))
        wildcard += (wildcard.empty() ? "" : "|") + PromptText(text);
    return wildcard;
}

unsigned ChooserFilterCount(const std::u16string& filter)
{
    return static_cast<unsigned>(FilterTexts(filter).size() / 2);
}

} // namespace Detail

} // namespace QelCardDialogs
