// Test support: plays the smart-card provider that calls the minidriver.
// Loads libQelTarnelMinidriver.so with a Tarnel.ini of the test's own,
// connects to readers, hands out card data tables of versions 4 to 7 with
// canary bytes behind them, and provides the allocator (counting the
// buffers not yet freed) and file cache callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "minidriver/QelTarnelMinidriver.h"
#include "platform/CardModuleInterface.h"

namespace MinidriverTest {

using Bytes = std::vector<uint8_t>;

// The provider's callbacks.
struct CspCallbacks {
    static void* Alloc(size_t size);
    static void* ReAlloc(void* address, size_t size);
    static void Free(void* address);
    static size_t Outstanding();

    static qelwin::DWORD CacheAdd(void* context, qelwin::LPWSTR tag, qelwin::DWORD flags, qelwin::PBYTE data,
                                  qelwin::DWORD length);
    static qelwin::DWORD CacheLookup(void* context, qelwin::LPWSTR tag, qelwin::DWORD flags, qelwin::PBYTE* data,
                                     qelwin::PDWORD length);
    static qelwin::DWORD CacheDelete(void* context, qelwin::LPWSTR tag, qelwin::DWORD flags);
};

// The loaded module and its exports.
class Module {
public:
    // Writes <folder>/Qel Tarnel/Tarnel.ini with `ini`, points
    // QEL_PROGRAMDATA at the folder and loads the module.
    Module(const std::string& folder, const std::string& ini);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    void Unload();

    qelwin::PFN_CARD_ACQUIRE_CONTEXT acquire = nullptr;
    qelwin::PFN_CARD_DELETE_CONTEXT deleteContext = nullptr;
    int32_t (*getCardContext)(const char*, qelwin::PCARD_DATA) = nullptr;
    int32_t (*destroyContext)(qelwin::PCARD_DATA) = nullptr;
    MinidriverVersion* (*getVersion)(MinidriverVersion*) = nullptr;

    static std::string Path();

private:
    void* handle_ = nullptr;
};

// A PC/SC context with a shared connection to one reader.
class ReaderConnection {
public:
    explicit ReaderConnection(const std::string& reader);
    ~ReaderConnection();
    ReaderConnection(const ReaderConnection&) = delete;
    ReaderConnection& operator=(const ReaderConnection&) = delete;

    bool Connected() const { return card_ != 0; }
    qelwin::SCARDCONTEXT Context() const { return context_; }
    qelwin::SCARDHANDLE Card() const { return card_; }
    const Bytes& Atr() const { return atr_; }

private:
    qelwin::SCARDCONTEXT context_ = 0;
    qelwin::SCARDHANDLE card_ = 0;
    Bytes atr_;
};

// A card data table of one version in memory of exactly that version's
// size, followed by canary bytes.
class Table {
public:
    static constexpr size_t kCanarySize = 64;
    static constexpr uint8_t kCanary = 0xA5;

    Table(qelwin::DWORD version, const ReaderConnection* reader);
    Table(qelwin::DWORD version, qelwin::SCARDCONTEXT context, qelwin::SCARDHANDLE card, const Bytes& atr);

    qelwin::CARD_DATA* Data() { return reinterpret_cast<qelwin::CARD_DATA*>(memory_.data()); }
    qelwin::CARD_DATA* operator->() { return Data(); }
    size_t Size() const { return size_; }
    bool CanaryIntact() const;
    // A field of a later version than the table's own is not addressable.
    static size_t SizeOf(qelwin::DWORD version);

private:
    size_t size_;
    std::vector<uint8_t> memory_;
    Bytes atr_;
    std::u16string name_;
};

// Reading a file through a table's entry: the content, or the entry's code.
struct ReadResult {
    qelwin::DWORD code;
    Bytes content;
};
ReadResult ReadFile(qelwin::CARD_DATA* table, const char* directory, const char* file);

// Lines of a text file; empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);
std::string ReadText(const std::string& path);

} // namespace MinidriverTest
