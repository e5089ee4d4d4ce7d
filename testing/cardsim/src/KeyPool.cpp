#include "cardsim/KeyPool.h"

#include "cardsim/CardKey.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <sstream>
#include <utility>
#include <vector>

namespace CardSim::KeyPool {
namespace {

struct Pool {
    std::mutex mutex;
    std::map<int, std::vector<std::string>> left; // per size, in the order handed out (from the back)
    std::set<std::string> inUse;
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

std::string Folder()
{
    if (const char* set = std::getenv("CARDSIM_KEY_POOL"))
        return set;
#ifdef CARDSIM_KEY_POOL_DIR
    return CARDSIM_KEY_POOL_DIR;
#else
    return "";
#endif
}

bool IsRsaOf(const std::string& pem, int bits)
{
    try {
        return !CardKey::IsEc(pem) && CardKey::ModulusBytes(pem) * 8 == static_cast<size_t>(bits);
    } catch (const std::exception&) {
        return false;
    }
}

// CARDSIM_KEY_POOL_SHARE "i/n": the process takes only the keys whose
// place in the pool is i modulo n, so that processes of other shares (the
// cards of one test, the images of one build) never hold the same key.
std::pair<size_t, size_t> Share()
{
    const char* set = std::getenv("CARDSIM_KEY_POOL_SHARE");
    unsigned long part = 0, of = 0;
    char end = 0;
    if (set == nullptr || std::sscanf(set, "%lu/%lu%c", &part, &of, &end) != 2 || of == 0 || part >= of)
        return {0, 1};
    return {part, of};
}

// The keys of one size: rsa-<bits>.pem holds them one after the other.
std::vector<std::string> Load(int bits)
{
    std::vector<std::string> keys;
    const std::string folder = Folder();
    if (folder.empty())
        return keys;
    std::ifstream in(folder + "/rsa-" + std::to_string(bits) + ".pem");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::string begin = "-----BEGIN PRIVATE KEY-----", end = "-----END PRIVATE KEY-----\n";
    const auto [part, of] = Share();
    size_t place = 0;
    for (size_t at = all.find(begin); at != std::string::npos; at = all.find(begin, at), ++place) {
        size_t stop = all.find(end, at);
        if (stop == std::string::npos)
            break;
        if (place % of == part)
            keys.push_back(all.substr(at, stop + end.size() - at));
        at = stop;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(std::random_device{}()));
    return keys;
}

} // namespace

std::string TakeRsa(int bits)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    auto found = pool.left.find(bits);
    if (found == pool.left.end())
        found = pool.left.emplace(bits, Load(bits)).first;
    std::vector<std::string>& left = found->second;
    while (!left.empty()) {
        std::string pem = std::move(left.back());
        left.pop_back();
        if (!pool.inUse.insert(pem).second || !IsRsaOf(pem, bits))
            continue;
        return pem;
    }
    return "";
}

void NoteInUse(const std::string& pem)
{
    if (pem.empty())
        return;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.inUse.insert(pem);
}

} // namespace CardSim::KeyPool
