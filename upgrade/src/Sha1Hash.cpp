#include "upgrade/Sha1Hash.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <openssl/evp.h>
#include <unistd.h>

#include "platform/TextConv.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpgradeLog.h"

namespace {

constexpr size_t kReadBlock = 1024;

std::mutex g_providerLock;
EVP_MD* g_sha1 = nullptr;

// A reference of the shared digest for one computation, or null after close.
EVP_MD* TakeDigest()
{
    std::lock_guard<std::mutex> guard(g_providerLock);
    if (!g_sha1 || EVP_MD_up_ref(g_sha1) != 1)
        return nullptr;
    return g_sha1;
}

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

Sha1Hash::~Sha1Hash()
{
    value.clear();
}

Sha1Hash Sha1Hash::operator=(const Sha1Hash& other)
{
    value = other.value;
    return *this;
}

int32_t Sha1Hash::init()
{
    std::lock_guard<std::mutex> guard(g_providerLock);
    if (g_sha1)
        return QELUPGR_OK; // still held from an earlier init
    g_sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    if (!g_sha1) {
        WriteLog(QELUPGR_LOG_ERROR, L"Nepodařilo se získat kontext CAPI.");
        return QELUPGR_ERR_CAPI_CONTEXT;
    }
    return QELUPGR_OK;
}

int32_t Sha1Hash::close()
{
    std::lock_guard<std::mutex> guard(g_providerLock);
    EVP_MD_free(g_sha1);
    g_sha1 = nullptr;
    return QELUPGR_OK;
}

int32_t Sha1Hash::calcFromFile(const wchar_t* path)
{
    if (!path)
        return QELUPGR_ERR_ARGUMENT;
    return calcFromFile(std::wstring(path));
}

int32_t Sha1Hash::calcFromFile(const std::wstring& path)
{
    std::string localPath = qelwin::WideToUtf8Lossy(path);
    OpenFile file(::open(localPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        WriteLog(QELUPGR_LOG_ERROR, L"Nepodařilo se otevřít soubor \"%ls\". LastError = %d", path.c_str(), errno);
        return QELUPGR_ERR_FILE_OPEN;
    }
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    EVP_MD* digest = TakeDigest();
    EVP_MD_CTX* context = digest ? EVP_MD_CTX_new() : nullptr;
    if (!context || EVP_DigestInit_ex(context, digest, nullptr) != 1) {
        EVP_MD_CTX_free(context);
        EVP_MD_free(digest);
        WriteLog(QELUPGR_LOG_ERROR, L"Nepodařilo se vytvořit hash");
        return QELUPGR_ERR_HASH_CREATE;
    }
    int32_t result = QELUPGR_OK;
    unsigned char block[kReadBlock];
    while (result == QELUPGR_OK) {
        ssize_t got = ::read(file.get(), block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            WriteLog(QELUPGR_LOG_ERROR, L"Nastala chyba při čtení souboru \"%ls\".", path.c_str());
            result = QELUPGR_ERR_FILE_READ;
        } else if (got == 0) {
            break;
        } else if (EVP_DigestUpdate(context, block, static_cast<size_t>(got)) != 1) {
            WriteLog(QELUPGR_LOG_ERROR, L"Vyskytla se chyba při hashování souboru \"%ls\".", path.c_str());
            result = QELUPGR_ERR_HASH_DATA;
        }
    }
    unsigned char digestValue[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (result == QELUPGR_OK && EVP_DigestFinal_ex(context, digestValue, &digestLength) != 1) {
        WriteLog(QELUPGR_LOG_ERROR, L"Nepodařilo se získat hash souboru \"%ls\".", path.c_str());
        result = QELUPGR_ERR_HASH_VALUE;
    }
    EVP_MD_CTX_free(context);
    EVP_MD_free(digest);
    if (result != QELUPGR_OK)
        return result;

    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < digestLength; ++i) {
        text += kHex[digestValue[i] >> 4];
        text += kHex[digestValue[i] & 0xF];
    }
    value = text;
    return QELUPGR_OK;
}

template <typename Text>
int32_t Sha1Hash::loadFrom(const Text& text)
{
    if (text.size() != 40) {
        WriteLog(QELUPGR_LOG_ERROR, L"Neplatná délka SHA-1 hashe. (%d znaků, správně 40).", static_cast<int>(text.size()));
        return QELUPGR_ERR_HASH_LENGTH;
    }
    value.clear();
    for (auto c : text) {
        auto code = static_cast<std::make_unsigned_t<decltype(c)>>(c);
        if (code >= 'a' && code <= 'z')
            code = static_cast<decltype(code)>(code - 'a' + 'A');
        if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'F')) {
            value += static_cast<char>(code);
            continue;
        }
        WriteLog(QELUPGR_LOG_ERROR, L"Neplatný znak v načítaném SHA-1 hashi. (\"%lc\")", static_cast<wint_t>(code));
        value.clear();
        return QELUPGR_ERR_HASH_CHAR;
    }
    return QELUPGR_OK;
}

int32_t Sha1Hash::loadFromString(const std::string& text)
{
    return loadFrom(text);
}

int32_t Sha1Hash::loadFromWString(const std::wstring& text)
{
    return loadFrom(text);
}
