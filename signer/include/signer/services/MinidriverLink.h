// The binding to our minidriver as another module of the process (the smart
// card provider) has loaded it: found among the loaded modules by its file
// name and held by one more reference for as long as the link lives. It is
// never loaded by a search of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DynamicLibraryLoader.h"

// A failure inside the minidriver bridge, with its text.
class MinidriverLinkError : public std::runtime_error {
public:
    explicit MinidriverLinkError(const std::string& text, bool invalidArgument = false)
        : std::runtime_error(text), invalidArgument_(invalidArgument) {}
    bool IsInvalidArgument() const { return invalidArgument_; }

private:
    bool invalidArgument_;
};

class MinidriverLink {
public:
    // The card data of one reader, filled by the minidriver and released by
    // it when the object goes; its entries return the minidriver's codes.
    class CardData {
    public:
        ~CardData();
        CardData(const CardData&) = delete;
        CardData& operator=(const CardData&) = delete;

        uint32_t SetProperty(const char16_t* name, const std::vector<uint8_t>& data, uint32_t flags);
        // `buffer` goes in and comes back; `length` receives the answer's size.
        uint32_t GetProperty(const char16_t* name, std::vector<uint8_t>& buffer, uint32_t& length, uint32_t flags);
        uint32_t SetContainerProperty(uint8_t container, const char16_t* name, const std::vector<uint8_t>& data,
                                      uint32_t flags);

    private:
        friend class MinidriverLink;
        struct Table;
        CardData();

        std::unique_ptr<Table> table_;
    };

    // Finds the minidriver among the loaded modules; throws when none is loaded.
    MinidriverLink();
    ~MinidriverLink();
    MinidriverLink(const MinidriverLink&) = delete;
    MinidriverLink& operator=(const MinidriverLink&) = delete;

    // The card data of the card in `reader`; throws on failure. It must end
    // before the link does.
    std::unique_ptr<CardData> GetCardData(const std::string& reader);

    // Whether the file name of `path` is one of our minidriver's names.
    static bool IsMinidriverFile(const std::string& path);
    // The file names the minidriver is installed under.
    static const char* const kFileNames[2];

private:
    qelwin::LibraryHandle module_ = nullptr;
};
