// The text of a rich-text (RTF) document for the formatted preview: its
// paragraphs, line breaks, tabs and characters (\'hh in the document's code
// page, \uN); font, colour, style, information, picture and other
// destination groups are skipped. Nothing the document names is loaded.
#pragma once

#include <cstddef>
#include <string>

class TRtfText {
public:
    virtual ~TRtfText() = default;

    // False, with `text` empty, for a document that is not RTF, is larger
    // than kMaxSize or nests groups deeper than kMaxDepth.
    static bool ToText(const std::string& rtf, std::u16string& text);

    static constexpr size_t kMaxSize = 4 * 1024 * 1024;
    static constexpr int kMaxDepth = 100;
};
