#include "core/ProfileFileSystem.h"

namespace Tarnel {
namespace Core {

namespace {

std::vector<uint32_t> Under(const std::vector<uint32_t>& prefix, std::initializer_list<uint32_t> rest)
{
    std::vector<uint32_t> path(prefix);
    path.insert(path.end(), rest);
    return path;
}

} // namespace

FileIdTable ProfileFileSystem::BuildFileIdTable(uint32_t cardType)
{
    FileIdTable table;
    const bool application = HasApplicationDirectory(cardType);
    const std::vector<uint32_t> root = application ? std::vector<uint32_t>{0x3F00, 0x3F50}
                                                   : std::vector<uint32_t>{0x3F00};
    const std::vector<uint32_t> meta = Under(root, {0x3F10});
    table.pinInformationPath = Under(root, {0x5620});
    table.fsInformationPath = Under(meta, {0x5600});
    table.clientInformationPath = Under(meta, {0x5610});
    table.certificateRecordsPath = Under(meta, {0x5630});
    table.objectCountersPath = Under(meta, {0x5640});
    table.containerRecordsPath = Under(meta, {0x5650});
    if (cardType != 4)
        table.rootHashRecordsPath = Under(meta, {0x5660});
    table.fileStorageRecordsPath = Under(meta, {0x5670});
    table.publicKeyRecordsPath = Under(meta, {0x5680});
    table.privateKeyRecordsPath = Under(meta, {0x5690});
    return table;
}

const FileIdTable& ProfileFileSystem::GetFileIdTable(uint32_t cardType)
{
    // Built on first use and never changed.
    static const FileIdTable tables[4] = {BuildFileIdTable(1), BuildFileIdTable(2), BuildFileIdTable(3),
                                          BuildFileIdTable(4)};
    return cardType >= 1 && cardType <= 4 ? tables[cardType - 1] : tables[0];
}

std::vector<uint32_t> ProfileFileSystem::PinPolicyPath(uint32_t cardType)
{
    if (cardType == 3)
        return {0x3F00, 0x3F50, 0x3F20, 0x56B0};
    return {0x3F00, 0x3F50, 0x56B0};
}

std::vector<uint32_t> ProfileFileSystem::MetadataDirectoryPath(uint32_t cardType)
{
    if (HasApplicationDirectory(cardType))
        return {0x3F00, 0x3F50, 0x3F10};
    return {0x3F00, 0x3F10};
}

std::vector<uint32_t> ProfileFileSystem::DataDirectoryPath(uint32_t cardType)
{
    if (HasApplicationDirectory(cardType))
        return {0x3F00, 0x3F50, 0x3F20};
    return {0x3F00, 0x3F20};
}

} // namespace Core
} // namespace Tarnel
