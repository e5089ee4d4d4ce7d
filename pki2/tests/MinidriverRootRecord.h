// A DER root certificate sent to the card through the library's minidriver
// line as an import's record carries it. Its own unit: the record's header
// does not share one with the card-data table's.
#pragma once

#include "pki2/QelMinidriver.h"

#include <cstdint>
#include <vector>

void ImportDerRoot(QelPKI2Lib::QelMinidriver& minidriver, const std::vector<uint8_t>& der);
