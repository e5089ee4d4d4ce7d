#include "platform/CrlFetch.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

#include "platform/CurlHandles.h"
#include "platform/Registry.h"

namespace qelwin {
namespace crlfetch {

constexpr size_t kMaxCrlBytes = 4u << 20;
constexpr long long kTimeoutSeconds = 10;
constexpr long long kConnectSeconds = 5;

struct Sink {
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t length = size * count;
    if (sink->bytes.size() + length > kMaxCrlBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    return length;
}

bool IsHttp(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

} // namespace crlfetch

uint32_t RevocationFetchDeadlineMs() {
    HKEY key = nullptr;
    if (RegOpenRootWrittenMachineKeyA("SOFTWARE\\Policies\\Microsoft\\SystemCertificates\\ChainEngine\\Config",
                                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return kDefaultRevocationFetchDeadlineMs;
    DWORD type = REG_NONE;
    uint32_t value = 0;
    DWORD size = sizeof value;
    const LONG read = RegQueryValueExA(key, "ChainRevAccumulativeUrlRetrievalTimeoutMilliseconds", nullptr, &type,
                                       reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value || value == 0)
        return kDefaultRevocationFetchDeadlineMs;
    return value;
}

std::vector<std::string> CrlDistributionUrls(X509* certificate) {
    std::vector<std::string> urls;
    auto* points = static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(certificate, NID_crl_distribution_points,
                                                                  nullptr, nullptr));
    if (points == nullptr)
        return urls;
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points, i);
        if (point->distpoint == nullptr || point->distpoint->type != 0)
            continue;
        const GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int n = 0; n < sk_GENERAL_NAME_num(names); ++n) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, n);
            if (name->type != GEN_URI)
                continue;
            const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
            std::string url(reinterpret_cast<const char*>(uri->data), static_cast<size_t>(uri->length));
            if (crlfetch::IsHttp(url))
                urls.push_back(std::move(url));
        }
    }
    CRL_DIST_POINTS_free(points);
    return urls;
}

X509_CRL* FetchCrl(const std::string& url, std::chrono::steady_clock::time_point deadline) {
    using namespace crlfetch;
    if (!IsHttp(url) || url.find('\0') != std::string::npos)
        return nullptr;
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0)
        return nullptr;
    CurlEasy curl = NewCurlEasy();
    if (!curl)
        return nullptr;
    Sink sink;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(left, kTimeoutSeconds * 1000LL)));
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(left, kConnectSeconds * 1000LL)));
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxCrlBytes));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    if (curl_easy_perform(curl.get()) != CURLE_OK || sink.tooLarge)
        return nullptr;
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 || sink.bytes.empty())
        return nullptr;
    const unsigned char* p = sink.bytes.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(sink.bytes.size()));
    if (crl != nullptr)
        return crl;
    BIO* bio = BIO_new_mem_buf(sink.bytes.data(), static_cast<int>(sink.bytes.size()));
    if (bio == nullptr)
        return nullptr;
    crl = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return crl;
}

} // namespace qelwin
