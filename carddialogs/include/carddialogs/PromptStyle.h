#pragma once
// The pure half of the toolkit prompts: message-box styles and chooser
// filters, apart from the toolkit.

#include <cstdint>
#include <string>

namespace QelCardDialogs {

namespace Detail {

// UTF-8 of a prompt's text (empty when it is no UTF-16).
std::string PromptText(const std::u16string& text);

// The message-box flags of a MessageBoxW type: its buttons (OK, OK and
// Cancel, Yes-No-Cancel, Yes-No) and icon; 0 for other button sets.
int PromptBoxStyle(uint32_t type);
// The button id (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7) of a box's answer.
int PromptBoxResult(int answer);
// The toolkit's wildcard ("description|patterns|...") of a chooser filter:
// description and pattern texts, each ended by a zero character. A
// description without its pattern is left out.
std::string ChooserWildcard(const std::u16string& filter);
// How many description and pattern pairs the filter holds.
unsigned ChooserFilterCount(const std::u16string& filter);

} // namespace Detail

} // namespace QelCardDialogs
