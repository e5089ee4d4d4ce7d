/*
 * Turns the caller's time-stamp options into a ready TspClientHttp and keeps it, in one
 * process-wide object, for later use. Set checks the texts, drops the previous client, builds an
 * HTTP client of the requested kind, adds credentials and links the two. The links are raw
 * pointers: the time-stamp client points at the HTTP client, which may point at the client
 * certificate, and this object owns all three. Discard takes them down together and wipes the
 * passwords first.
 */
#include "TimeStampSettings.h"

#include "HandleRegistry.h"

#include <http/CurlHttpClient.h>
#include <http/WinHttpClient.h>
#include <http/WinINetHttpClient.h>
#include <http/x509/X509Certificate.h>
#include <tsp/TspClient.h>

#include <platform/HeaderText.h>
#include <platform/SecureWipe.h>
#include <platform/TextConv.h>

#include <optional>

namespace QelPennon {
namespace {

constexpr int32_t kBasicAuthentication = 2;
constexpr int32_t kClientCertificate = 3;

std::wstring WideOf(const char16_t* text)
{
    // Null and text that cannot be converted both become an empty string, so the caller cannot
    // tell them apart.
    return text != nullptr ? qelwin::Utf16ToWide(text).value_or(std::wstring()) : std::wstring();
}

// A secret's wide copy; the conversion's own copy is wiped.
std::wstring SecretOf(const char16_t* text)
{
    if (text == nullptr)
        return std::wstring();
    std::optional<std::wstring> converted = qelwin::Utf16ToWide(text);
    if (!converted)
        return std::wstring();
    std::wstring secret = *converted;
    // The returned copy is not wiped here; it ends up in the HTTP client's password fields, which
    // Discard wipes.
    qelwin::SecureWipe(*converted);
    return secret;
}

// The HTTP client of a kind with its proxy settings; null outside 1 to 8.
std::unique_ptr<QelHttpClientLib::HttpClient> MakeHttpClient(const TimeStampOptions& options)
{
    std::unique_ptr<QelHttpClientLib::HttpClient> http;
    // The kinds group by library: 1 and 2 use curl, 3 to 5 WinINet, 6 to 8 WinHTTP. Within the
    // groups, 2, 5 and 8 take the proxy from the options, and 3 and 6 the preconfigured one. Kind
    // 7, for example, gives a WinHttpClient with UseDefaultProxy false and no proxy fields filled
    // in.
    switch (options.clientKind) {
    case 1:
    case 2: http = std::make_unique<QelHttpClientLib::CurlHttpClient>(); break;
    case 3:
    case 4:
    case 5: {
        auto winInet = std::make_unique<QelHttpClientLib::WinINetHttpClient>();
        winInet->UsePreconfiguredProxy = options.clientKind == 3;
        http = std::move(winInet);
        break;
    }
    case 6:
    case 7:
    case 8: {
        auto winHttp = std::make_unique<QelHttpClientLib::WinHttpClient>();
        winHttp->UseDefaultProxy = options.clientKind == 6;
        http = std::move(winHttp);
        break;
    }
    default: return nullptr;
    }
    if (options.clientKind == 2 || options.clientKind == 5 || options.clientKind == 8) {
        http->UseProxy = true;
        http->ProxyAddress = WideOf(options.proxyUrl);
        http->ProxyUserName = WideOf(options.proxyUserName);
        http->ProxyPassword = SecretOf(options.proxyPassword);
    }
    return http;
}

// Every text of the options ends up in a request line or a header.
bool HoldsNoLineBreak(const TimeStampOptions& options)
{
    const auto text = [](const char16_t* value) {
        // A string view must not be built from a null pointer, so an option left out is checked as
        // empty text.
        return value != nullptr ? std::u16string_view(value) : std::u16string_view();
    };
    return qelwin::IsHeaderUrl(text(options.tsaUrl)) && qelwin::IsHeaderUrl(text(options.proxyUrl)) &&
           qelwin::IsHeaderText(text(options.proxyUserName)) && qelwin::IsHeaderText(text(options.proxyPassword)) &&
           qelwin::IsHeaderText(text(options.userName)) && qelwin::IsHeaderText(text(options.password));
}

} // namespace

TimeStampSettings& TimeStampSettings::Instance()
{
    static TimeStampSettings settings;
    return settings;
}

TimeStampSettings::~TimeStampSettings()
{
    Discard();
}

void TimeStampSettings::Discard()
{
    m_authKind = 0;
    m_clientKind = 0;
    if (m_http) {
        // Wiping has to come before the resets, which would free the strings with their contents
        // still in memory.
        qelwin::SecureWipe(m_http->Password);
        qelwin::SecureWipe(m_http->ProxyPassword);
        m_http->ClientCertificate = nullptr;
    }
    // The user goes before what it points at: the time-stamp client first, and the certificate
    // only after the HTTP client's pointer to it was cleared above.
    m_client.reset();
    m_clientCertificate.reset();
    m_http.reset();
}

int32_t TimeStampSettings::Set(const TimeStampOptions& options)
{
    // Checked before Discard, so options refused here leave the earlier client in place. The
    // refusals further down come after it and leave none.
    if (!HoldsNoLineBreak(options))
        return OVK_NTE_INVALID_PARAMETER;
    Discard();
    m_authKind = options.authKind;
    m_clientKind = options.clientKind;
    m_client = std::make_unique<QelTsp2Lib::TspClientHttp>();
    m_http = MakeHttpClient(options);
    if (!m_http) {
        Discard();
        return OVK_NTE_INVALID_PARAMETER;
    }
    int32_t status = 0;
    // Other values of `authKind` match neither branch and send no credentials from the options.
    if (options.authKind == kBasicAuthentication) {
        m_http->UserName = WideOf(options.userName);
        m_http->Password = SecretOf(options.password);
    } else if (options.authKind == kClientCertificate) {
        // The option is a pointer to a handle, so it is tested for null before it is read. A bad
        // handle is only noted in `status`; the settings are dropped at the end.
        CertificateRecord* record = options.clientCertificate != nullptr
                                        ? ValidateCertificateHandle(*options.clientCertificate)
                                        : nullptr;
        if (record == nullptr || !record->certificate) {
            status = OVK_NTE_INVALID_HANDLE;
        } else {
            // The HTTP library has a certificate type of its own, so the certificate crosses over
            // as DER. The new object is kept in a member because the HTTP client stores only its
            // address.
            const auto der = record->certificate->Export();
            m_clientCertificate =
                std::make_unique<QelHttpClientLib::X509Certificate>(der.data(), static_cast<long>(der.size()));
            m_http->ClientCertificate = m_clientCertificate.get();
        }
    }
    m_client->m_pClient = m_http.get();
    m_client->m_wszTsaAddress = WideOf(options.tsaUrl);
    m_client->PolicyId = options.policyOid != nullptr ? options.policyOid : "";
    // Values outside 1 to 5 become 0 instead of being refused: 5 stays 5, while 6 and -1 both give
    // 0.
    m_client->m_eHashAlg = options.hashAlgorithm >= 1 && options.hashAlgorithm <= 5 ? options.hashAlgorithm : 0;
    if (status != 0)
        Discard();
    return status;
}

} // namespace QelPennon
