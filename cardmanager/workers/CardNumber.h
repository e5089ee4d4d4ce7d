// The card number as the card manager shows it, from the serial-number
// bytes a card reports (Gemalto cards report 16), and the byte and text
// conversions around it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

// A copy; no bytes throw std::out_of_range.
QByteArray ToQByteArray(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ToByteVector(const QByteArray& bytes);
// Two upper-case hexadecimal digits per byte, no separators.
QString ToHexText(const unsigned char* bytes, size_t length);
// Every byte an ASCII digit (true for no bytes).
bool IsAllDigits(const std::vector<unsigned char>& bytes);

// Digits only: "%1 %2 %3 %4" of the characters 1-4, 5-8, 9-12 and 13-16
// (a shorter number gives shorter or empty groups, a longer one loses the
// rest); otherwise "0x" and the bytes in upper-case hexadecimal. No bytes
// throw qelstd::StdLibException 100.
QString FormatCardNumber(const std::vector<unsigned char>& bytes);
