// The file identifiers and paths of a card profile's file system.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Core {

struct FileIdTable {
    uint32_t masterFile = 0x3F00;
    uint32_t metadataDirectory = 0x3F10;
    uint32_t dataDirectory = 0x3F20;
    std::vector<uint32_t> pinInformationPath;
    std::vector<uint32_t> fsInformationPath;
    std::vector<uint32_t> clientInformationPath;
    std::vector<uint32_t> certificateRecordsPath;
    std::vector<uint32_t> objectCountersPath;
    std::vector<uint32_t> containerRecordsPath;
    std::vector<uint32_t> rootHashRecordsPath;
    std::vector<uint32_t> fileStorageRecordsPath;
    std::vector<uint32_t> publicKeyRecordsPath;
    std::vector<uint32_t> privateKeyRecordsPath;
};

} // namespace Core
} // namespace Tarnel
