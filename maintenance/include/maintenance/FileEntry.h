// One file named by the upgrade manifest: its SHA-1 value (empty for the
// programs run after an upgrade), its name relative to the package, setup
// or program folder (with the manifest's backslashes) and its arguments.
#pragma once

#include "maintenance/Sha1Hash.h"

#include <string>

namespace QelMaintenance {

class FileEntry {
public:
    FileEntry() = default;
    FileEntry(const Sha1Hash& hash, const std::wstring& fileName, const std::wstring& args)
        : m_hash(hash), m_fileName(fileName), m_args(args)
    {
    }

    Sha1Hash GetHash() const { return m_hash; }
    std::wstring GetFileName() const { return m_fileName; }
    std::wstring GetArgs() const { return m_args; }

    // Same name, character for character, and the same hash text.
    bool operator==(const FileEntry& other) const
    {
        return m_fileName == other.m_fileName && m_hash.Print() == other.m_hash.Print();
    }

private:
    Sha1Hash m_hash;
    std::wstring m_fileName;
    std::wstring m_args;
};

} // namespace QelMaintenance
