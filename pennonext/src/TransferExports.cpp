// The content transfer exports: a download into the content store, the
// upload of a stored content, and the cookie of later transfers.
#include "ContentStore.h"
#include "ContentTransfers.h"
#include "ExportFrame.h"
#include "ExtText.h"
#include "OutBuffer.h"

#include <pennonext/QelPennonExt.h>

#include <common/LoggedUrl.h>
#include <platform/HeaderText.h>
#include <qelhttp/CurlHttpClient.h>
#include <qelhttp/HttpException.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace QelPennonExt {
namespace {

constexpr int32_t kHttpFailed = static_cast<int32_t>(0x87820012);

// The frame of a transfer: an HTTP failure is 0x87820012, logged with its
// text and code.
template <typename Work>
int32_t RunTransfer(const wchar_t* name, Work work)
{
    return RunExport(name, [&]() -> int32_t {
        try {
            return work();
        } catch (const QelHttp::HttpException& error) {
            const NamedLogger& logger = ExtensionLogger();
            if (logger.IsErrorEnabled()) {
                std::wstring detail = L"(" + NumberToWide(static_cast<unsigned>(error.Code)) + L")";
                if (!error.Detail.empty())
                    detail += L" " + error.Detail;
                logger.ErrorF(L"http error: %ls %ls", error.Description != nullptr ? error.Description : L"",
                              detail.c_str());
            }
            return kHttpFailed;
        }
    });
}

// The URL of an entry line: without credentials.
std::wstring LoggedUrlArgument(const char* url)
{
    return url == nullptr ? std::wstring(L"null") : qelstd::LoggedUrl(ToWide(url, "UTF-8"));
}

// The header text as a debug line shows it: trimmed, each CR LF one space.
void LogResponseHeader(const wchar_t* name, const std::string& text)
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled()) {
        const std::wstring shown = OneLineHeader(ToWide(text, "UTF-8"));
        logger.DebugF(L"%ls: httpResponse header: %ls", name, shown.c_str());
    }
}

// The bytes up to the first zero byte.
std::string TextOf(const std::vector<unsigned char>& bytes)
{
    const auto zero = std::find(bytes.begin(), bytes.end(), 0);
    return std::string(bytes.begin(), zero);
}

} // namespace
} // namespace QelPennonExt

using namespace QelPennonExt;

extern "C" {

OVKX_API int32_t OvkxContentDownload(const char* url, char** contentId, int32_t* httpStatus, char** httpResponse)
{
    const wchar_t* name = L"OvkxContentDownload";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: url=%ls", name, LoggedUrlArgument(url).c_str());
    // Every output is checked before anything is fetched or stored.
    if (url == nullptr || contentId == nullptr)
        return RefuseArgument(name, L"contentId or url is null");
    if (httpStatus == nullptr || httpResponse == nullptr)
        return RefuseArgument(name, L"httpStatus or httpResponse is null");
    return RunTransfer(name, [&]() -> int32_t {
        QelHttp::CurlHttpClient client(ExtensionLogDomain());
        ContentRecord record;
        const QelHttp::HttpResponse reply = ContentDownloadRequest(&client, ToWide(url, "UTF-8"), record);
        const std::string header = TextOf(reply.Header);
        const std::string id = record.id;
        ContentStore::Instance().Put(std::move(record));
        int32_t status = CopyOut(id, contentId);
        if (status != 0) {
            logger.Error(L"copy contentId string error");
            return status;
        }
        if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %ls", name, ToWide(id, "char").c_str());
        *httpStatus = reply.StatusCode;
        status = CopyOut(header, httpResponse);
        if (status != 0) {
            logger.Error(L"copy httpResponse string error");
            return status;
        }
        LogResponseHeader(name, header);
        return 0;
    });
}

OVKX_API int32_t OvkxContentUpload(const char* contentId, const char* url, int32_t* httpStatus, char** httpResponse)
{
    const wchar_t* name = L"OvkxContentUpload";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: contentId=%ls, url=%ls", name, ArgumentText(contentId).c_str(),
                      LoggedUrlArgument(url).c_str());
    if (contentId == nullptr || url == nullptr)
        return RefuseArgument(name, L"contentId or url is null");
    if (httpStatus == nullptr || httpResponse == nullptr)
        return RefuseArgument(name, L"httpStatus or httpResponse is null");
    if (!IsContentId(contentId))
        return RefuseArgument(name, L"bad contentId");
    return RunTransfer(name, [&]() -> int32_t {
        const ContentRecord* record = ContentStore::Instance().Find(contentId);
        if (record == nullptr)
            return static_cast<int32_t>(0x87820013);
        QelHttp::CurlHttpClient client(ExtensionLogDomain());
        const QelHttp::HttpResponse reply = ContentUploadRequest(&client, ToWide(url, "UTF-8"), *record);
        *httpStatus = reply.StatusCode;
        const std::string header = TextOf(reply.Header);
        const int32_t status = CopyOut(header + TextOf(reply.Body), httpResponse);
        if (status != 0) {
            logger.Error(L"copy httpResponse string error");
            return status;
        }
        LogResponseHeader(name, header);
        return 0;
    });
}

OVKX_API int32_t OvkxSetCookie(const char* data)
{
    const wchar_t* name = L"OvkxSetCookie";
    const NamedLogger& logger = ExtensionLogger();
    logger.Debug(name);
    if (data == nullptr) {
        logger.Error(L"data is null");
        return kInvalidArgument;
    }
    // One header line: the text must not end it and start another.
    if (!qelwin::IsHeaderText(std::string_view(data)))
        return RefuseArgument(name, L"data holds CR or LF");
    return RunExport(name, [&]() {
        ExtensionCookie() = ToWide(data, "UTF-8");
        return 0;
    });
}

} // extern "C"
