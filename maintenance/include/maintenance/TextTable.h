// The program's built-in texts: a map from a text number to one text per
// language (0 Czech, 1 Slovak, 2 English), with a default row for numbers
// that are not in the map.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace QelMaintenance {

struct TextRow {
    const wchar_t* cs;
    const wchar_t* sk;
    const wchar_t* en;
};

class TextTable {
public:
    struct Entry {
        int32_t number;
        TextRow row;
    };

    // A later row with the same number replaces an earlier one.
    TextTable(const Entry* entries, size_t count, const TextRow& defaultRow);

    // The text of the number in the language; an index outside 0..2 selects
    // English, a number outside the table the default row.
    std::wstring GetText(int32_t number, int language) const;

private:
    std::map<int32_t, TextRow> m_rows;
    TextRow m_default;
};

// The texts of the progress dialog and of the status lines.
const TextTable& ProgressTexts();
// The descriptions of the error numbers.
const TextTable& ErrorTexts();

} // namespace QelMaintenance
