#include "upgrade/UpdateDownloader.h"

#include <memory>

#include "common/LoggedUrl.h"
#include "platform/TextConv.h"
#include "upgrade/AnswerReaders.h"
#include "upgrade/HTTPSException.h"
#include "upgrade/ResponseValidator.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeText.h"
#include "upgrade/XMLException.h"

namespace {

constexpr int32_t kWriterFailed = -1;

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

bool Ok(int written)
{
    return written >= 0;
}

bool WriteTextElement(xmlTextWriterPtr writer, const char* name, const std::string& text)
{
    return Ok(xmlTextWriterWriteElement(writer, X(name), X(text.c_str())));
}

// <File><Location>..</Location><Path>..</Path></File> of one item.
int32_t WriteFileElement(xmlTextWriterPtr writer, const DownloadItem& item)
{
    std::string path;
    if (int32_t result = WideToUtf8(BackslashesToSlashes(item.path), path); result != QELUPGR_OK)
        return result;
    if (!Ok(xmlTextWriterStartElement(writer, X("File"))) ||
        !WriteTextElement(writer, "Location", FileLocationToText(item.location)) ||
        !WriteTextElement(writer, "Path", path) || !Ok(xmlTextWriterEndElement(writer)))
        return kWriterFailed;
    return QELUPGR_OK;
}

int32_t WriteDownloadRequest(xmlTextWriterPtr writer, const char* zip, const std::function<int32_t()>& content)
{
    if (!Ok(xmlTextWriterStartElement(writer, X("DownloadRequest"))) ||
        !Ok(xmlTextWriterWriteAttribute(writer, X("zip"), X(zip))))
        return kWriterFailed;
    if (int32_t result = content(); result != QELUPGR_OK)
        return result;
    return Ok(xmlTextWriterEndElement(writer)) ? QELUPGR_OK : kWriterFailed;
}

struct WriterDeleter {
    void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
};
struct BufferDeleter {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

} // namespace

UpdateDownloader::UpdateDownloader(const Config& config, ProgressFunction progress)
    : config(config), progress(std::move(progress))
{
}

int32_t UpdateDownloader::Exchange(const wchar_t* prefix, const char* subType, const char* schemaFile,
                                   const BodyWriter& writeBody, const PayloadReader& readPayload)
{
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    std::unique_ptr<xmlTextWriter, WriterDeleter> writer(buffer ? xmlNewTextWriterMemory(buffer.get(), 0) : nullptr);
    if (!writer) {
        WriteLog(QELUPGR_LOG_ERROR, L"%lsChyba při inicializaci XML popisovače.", prefix);
        return QELUPGR_ERR_REQUEST;
    }
    xmlTextWriterPtr w = writer.get();
    bool written = Ok(xmlTextWriterSetIndent(w, 1)) && Ok(xmlTextWriterSetIndentString(w, X("  "))) &&
                   Ok(xmlTextWriterStartDocument(w, "1.0", "utf-8", nullptr)) &&
                   Ok(xmlTextWriterStartElement(w, X("QEL"))) && Ok(xmlTextWriterStartElement(w, X("Request"))) &&
                   Ok(xmlTextWriterWriteAttribute(w, X("product_version"), X("1.0"))) &&
                   Ok(xmlTextWriterWriteAttribute(w, X("product_name"), X("Qel Upgrade"))) &&
                   Ok(xmlTextWriterStartElement(w, X("Header"))) && Ok(xmlTextWriterStartElement(w, X("Type"))) &&
                   Ok(xmlTextWriterWriteAttribute(w, X("version"), X("1"))) &&
                   Ok(xmlTextWriterWriteString(w, X("qel_upgrade"))) && Ok(xmlTextWriterEndElement(w)) &&
                   WriteTextElement(w, "SubType", subType) && WriteTextElement(w, "ClientApp", config.getClientApp()) &&
                   WriteTextElement(w, "DistroID", config.getDistroID()) && Ok(xmlTextWriterEndElement(w)) &&
                   Ok(xmlTextWriterStartElement(w, X("Body")));
    int32_t bodyResult = written ? writeBody(w) : kWriterFailed;
    if (bodyResult == QELUPGR_ERR_TEXT_CONVERSION)
        return bodyResult;
    written = bodyResult == QELUPGR_OK && Ok(xmlTextWriterEndDocument(w));
    writer.reset(); // flushes the document into the buffer
    if (!written) {
        WriteLog(QELUPGR_LOG_ERROR, L"%lsNepodařilo se sestavit žádost", prefix);
        return QELUPGR_ERR_REQUEST;
    }
    std::string request(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                        static_cast<size_t>(xmlBufferLength(buffer.get())));

    if (std::wstring(prefix) == L"GetFileList: ")
        WriteLog(QELUPGR_LOG_INFO, L"GetFileList: Creating RequestPoster object. Address= %ls, AgentName=%ls",
                 qelstd::LoggedUrl(qelwin::Utf8ToWideLossy(config.getAddress())).c_str(), config.getAgentNameP());
    RequestPoster poster(config.getAddress(), config.getAgentName(), config.getTransferLimits());
    try {
        ResponseValidator validator(config.getRelaxNGPath() + schemaFile);
        poster.post(request, validator, progress);
        int32_t result = ReadAnswerEnvelope(poster.document(), prefix);
        return result == QELUPGR_OK ? readPayload(poster.document()) : result;
    } catch (const HTTPSException& e) {
        WriteLog(QELUPGR_LOG_ERROR, L"%lsNastala vyjímka v HTTP(S) komunikaci: %ls.", prefix,
                 qelwin::Utf8ToWideLossy(e.what()).c_str());
        return QELUPGR_ERR_HTTPS;
    } catch (const XMLException& e) {
        WriteLog(QELUPGR_LOG_ERROR, L"%lsNastala vyjímka ve validaci XML odpovědi: %ls.", prefix,
                 qelwin::Utf8ToWideLossy(e.what()).c_str());
        return QELUPGR_ERR_ANSWER;
    } catch (const std::exception& e) {
        WriteLog(QELUPGR_LOG_ERROR, L"%lsNastala neidentifikovatelná vyjímka: %ls.", prefix,
                 qelwin::Utf8ToWideLossy(e.what()).c_str());
        return QELUPGR_ERR_EXCEPTION;
    } catch (...) {
        WriteLog(QELUPGR_LOG_ERROR, L"%lsNastala neidentifikovatelná vyjímka: %ls.", prefix, L"unknown");
        return QELUPGR_ERR_EXCEPTION;
    }
}

int32_t UpdateDownloader::GetFileList(UpdateFileList* remote, std::vector<uint32_t>* remoteVersion)
{
    if (!remote || !remoteVersion) {
        WriteLog(QELUPGR_LOG_ERROR, L"GetFileList: Fuknce byla zavolána s neplatnými parametry.");
        return QELUPGR_ERR_ARGUMENT;
    }
    return Exchange(
        L"GetFileList: ", "getfilelist", "qelupgr_getfilelist_A_v1.rng", [](xmlTextWriterPtr) { return QELUPGR_OK; },
        [&](const ResponseDocument& answer) { return ReadFileListPayload(answer, *remote, *remoteVersion); });
}

int32_t UpdateDownloader::GetFile(const DownloadItem* item, unsigned char** content, uint32_t* length)
{
    if (!item || !content || !length) {
        WriteLog(QELUPGR_LOG_ERROR, L"GetFile: Fuknce byla zavolána s neplatnými parametry.");
        return QELUPGR_ERR_ARGUMENT;
    }
    return Exchange(
        L"GetFile: ", "getfile", "qelupgr_getfile_A_v1.rng",
        [&](xmlTextWriterPtr writer) {
            return WriteDownloadRequest(writer, "no", [&] { return WriteFileElement(writer, *item); });
        },
        [&](const ResponseDocument& answer) { return ReadFilePayload(answer, content, length); });
}

int32_t UpdateDownloader::GetZipFile(std::vector<DownloadItem>* items)
{
    if (!items) {
        WriteLog(QELUPGR_LOG_ERROR, L"GetZipFile: Fuknce byla zavolána s neplatnými parametry.");
        return QELUPGR_ERR_ARGUMENT;
    }
    return Exchange(
        L"GetZipFile: ", "getfile", "qelupgr_getfile_A_v1.rng",
        [&](xmlTextWriterPtr writer) {
            return WriteDownloadRequest(writer, "yes", [&]() -> int32_t {
                if (!Ok(xmlTextWriterStartElement(writer, X("FileList"))))
                    return kWriterFailed;
                for (const DownloadItem& item : *items) {
                    if (int32_t result = WriteFileElement(writer, item); result != QELUPGR_OK)
                        return result;
                }
                return Ok(xmlTextWriterEndElement(writer)) ? QELUPGR_OK : kWriterFailed;
            });
        },
        [&](const ResponseDocument& answer) { return ReadZipPayload(answer, *items, config.getTransferLimits()); });
}
