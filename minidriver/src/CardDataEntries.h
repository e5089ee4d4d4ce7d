// The entries of the card data table and their filling by version.
#pragma once

#include "platform/CardModuleInterface.h"

namespace TarnelMinidriver {

// Fills the entry fields of a table of `version` (4 to 7); no field of a
// later version is touched.
void FillCardDataEntries(qelwin::PCARD_DATA cardData, qelwin::DWORD version);

} // namespace TarnelMinidriver
