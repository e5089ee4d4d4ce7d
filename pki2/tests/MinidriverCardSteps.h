// Steps on the card of the minidriver tests that a unit without the
// card-data table's header takes (it does not share one with the CNG
// headers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A DER root certificate put on the card through the library's minidriver
// line (logged in with the remembered PIN).
void PutRootOnCard(const std::vector<uint8_t>& der);

// The modulus (most significant byte first) of the key of the container
// named so, as the minidriver gives it; empty when there is none.
std::vector<uint8_t> ContainerKeyModulus(const std::u16string& container);
