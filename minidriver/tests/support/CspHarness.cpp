/*
 * Plays the provider on both sides of the module's interface: it loads the library, opens readers
 * and fills card data tables whose callbacks lead back into this code. A test builds a Module,
 * then a ReaderConnection, then a Table that borrows the connection's handles, and passes the
 * table to the module's exports. The tracked buffers and the cache are process-wide, so all tables
 * share them and what one test leaves there is still present for the next.
 */
#include "CspHarness.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "platform/IWinSCard.h"
#include "platform/WinError.h"

#ifndef QEL_MINIDRIVER_PATH
#error "QEL_MINIDRIVER_PATH names the module under test"
#endif

namespace MinidriverTest {
namespace {

namespace w = qelwin;

std::mutex g_buffersMutex;
std::set<void*> g_buffers;
std::map<std::u16string, Bytes> g_cache;

std::u16string Tag(const w::WCHAR* tag)
{
    std::u16string text;
    for (size_t i = 0; tag != nullptr && tag[i] != 0; ++i)
        text += tag[i];
    return text;
}

} // namespace

void* CspCallbacks::Alloc(size_t size)
{
    // A request for 0 bytes takes 1, so null can only mean that the allocation failed.
    void* buffer = std::malloc(size == 0 ? 1 : size);
    if (buffer != nullptr) {
        std::lock_guard<std::mutex> lock(g_buffersMutex);
        g_buffers.insert(buffer);
    }
    return buffer;
}

void* CspCallbacks::ReAlloc(void* address, size_t size)
{
    // The lock covers realloc as well: another thread may be given the old address at once, and
    // its insert has to come after the erase below. If realloc fails, the old block stays valid
    // and stays in the set.
    std::lock_guard<std::mutex> lock(g_buffersMutex);
    void* buffer = std::realloc(address, size == 0 ? 1 : size);
    if (buffer != nullptr) {
        g_buffers.erase(address);
        g_buffers.insert(buffer);
    }
    return buffer;
}

void CspCallbacks::Free(void* address)
{
    if (address == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(g_buffersMutex);
        // The entry goes before std::free runs, while no other thread can be given this address. A
        // second Free of one buffer finds no entry and aborts too.
        if (g_buffers.erase(address) == 0)
            std::abort(); // freeing what the provider never allocated
    }
    std::free(address);
}

size_t CspCallbacks::Outstanding()
{
    std::lock_guard<std::mutex> lock(g_buffersMutex);
    return g_buffers.size();
}

w::DWORD CspCallbacks::CacheAdd(void*, w::LPWSTR tag, w::DWORD, w::PBYTE data, w::DWORD length)
{
    g_cache[Tag(tag)] = Bytes(data, data + length);
    return 0;
}

// Hands out a copy made with Alloc, so a hit counts in Outstanding() until the caller passes the
// buffer to Free.
w::DWORD CspCallbacks::CacheLookup(void*, w::LPWSTR tag, w::DWORD, w::PBYTE* data, w::PDWORD length)
{
    auto found = g_cache.find(Tag(tag));
    if (found == g_cache.end())
        return static_cast<w::DWORD>(w::SCARD_W_CACHE_ITEM_NOT_FOUND);
    *data = static_cast<w::PBYTE>(Alloc(found->second.size()));
    std::memcpy(*data, found->second.data(), found->second.size());
    *length = static_cast<w::DWORD>(found->second.size());
    return 0;
}

w::DWORD CspCallbacks::CacheDelete(void*, w::LPWSTR tag, w::DWORD)
{
    g_cache.erase(Tag(tag));
    return 0;
}

std::string Module::Path()
{
    return QEL_MINIDRIVER_PATH;
}

Module::Module(const std::string& folder, const std::string& ini)
{
    // The ini file and QEL_PROGRAMDATA have to be in place before dlopen, so that code the library
    // runs while loading already finds them.
    std::filesystem::create_directories(folder + "/Qel Tarnel");
    std::ofstream(folder + "/Qel Tarnel/Tarnel.ini") << ini;
    setenv("QEL_PROGRAMDATA", folder.c_str(), 1);
    handle_ = dlopen(QEL_MINIDRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    // After a failed load the entry pointers keep their null defaults. After a good one, a pointer
    // is still null if dlsym does not find its name.
    if (handle_ == nullptr)
        return;
    acquire = reinterpret_cast<w::PFN_CARD_ACQUIRE_CONTEXT>(dlsym(handle_, "CardAcquireContext"));
    deleteContext = reinterpret_cast<w::PFN_CARD_DELETE_CONTEXT>(dlsym(handle_, "CardDeleteContext"));
    getCardContext = reinterpret_cast<int32_t (*)(const char*, w::PCARD_DATA)>(
        dlsym(handle_, "QelTarnelMinidriver_GetCardContext"));
    destroyContext =
        reinterpret_cast<int32_t (*)(w::PCARD_DATA)>(dlsym(handle_, "QelTarnelMinidriver_DestoryContext"));
    getVersion =
        reinterpret_cast<MinidriverVersion* (*)(MinidriverVersion*)>(dlsym(handle_, "QelTarnelMinidriver_GetVersion"));
}

Module::~Module()
{
    Unload();
}

void Module::Unload()
{
    if (handle_ != nullptr)
        dlclose(handle_);
    // Cleared so that the destructor does not close the handle again after an explicit Unload. The
    // entry pointers keep their old values and must not be called from here on.
    handle_ = nullptr;
}

ReaderConnection::ReaderConnection(const std::string& reader)
{
    Tarnel::Core::IWinSCard& scard = Tarnel::Core::GetSCardInterface();
    if (scard.SCardEstablishContext(w::SCARD_SCOPE_USER, nullptr, nullptr, &context_) != 0)
        return;
    w::DWORD protocol = 0;
    if (scard.SCardConnect(context_, reader.c_str(), w::SCARD_SHARE_SHARED, w::SCARD_PROTOCOL_T0 | w::SCARD_PROTOCOL_T1,
                           &card_, &protocol) != 0) {
        // Zero makes Connected() false and the destructor skip the disconnect; the context is
        // still released there.
        card_ = 0;
        return;
    }
    w::BYTE atr[64];
    // Goes in as the buffer's capacity and comes back as the ATR's length.
    w::DWORD length = sizeof(atr);
    if (scard.SCardGetAttrib(card_, w::SCARD_ATTR_ATR_STRING, atr, &length) == 0)
        atr_.assign(atr, atr + length);
}

ReaderConnection::~ReaderConnection()
{
    Tarnel::Core::IWinSCard& scard = Tarnel::Core::GetSCardInterface();
    if (card_ != 0)
        scard.SCardDisconnect(card_, w::SCARD_LEAVE_CARD);
    if (context_ != 0)
        scard.SCardReleaseContext(context_);
}

size_t Table::SizeOf(w::DWORD version)
{
    switch (version) {
    case 4:
        return w::CARD_DATA_SIZE_V4;
    case 5:
        return w::CARD_DATA_SIZE_V5;
    case 6:
        return w::CARD_DATA_SIZE_V6;
    // Any other number, 7 as well as 3 or 99, gets the version 7 size.
    default:
        return w::CARD_DATA_SIZE_V7;
    }
}

Table::Table(w::DWORD version, const ReaderConnection* reader)
    : Table(version, reader != nullptr ? reader->Context() : 0, reader != nullptr ? reader->Card() : 0,
            reader != nullptr ? reader->Atr() : Bytes{})
{
}

Table::Table(w::DWORD version, w::SCARDCONTEXT context, w::SCARDHANDLE card, const Bytes& atr)
    : size_(SizeOf(version)), memory_(SizeOf(version) + kCanarySize, kCanary), atr_(atr), name_(u"Tarnel card")
{
    // The initializer filled all of memory_ with 0xA5; zeroing just the first size_ bytes leaves
    // the 64 canary bytes standing.
    std::memset(memory_.data(), 0, size_);
    w::CARD_DATA* data = Data();
    data->dwVersion = version;
    data->pbAtr = atr_.empty() ? nullptr : atr_.data();
    data->cbAtr = static_cast<w::DWORD>(atr_.size());
    data->pwszCardName = name_.data();
    data->pfnCspAlloc = &CspCallbacks::Alloc;
    data->pfnCspReAlloc = &CspCallbacks::ReAlloc;
    data->pfnCspFree = &CspCallbacks::Free;
    data->pfnCspCacheAddFile = &CspCallbacks::CacheAdd;
    data->pfnCspCacheLookupFile = &CspCallbacks::CacheLookup;
    data->pfnCspCacheDeleteFile = &CspCallbacks::CacheDelete;
    data->hSCardCtx = context;
    data->hScard = card;
}

bool Table::CanaryIntact() const
{
    for (size_t i = size_; i < memory_.size(); ++i)
        if (memory_[i] != kCanary)
            return false;
    return true;
}

ReadResult ReadFile(w::CARD_DATA* table, const char* directory, const char* file)
{
    w::PBYTE data = nullptr;
    w::DWORD length = 0;
    ReadResult result{table->pfnCardReadFile(table, const_cast<char*>(directory), const_cast<char*>(file), 0, &data,
                                             &length),
                      {}};
    if (result.code == 0 && data != nullptr) {
        result.content.assign(data, data + length);
        // CspCallbacks::Free aborts on an address it does not know, so this also checks that the
        // module took the buffer from the table's own allocator.
        table->pfnCspFree(data);
    }
    return result;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace MinidriverTest
