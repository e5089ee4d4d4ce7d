#include "signer/services/MinidriverLink.h"

#include "platform/CardModuleInterface.h"
#include "platform/LoadedModules.h"

namespace {

using Destroy = int32_t (*)(qelwin::PCARD_DATA);

qelwin::BYTE* Bytes(const std::vector<uint8_t>& data)
{
    return const_cast<qelwin::BYTE*>(data.data());
}

} // namespace

struct MinidriverLink::CardData::Table {
    qelwin::CARD_DATA data{};
    Destroy destroy = nullptr;
};

const char* const MinidriverLink::kFileNames[2] = {"libQelTarnelMinidriver.so", "libQelTarnelMinidriver_64.so"};

bool MinidriverLink::IsMinidriverFile(const std::string& path)
{
    static const std::regex pattern("libQelTarnelMinidriver(_64)?\\.so");
    const size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return std::regex_match(fileName, pattern);
}

MinidriverLink::MinidriverLink()
{
    for (const std::string& path : qelwin::LoadedModulePaths()) {
        if (!IsMinidriverFile(path))
            continue;
        module_ = qelwin::ReferenceLoadedLibrary(path);
        if (module_ == nullptr)
            throw MinidriverLinkError("LoadLibraryA failed");
        return;
    }
    throw MinidriverLinkError("Minidriver not found in the current process");
}

MinidriverLink::~MinidriverLink()
{
    qelwin::FreeLibraryFile(module_);
}

std::unique_ptr<MinidriverLink::CardData> MinidriverLink::GetCardData(const std::string& reader)
{
    if (module_ == nullptr)
        throw MinidriverLinkError("Minidriver is not loaded");
    if (reader.empty())
        throw MinidriverLinkError("GetCardData: reader is empty", true);
    using GetContext = int32_t (*)(const char*, qelwin::PCARD_DATA);
    auto getContext = reinterpret_cast<GetContext>(qelwin::LibrarySymbol(module_, "QelTarnelMinidriver_GetCardContext"));
    auto destroy =
        reinterpret_cast<Destroy>(qelwin::LibrarySymbol(module_, "QelTarnelMinidriver_DestoryContext"));
    if (getContext == nullptr || destroy == nullptr)
        throw MinidriverLinkError("Failed to get the getContext function from the minidriver module");
    // The reader's name as a list of one name: ended by two zeros.
    const std::string readerList = reader + std::string(1, '\0');
    std::unique_ptr<CardData> card(new CardData());
    if (getContext(readerList.c_str(), &card->table_->data) != 0)
        throw MinidriverLinkError("Failed to acquire context");
    card->table_->destroy = destroy;
    return card;
}

MinidriverLink::CardData::CardData() : table_(new Table()) {}

MinidriverLink::CardData::~CardData()
{
    if (table_->destroy != nullptr)
        table_->destroy(&table_->data);
}

uint32_t MinidriverLink::CardData::SetProperty(const char16_t* name, const std::vector<uint8_t>& data, uint32_t flags)
{
    qelwin::CARD_DATA& card = table_->data;
    return card.pfnCardSetProperty(&card, name, Bytes(data), static_cast<qelwin::DWORD>(data.size()), flags);
}

uint32_t MinidriverLink::CardData::GetProperty(const char16_t* name, std::vector<uint8_t>& buffer, uint32_t& length,
                                               uint32_t flags)
{
    qelwin::CARD_DATA& card = table_->data;
    qelwin::DWORD answered = 0;
    const uint32_t result = card.pfnCardGetProperty(&card, name, buffer.data(),
                                                    static_cast<qelwin::DWORD>(buffer.size()), &answered, flags);
    length = answered;
    return result;
}

uint32_t MinidriverLink::CardData::SetContainerProperty(uint8_t container, const char16_t* name,
                                                        const std::vector<uint8_t>& data, uint32_t flags)
{
    qelwin::CARD_DATA& card = table_->data;
    return card.pfnCardSetContainerProperty(&card, container, name, Bytes(data),
                                            static_cast<qelwin::DWORD>(data.size()), flags);
}
