// Moving documents between a web server and the content store: a download
// is one GET whose body becomes a new content record, an upload posts one
// record as the single part of a multipart/form-data body. Both send the
// extension's cookie.
#pragma once

#include "ContentStore.h"

#include <qelhttp/HttpClient.h>
#include <qelhttp/HttpResponse.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace QelHttp {
class CurlHttpClient;
}

namespace QelPennonExt {

// The bounds every transfer sets on its client after the client's Reset.
struct TransferBounds {
    size_t maxHeaderBytes = size_t{256} << 20;
    size_t maxBodyBytes = size_t{256} << 20;
    int32_t lowSpeedLimit = 1024; // bytes a second ...
    int32_t lowSpeedTime = 30;    // ... over this many seconds
    int32_t timeout = 30 * 60;    // seconds for the whole transfer
};
// The process's bounds (tests lower them).
TransferBounds& ContentTransferBounds();

// The cookie of every later transfer (empty: none).
std::wstring& ExtensionCookie();

// Header text as debug lines show it: trimmed of blanks and line ends, each
// CR LF one space.
std::wstring OneLineHeader(const std::wstring& text);

// The reply of the GET; `record` filled only when it worked (exception 103
// for an empty body).
QelHttp::HttpResponse ContentDownloadRequest(QelHttp::CurlHttpClient* client, const std::wstring& url,
                                             ContentRecord& record);
// The reply of the POST of `record`.
QelHttp::HttpResponse ContentUploadRequest(QelHttp::CurlHttpClient* client, const std::wstring& url,
                                           const ContentRecord& record);

} // namespace QelPennonExt
