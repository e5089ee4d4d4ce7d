// The signature exports: CMS, CAdES and PAdES signatures and co-signatures
// of base64 data or of stored contents with the signer of the properties,
// through the store that the user key store opened. A stored content's
// signature is stored as a new content.
#include "ContentStore.h"
#include "ExportFrame.h"
#include "ExtText.h"
#include "OutBuffer.h"
#include "PdfOptions.h"
#include "PropertyStore.h"
#include "QelPennonDll.h"

#include <pennonext/QelPennonExt.h>

#include <functional>

namespace QelPennonExt {
namespace {

constexpr int32_t kContentNotFound = static_cast<int32_t>(0x87820013);

// The data of a content argument: a stored content's, or the text itself.
const std::string* Resolved(const char* content, std::string& given)
{
    if (!IsContentId(content)) {
        given = content;
        return &given;
    }
    const ContentRecord* record = ContentStore::Instance().Find(content);
    return record != nullptr ? &record->data : nullptr;
}

using SignCall = std::function<int32_t(QelPennonDll&, const std::string& cert, const std::string& data,
                                       const std::string& original, std::string& signature)>;

int32_t Sign(const wchar_t* name, const char* content, const char* original, char** signedContent,
             const wchar_t* suffix, const SignCall& call)
{
    return RunExport(name, [&]() -> int32_t {
        std::string givenData, givenOriginal;
        const std::string* data = Resolved(content, givenData);
        const std::string* originalData = original != nullptr ? Resolved(original, givenOriginal) : &givenOriginal;
        if (data == nullptr || originalData == nullptr)
            return kContentNotFound;
        // Without the library no signer is chosen either.
        if (!QelPennonDll::Instance().IsLoaded())
            return QelPennonDll::kNotLoaded;
        PropertyStore& properties = PropertyStore::Instance();
        const std::string signer = properties.GetSignerCertificate().Pem();
        std::string signature;
        ThrowOnFailure(call(QelPennonDll::Instance(), signer, *data, *originalData, signature));
        try {
            properties.Save();
        } catch (...) {
        }
        std::string result = signature;
        if (IsContentId(content)) {
            const ContentRecord* record = ContentStore::Instance().AddSignedResult(content, signature, suffix);
            if (record == nullptr)
                return kContentNotFound;
            result = record->id;
        }
        const NamedLogger& logger = ExtensionLogger();
        const int32_t status = CopyOut(result, signedContent);
        if (status != 0)
            logger.Error(L"copy string error");
        else if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %ls", name, ShortResponse(result).c_str());
        return status;
    });
}

constexpr const wchar_t* kNullContent = L"content or signedContent is null";

// The three CMS exports of one content.
int32_t CmsSign(const wchar_t* name, const char* content, char** signedContent, const wchar_t* suffix,
                int32_t (QelPennonDll::*method)(const std::string&, const std::string&, std::string&))
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: content=%ls", name, ContentArgumentText(content).c_str());
    if (content == nullptr || signedContent == nullptr)
        return RefuseArgument(name, kNullContent);
    return Sign(name, content, nullptr, signedContent, suffix,
                [&](QelPennonDll& dll, const std::string& cert, const std::string& data, const std::string&,
                    std::string& out) { return (dll.*method)(cert, data, out); });
}

// The three CAdES exports of one content.
int32_t CadesSign(const wchar_t* name, const char* content, int32_t profile, char** signedContent,
                  const wchar_t* suffix,
                  int32_t (QelPennonDll::*method)(const std::string&, const std::string&, int32_t, std::string&))
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: profile=%i, content=%ls ", name, profile, ContentArgumentText(content).c_str());
    if (content == nullptr || signedContent == nullptr)
        return RefuseArgument(name, kNullContent);
    return Sign(name, content, nullptr, signedContent, suffix,
                [&](QelPennonDll& dll, const std::string& cert, const std::string& data, const std::string&,
                    std::string& out) { return (dll.*method)(cert, data, profile, out); });
}

} // namespace
} // namespace QelPennonExt

using namespace QelPennonExt;

extern "C" {

OVKX_API int32_t OvkxCmsSign(const char* content, char** signedContent)
{
    return CmsSign(L"OvkxCmsSign", content, signedContent, L".p7m", &QelPennonDll::SignCms);
}

OVKX_API int32_t OvkxCmsSignDetached(const char* content, char** signedContent)
{
    return CmsSign(L"OvkxCmsSignDetached", content, signedContent, L".p7s", &QelPennonDll::SignCmsDetached);
}

OVKX_API int32_t OvkxCmsCoSign(const char* content, char** signedContent)
{
    return CmsSign(L"OvkxCmsCoSign", content, signedContent, L".p7m", &QelPennonDll::CoSignCms);
}

OVKX_API int32_t OvkxCmsCoSignDetached(const char* content, const char* originalContent, char** signedContent)
{
    const wchar_t* name = L"OvkxCmsCoSignDetached";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: content=%ls, originalContent=%ls", name,
                      content == nullptr ? L"null" : NumberToWide(std::string(content).size()).c_str(),
                      ContentArgumentText(originalContent).c_str());
    if (content == nullptr || signedContent == nullptr || originalContent == nullptr)
        return RefuseArgument(name, L"content, signedContent or originalContent is null");
    return Sign(name, content, originalContent, signedContent, L".p7s",
                [](QelPennonDll& dll, const std::string& cert, const std::string& data, const std::string& original,
                   std::string& out) { return dll.CoSignCmsDetached(cert, data, original, out); });
}

OVKX_API int32_t OvkxCadesSign(const char* content, int32_t profile, char** signedContent)
{
    return CadesSign(L"OvkxCadesSign", content, profile, signedContent, L".p7m", &QelPennonDll::SignCades);
}

OVKX_API int32_t OvkxCadesSignDetached(const char* content, int32_t profile, char** signedContent)
{
    return CadesSign(L"OvkxCadesSignDetached", content, profile, signedContent, L".p7s",
                     &QelPennonDll::SignCadesDetached);
}

OVKX_API int32_t OvkxCadesCoSign(const char* content, int32_t profile, char** signedContent)
{
    return CadesSign(L"OvkxCadesCoSign", content, profile, signedContent, L".p7m", &QelPennonDll::CoSignCades);
}

OVKX_API int32_t OvkxCadesCoSignDetached(const char* content, const char* originalContent, int32_t profile,
                                         char** signedContent)
{
    const wchar_t* name = L"OvkxCadesCoSignDetached";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: profile=%i, content=%ls, originalContent=%ls", name, profile,
                      content == nullptr ? L"null" : NumberToWide(std::string(content).size()).c_str(),
                      ContentArgumentText(originalContent).c_str());
    if (content == nullptr || originalContent == nullptr || signedContent == nullptr)
        return RefuseArgument(name, L"content, originalContent or signedContent is null");
    return Sign(name, content, originalContent, signedContent, L".p7s",
                [&](QelPennonDll& dll, const std::string& cert, const std::string& data,
                    const std::string& original, std::string& out) {
                    return dll.CoSignCadesDetached(cert, data, original, profile, out);
                });
}

// The profile is logged only: the signature gets the block of the PDF
// options, whose profile is 0.
OVKX_API int32_t OvkxPadesSign(const char* content, int32_t profile, char** signedContent)
{
    const wchar_t* name = L"OvkxPadesSign";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: profile=%i, content=%ls ", name, profile, ContentArgumentText(content).c_str());
    if (content == nullptr || signedContent == nullptr)
        return RefuseArgument(name, kNullContent);
    return Sign(name, content, nullptr, signedContent, L"",
                [](QelPennonDll& dll, const std::string& cert, const std::string& data, const std::string&,
                   std::string& out) {
                    const PadesSignParams* params = PdfOptions::Instance().BuildPadesParams();
                    if (params == nullptr)
                        return static_cast<int32_t>(0x8782000a);
                    return dll.SignPades(cert, data, params, out);
                });
}

} // extern "C"
