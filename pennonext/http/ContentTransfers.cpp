/*
 * Runs a download or an upload on a client that the caller supplies and keeps. Both directions
 * pass through one preparation step, which resets the client and applies the shared bounds and
 * cookie, so nothing may be set on the client before it. A record's data is base64 text whichever
 * way the body arrived, and its transfer flag tells the upload whether to send that text or the
 * decoded bytes. The bounds and the cookie are process-wide and have no lock.
 */
#include "ContentTransfers.h"

#include "ExtText.h"
#include "ExtensionLog.h"
#include "MultipartBody.h"
#include "OvkxException.h"

#include <qelhttp/CurlHttpClient.h>
#include <qelhttp/HttpReplyValues.h>

#include <utility>

namespace QelPennonExt {
namespace {

void Prepare(QelHttp::CurlHttpClient* client)
{
    if (client == nullptr)
        ThrowOvkxException(OvkxException::InvalidState, L"HTTP client is not set.");
    client->Reset();
    const TransferBounds& bounds = ContentTransferBounds();
    client->MaxHeaderBytes = bounds.maxHeaderBytes;
    client->MaxBodyBytes = bounds.maxBodyBytes;
    client->TooLargeCode = 103;
    client->LowSpeedLimit = bounds.lowSpeedLimit;
    client->LowSpeedTime = bounds.lowSpeedTime;
    client->Timeout = bounds.timeout;
    client->Cookie = ExtensionCookie();
}

} // namespace

std::wstring OneLineHeader(const std::wstring& text)
{
    // Trimming comes first so that closing line ends do not turn into spaces: "A: 1\r\nB:
    // 2\r\n\r\n" gives "A: 1 B: 2".
    return ReplaceAllW(TrimW(text, L" \t\r\n"), L"\r\n", L" ");
}

TransferBounds& ContentTransferBounds()
{
    // Allocated once and never deleted, so the reference stays valid even while static objects are
    // destroyed at exit.
    static TransferBounds* bounds = new TransferBounds();
    return *bounds;
}

std::wstring& ExtensionCookie()
{
    static std::wstring* cookie = new std::wstring();
    return *cookie;
}

QelHttp::HttpResponse ContentDownloadRequest(QelHttp::CurlHttpClient* client, const std::wstring& url,
                                             ContentRecord& record)
{
    Prepare(client);
    QelHttp::HttpResponse reply = client->Get(url);
    if (reply.Body.empty())
        ThrowOvkxException(OvkxException::EmptyDownload);
    const bool base64 = QelHttp::IsBase64Transfer(reply);
    std::string data;
    if (base64) {
        data.assign(reply.Body.begin(), reply.Body.end());
    } else {
        // Three bytes become four characters, so body and text together take over twice the body's
        // size until the body is released.
        QelHttp::Base64EncodeHttp(reply.Body.data(), reply.Body.size(), data);
    }
    // The body is let go before the record takes the text.
    std::vector<unsigned char>().swap(reply.Body);
    if (data.empty())
        ThrowOvkxException(OvkxException::EmptyDownload);
    // The record is first touched here, after both checks for emptiness, so those exceptions leave
    // it as it was.
    record.id = NewContentId();
    record.data = std::move(data);
    record.contentType = reply.ContentType;
    record.name = QelHttp::DispositionName(reply);
    record.fileName = QelHttp::DispositionFileName(reply);
    record.fileNameStar = QelHttp::DispositionFileNameStar(reply);
    record.base64Transfer = base64;
    return reply;
}

QelHttp::HttpResponse ContentUploadRequest(QelHttp::CurlHttpClient* client, const std::wstring& url,
                                           const ContentRecord& record)
{
    if (client == nullptr)
        ThrowOvkxException(OvkxException::InvalidState, L"HTTP client is not set.");
    MultipartPart part;
    part.contentType = record.contentType;
    part.name = record.name;
    part.fileName = record.fileName;
    part.fileNameStar = record.fileNameStar;
    part.base64Transfer = record.base64Transfer;
    // Built before the client is reset, so a part header refused for a line break throws with the
    // client untouched.
    const MultipartBody body(part, record.data);
    static const NamedLogger logger(L"HttpPost");
    if (logger.IsDebugEnabled())
        logger.DebugF(L"HTTP header: %ls", OneLineHeader(body.PartHeader()).c_str());
    Prepare(client);
    // Has to follow Prepare, whose Reset comes first, and must carry the boundary that this very
    // body was built with.
    client->ContentType = body.ContentType();
    return client->Post(url.c_str(), body.Bytes().data(), body.Bytes().size());
}

} // namespace QelPennonExt
