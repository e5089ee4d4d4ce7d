// One answer of the update service through everything that reads answers:
// parsing, both schemas, the envelope and payload readers, Base64 and the
// ZIP extraction, within the product's default limits.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <zip.h>

#include "common/QelHelpers.h"
#include "platform/TextConv.h"
#include "upgrade/AnswerReaders.h"
#include "upgrade/ResponseValidator.h"
#include "upgrade/UpgradeText.h"
#include "upgrade/XMLException.h"

namespace {

// Both validators are function-local statics, built on the first call and shared by all later
// inputs, so a fuzzing run does not construct them again for each answer. Any name but "list"
// selects the getfile schema.
ResponseValidator& Validator(const char* file)
{
    static ResponseValidator fileList(std::string(QEL_UPGRADE_SCHEMA_DIR) + "/qelupgr_getfilelist_A_v1.rng");
    static ResponseValidator oneFile(std::string(QEL_UPGRADE_SCHEMA_DIR) + "/qelupgr_getfile_A_v1.rng");
    return std::string(file) == "list" ? fileList : oneFile;
}

// Items named like the entries of the answer's archive, so that extraction
// runs past the name checks.
std::vector<DownloadItem> ItemsForArchive(const ResponseDocument& answer)
{
    std::vector<DownloadItem> items;
    std::vector<xmlNodePtr> zips = answer.evaluate("//ZIP", nullptr);
    if (zips.empty())
        return items;
    size_t length = 0;
    // The decoded buffer must outlive the archive: with a free flag of 0, libzip reads it in place
    // and neither copies nor frees it. Declared here, it is released on return, after zip_discard.
    std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
        qel_base64_decode(answer.text(zips.front()).value_or("").c_str(), &length), &std::free);
    if (!bytes)
        return items;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.get(), length, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // Opening takes over the source only when it succeeds. After a failure the source still
    // belongs to this function; after a success zip_discard releases it.
    if (!archive && source)
        zip_source_free(source);
    zip_error_fini(&error);
    if (!archive)
        return items;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // zip_get_name can return null, which becomes an empty path here. An entry "bin/a.dll"
        // becomes the item path "bin\a.dll".
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        DownloadItem item;
        item.location = FileLocation::ProgramFolder;
        item.path = SlashesToBackslashes(qelwin::Utf8ToWideLossy(name ? name : ""));
        items.push_back(std::move(item));
    }
    zip_discard(archive);
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TransferLimits limits;
    // xmlReadMemory takes an int, so the INT_MAX bound keeps the cast below from changing the
    // size.
    if (size > limits.answerBytes || size > INT_MAX)
        return 0;
    xmlDocPtr parsed = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), "answer.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!parsed)
        return 0;
    for (const char* schema : {"list", "file"}) {
        try {
            // A rejection is swallowed on purpose: the readers below then also run on documents
            // that neither schema accepts.
            Validator(schema).validate(parsed);
        } catch (const XMLException&) {
        }
    }
    ResponseDocument answer;
    answer.reset(parsed);
    ReadAnswerEnvelope(answer, L"Fuzz: ");
    UpdateFileList remote;
    std::vector<uint32_t> version;
    ReadFileListPayload(answer, remote, version);
    unsigned char* content = nullptr;
    uint32_t length = 0;
    // Only a result of 0 is taken to mean that `content` holds a buffer to free.
    if (ReadFilePayload(answer, &content, &length) == 0)
        std::free(content);
    std::vector<DownloadItem> items = ItemsForArchive(answer);
    try {
        // A runtime_error counts as an ordinary refusal. An exception of an unrelated type leaves
        // the function and ends the run as a crash.
        ReadZipPayload(answer, items, limits);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
