/*
 * Turns RTF markup into plain UTF-16 text. ToText checks the size and the opening mark, then a
 * one-shot Reader walks the bytes once: ordinary characters gather in bytes_, Flush decodes them
 * through the current code page into out_, and control words append their characters directly.
 * Braces push and pop a GroupState, so what a group skips or sets ends with it. Bytes must be
 * flushed before a direct append or a change of code page, or text would come out in the wrong
 * order or wrongly decoded.
 */
#include "signer/TRtfText.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "signer/TUtil.h"

namespace {

constexpr uint32_t kDefaultCodePage = 1252;
// Letters past the 32nd are read but dropped, so an overlong word cannot grow the string and
// matches none of the shorter names tested.
constexpr size_t kMaxWordLength = 32;

// Groups whose content is no text of the document.
bool IsSkippedDestination(const std::string& word) {
    static const char* const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info",   "pict",  "object",
                                           "header",  "footer",   "headerl",    "headerr", "footerl", "footerr",
                                           "footnote", "listtable", "listoverridetable", "rsidtbl", "generator",
                                           "xmlnstbl", "themedata", "colorschememapping", "datastore", "latentstyles"};
    for (const char* skipped : kSkipped)
        if (word == skipped)
            return true;
    return false;
}

struct GroupState {
    bool skip = false;
    int unicodeSkip = 1; // \ucN: characters that stand in for each \uN
};

class Reader {
public:
    explicit Reader(const std::string& rtf) : rtf_(rtf) {}

    bool Run(std::u16string& text) {
        std::vector<GroupState> groups;
        // Reading starts inside the document's own group, because ToText cuts off its brace; that
        // group is therefore not on the stack.
        GroupState state;
        int pendingSkip = 0; // characters after \uN still to pass over
        while (at_ < rtf_.size()) {
            const char c = rtf_[at_++];
            if (c == '{') {
                Flush();
                if (groups.size() >= static_cast<size_t>(TRtfText::kMaxDepth))
                    return false;
                // The child starts with a copy, so skipping passes down to nested groups while
                // changes made inside are undone at the closing brace.
                groups.push_back(state);
                pendingSkip = 0;
            } else if (c == '}') {
                Flush();
                if (groups.empty())
                    break; // the document's own group has ended
                state = groups.back();
                groups.pop_back();
                pendingSkip = 0;
            } else if (c == '\\') {
                ControlWord(state, pendingSkip, groups.size());
            } else if (c == '\r' || c == '\n') {
                continue;
            } else if (pendingSkip > 0) {
                --pendingSkip;
            } else if (!state.skip) {
                bytes_.push_back(c);
            }
        }
        Flush();
        text.swap(out_);
        return true;
    }

private:
    void ControlWord(GroupState& state, int& pendingSkip, size_t depth) {
        if (at_ >= rtf_.size())
            return;
        const char c = rtf_[at_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++at_;
            if (c == '\'') {
                const int value = Hex(2);
                // For \'e1 Hex gives 14 * 16 + 1 = 225. The raw byte joins its neighbours in
                // bytes_, so a multi-byte character written as two escapes is decoded whole.
                if (value >= 0 && pendingSkip > 0)
                    --pendingSkip;
                else if (value >= 0 && !state.skip)
                    bytes_.push_back(static_cast<char>(value));
            } else if (c == '*') {
                state.skip = true; // an optional destination this reader does not know
            } else if (pendingSkip > 0) {
                --pendingSkip;
            } else if (state.skip) {
                // nothing
            } else if (c == '\\' || c == '{' || c == '}') {
                bytes_.push_back(c);
            } else if (c == '~') {
                Char(u'\u00A0');
            } else if (c == '_') {
                Char(u'\u2011');
            } else if (c == '\r' || c == '\n') {
                Char(u'\n');
            }
            return;
        }
        std::string word;
        while (at_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[at_])) && word.size() < kMaxWordLength)
            word += rtf_[at_++];
        while (at_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[at_])))
            ++at_;
        bool hasNumber = false;
        bool negative = false;
        long number = 0;
        if (at_ < rtf_.size() && rtf_[at_] == '-') {
            negative = true;
            ++at_;
        }
        while (at_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[at_]))) {
            // The value stops growing at seven significant digits, so a long run cannot overflow;
            // the remaining digits are still consumed.
            if (number < 1000000)
                number = number * 10 + (rtf_[at_] - '0');
            hasNumber = true;
            ++at_;
        }
        if (negative)
            number = -number;
        // One space ends a control word and belongs to it; a second one is text.
        if (at_ < rtf_.size() && rtf_[at_] == ' ')
            ++at_;

        // Taken only in the document's own group (depth 0) or a direct child; bytes gathered so
        // far are decoded with the old page first.
        if (word == "ansicpg" && hasNumber && depth <= 1) {
            Flush();
            codePage_ = static_cast<uint32_t>(number > 0 ? number : kDefaultCodePage);
        } else if (word == "uc" && hasNumber) {
            state.unicodeSkip = number >= 0 && number < 10 ? static_cast<int>(number) : 1;
        } else if (IsSkippedDestination(word)) {
            state.skip = true;
        } else if (state.skip) {
            return;
        } else if (word == "u" && hasNumber) {
            Char(static_cast<char16_t>(number < 0 ? number + 65536 : number));
            pendingSkip = state.unicodeSkip;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            Char(u'\n');
        } else if (word == "tab") {
            Char(u'\t');
        } else if (word == "emdash") {
            Char(u'\u2014');
        } else if (word == "endash") {
            Char(u'\u2013');
        } else if (word == "bullet") {
            Char(u'\u2022');
        } else if (word == "lquote") {
            Char(u'\u2018');
        } else if (word == "rquote") {
            Char(u'\u2019');
        } else if (word == "ldblquote") {
            Char(u'\u201C');
        } else if (word == "rdblquote") {
            Char(u'\u201D');
        }
    }

    int Hex(int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            if (at_ >= rtf_.size() || !std::isxdigit(static_cast<unsigned char>(rtf_[at_])))
                return -1;
            const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(rtf_[at_++])));
            value = value * 16 + (d <= '9' ? d - '0' : d - 'a' + 10);
        }
        return value;
    }

    void Char(char16_t c) {
        Flush();
        out_ += c;
    }

    // Bytes in the document's code page become text.
    void Flush() {
        if (bytes_.empty())
            return;
        out_ += TUtil::MultiByteToWide(bytes_, codePage_);
        bytes_.clear();
    }

    // ToText passes a temporary string, which lives only to the end of that expression; a Reader
    // kept longer would dangle.
    const std::string& rtf_;
    size_t at_ = 0;
    uint32_t codePage_ = kDefaultCodePage;
    std::string bytes_;
    std::u16string out_;
};

} // namespace

bool TRtfText::ToText(const std::string& rtf, std::u16string& text) {
    text.clear();
    if (rtf.size() > kMaxSize || rtf.compare(0, 5, "{\\rtf") != 0)
        return false;
    // The document's own group is read from its opening brace.
    std::u16string read;
    // Reading into a local keeps text empty when the nesting limit stops the Reader.
    if (!Reader(rtf.substr(1)).Run(read))
        return false;
    text.swap(read);
    return true;
}
