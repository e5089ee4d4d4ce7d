#pragma once
// Translation between the message box flags and the toolkit's bits.

namespace QelCardDialogs::Detail {

// The toolkit style for a combination of MessageBoxFlags.
long ToolkitMessageBoxStyle(int style);

// The flag for the toolkit's button id; throws std::out_of_range.
int MessageBoxResult(int toolkitId);

} // namespace QelCardDialogs::Detail
