// The registry layout of the engine's certificate lists: a count "ncerts"
// and one text value per entry named by its decimal index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CReg;

struct RegistryListValue {
    uint32_t index;
    std::string text; // the data up to its first zero byte
};

// The values 0 to ncerts - 1 of the open key, in index order. Values that
// cannot be read (missing, or longer than 8192 bytes) are skipped, logged
// as warnings when the key has them; only indexes up to the largest value
// name are tried. False when "ncerts" cannot be read.
bool ReadRegistryList(CReg& key, const std::string& keyPath, std::vector<RegistryListValue>& values);

// Writes "ncerts" and the values; a failure is logged as the warning
// "writing to the registry failed: ncerts" or, once after the values,
// "writing to the registry failed: ", with the system's error text.
bool WriteRegistryList(CReg& key, const std::vector<std::string>& texts);

// Deletes the values named `from`, from + 1, ... until a deletion fails.
void DeleteRegistryListTail(CReg& key, uint32_t from);

// Where a list value that could not be used is reported.
void WarnSkippedListValue(const std::string& keyPath, uint32_t index, const char* reason);
