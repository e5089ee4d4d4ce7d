// The exports of the PDF signature options: setters change one field,
// getters read what the next signature receives from a block built anew.
#include "ExportFrame.h"
#include "ExtText.h"
#include "OutBuffer.h"
#include "PdfOptions.h"

#include <pennonext/QelPennonExt.h>

namespace QelPennonExt {
namespace {

// The same value that OvkxException gives for its InvalidState code.
constexpr int32_t kOptionsNotBuilt = static_cast<int32_t>(0x8782000a);

// "<name>: <label>=<value> " then the field set from UTF-8.
int32_t SetText(const wchar_t* name, const wchar_t* label, const char* value, std::wstring PdfOptions::*field,
                const wchar_t* nullText)
{
    const NamedLogger& logger = ExtensionLogger();
    // The level is tested first so that the argument is not converted for a line nobody writes.
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: %ls=%ls ", name, label, ArgumentText(value).c_str());
    if (value == nullptr)
        return RefuseArgument(name, nullText);
    return RunExport(name, [&]() {
        // The member pointer selects the field, so one body serves all text setters. ToWide
        // answers bytes that are not UTF-8 with empty text, so such a value clears the field and
        // the call still returns 0.
        PdfOptions::Instance().*field = ToWide(value, "UTF-8");
        return 0;
    });
}

int32_t SetImage(const wchar_t* name, const char* value, std::string PdfOptions::*field)
{
    ExtensionLogger().Debug(name);
    if (value == nullptr)
        return RefuseArgument(name, L"image is null");
    return RunExport(name, [&]() {
        // The text is stored as it came, neither decoded nor checked here; null is the one value
        // refused. An empty string therefore replaces an earlier image text.
        PdfOptions::Instance().*field = value;
        return 0;
    });
}

int32_t SetFloat(const wchar_t* name, const wchar_t* label, float value, float PdfOptions::*field)
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: %ls=%g", name, label, static_cast<double>(value));
    // Any number is accepted, without a range check. A plain assignment cannot throw, so this
    // setter does without RunExport.
    PdfOptions::Instance().*field = value;
    return 0;
}

// Builds the block and hands it to `read`, which answers 0 or a status.
template <typename Read>
int32_t Get(const wchar_t* name, const void* out, const wchar_t* nullText, Read read)
{
    ExtensionLogger().Debug(name);
    // Taking the output as const void* lets one null check serve the text, float and page getters.
    // It comes before the block is built, so a bad call costs no build.
    if (out == nullptr)
        return RefuseArgument(name, nullText);
    return RunExport(name, [&]() -> int32_t {
        // The getters answer from a freshly built block rather than from the stored fields, so
        // they show what the next signature will use. The pointer is read within this call and not
        // released here, so readers must copy what they need before returning.
        const PadesSignParams* params = PdfOptions::Instance().BuildPadesParams();
        if (params == nullptr)
            return kOptionsNotBuilt;
        return read(*params);
    });
}

// A text of the block (none: nothing written) as a new UTF-8 buffer.
int32_t GetText(const wchar_t* name, char** out, const wchar_t* nullText,
                const char16_t* (*field)(const PadesSignParams&))
{
    return Get(name, out, nullText, [&](const PadesSignParams& params) -> int32_t {
        const char16_t* text = field(params);
        // A missing text counts as success and leaves the output pointer untouched, so a host
        // should set it to null before the call to tell this case from an empty text.
        if (text == nullptr)
            return 0;
        const std::wstring wide = FromUtf16(text);
        const std::string utf8 = ToUtf8(wide);
        const NamedLogger& logger = ExtensionLogger();
        // An empty conversion of a non-empty text can only mean that the encoding failed; an empty
        // text passes and becomes a buffer holding just the terminator.
        if (utf8.empty() && !wide.empty()) {
            logger.Error(L"utf8 encode error");
            return kUnexpected;
        }
        // On success the host owns the new buffer and releases it with OvkxFreeBuffer.
        const int32_t status = CopyOut(utf8, out);
        if (status != 0)
            logger.Error(L"copy string error");
        else if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %ls", name, wide.c_str());
        return status;
    });
}

// A number of the visible block (invisible: nothing written).
int32_t GetFloat(const wchar_t* name, float* out, const wchar_t* nullText, float PadesVisibleSignature::*field)
{
    return Get(name, out, nullText, [&](const PadesSignParams& params) {
        // Without a visible block there are no coordinates: the call returns 0 and the host's
        // variable keeps its old value.
        if (params.visible == nullptr)
            return 0;
        *out = params.visible->*field;
        const NamedLogger& logger = ExtensionLogger();
        if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %g", name, static_cast<double>(*out));
        return 0;
    });
}

} // namespace
} // namespace QelPennonExt

using namespace QelPennonExt;

extern "C" {

OVKX_API int32_t OvkxPdfOptionsGetDescription(char** description)
{
    // The description belongs to the visible part of the block, so an invisible signature has none
    // and GetText writes nothing. Reason, signer name and location sit in the block itself and are
    // read for either kind.
    return GetText(L"OvkxPdfOptionsGetDescription", description, L"description is null",
                   [](const PadesSignParams& p) { return p.visible != nullptr ? p.visible->description : nullptr; });
}

OVKX_API int32_t OvkxPdfOptionsSetDescription(const char* description)
{
    return SetText(L"OvkxPdfOptionsSetDescription", L"description", description, &PdfOptions::description,
                   L"description is null");
}

OVKX_API int32_t OvkxPdfOptionsGetPdfSignReason(char** reason)
{
    return GetText(L"OvkxPdfOptionsGetPdfSignReason", reason, L"reason is null",
                   [](const PadesSignParams& p) { return p.reason; });
}

OVKX_API int32_t OvkxPdfOptionsSetPdfSignReason(const char* reason)
{
    return SetText(L"OvkxPdfOptionsSetPdfSignReason", L"reason", reason, &PdfOptions::signReason,
                   L"reason is null");
}

OVKX_API int32_t OvkxPdfOptionsGetSignerName(char** name)
{
    return GetText(L"OvkxPdfOptionsGetSignerName", name, L"name is null",
                   [](const PadesSignParams& p) { return p.signerName; });
}

OVKX_API int32_t OvkxPdfOptionsSetSignerName(const char* name)
{
    return SetText(L"OvkxPdfOptionsSetSignerName", L"name", name, &PdfOptions::signerName, L"name is null");
}

OVKX_API int32_t OvkxPdfOptionsGetSignLocation(char** location)
{
    return GetText(L"OvkxPdfOptionsGetSignLocation", location, L"location is null",
                   [](const PadesSignParams& p) { return p.location; });
}

OVKX_API int32_t OvkxPdfOptionsSetSignLocation(const char* location)
{
    return SetText(L"OvkxPdfOptionsSetSignLocation", L"location", location, &PdfOptions::signLocation,
                   L"location is null");
}

OVKX_API int32_t OvkxPdfOptionsGetSignaturePage(int32_t* page)
{
    const wchar_t* name = L"OvkxPdfOptionsGetSignaturePage";
    // The page is an integer, so GetFloat cannot read it; the handling of an invisible signature
    // is the same, with nothing written and 0 returned.
    return Get(name, page, L"page is null", [&](const PadesSignParams& params) {
        if (params.visible == nullptr)
            return 0;
        *page = params.visible->page;
        const NamedLogger& logger = ExtensionLogger();
        if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %i", name, *page);
        return 0;
    });
}

OVKX_API int32_t OvkxPdfOptionsSetSignaturePage(int32_t page)
{
    const wchar_t* name = L"OvkxPdfOptionsSetSignaturePage";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: page=%i", name, page);
    // The lowest page accepted is -1: -1 and 0 are stored, -2 is refused and the former page
    // stays.
    if (page < -1)
        return RefuseArgument(name, L"page < -1");
    PdfOptions::Instance().signaturePage = page;
    return 0;
}

OVKX_API int32_t OvkxPdfOptionsGetSignatureType(int32_t* type)
{
    const wchar_t* name = L"OvkxPdfOptionsGetSignatureType";
    const NamedLogger& logger = ExtensionLogger();
    logger.Debug(name);
    if (type == nullptr)
        return RefuseArgument(name, L"type is null");
    *type = PdfOptions::Instance().signatureType;
    if (logger.IsInfoEnabled())
        logger.InfoF(L"%ls: response %i", name, *type);
    return 0;
}

OVKX_API int32_t OvkxPdfOptionsSetSignatureType(int32_t type)
{
    const wchar_t* name = L"OvkxPdfOptionsSetSignatureType";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: type=%i", name, type);
    // Valid types run from 0 up to and including kInvisible, so that constant has to remain the
    // highest type. A refused value leaves the stored type as it was.
    if (type < 0 || type > PdfOptions::kInvisible)
        return RefuseArgument(name, L"type is out of range");
    PdfOptions::Instance().signatureType = type;
    return 0;
}

OVKX_API int32_t OvkxPdfOptionsGetPosX(float* posX)
{
    // The setter writes posX and this getter reads the block's left edge, so a value comes back
    // only through the build. With an invisible signature, setting 10 and reading again leaves the
    // host's variable unchanged.
    return GetFloat(L"OvkxPdfOptionsGetPosX", posX, L"posX is null", &PadesVisibleSignature::left);
}

OVKX_API int32_t OvkxPdfOptionsSetPosX(float posX)
{
    return SetFloat(L"OvkxPdfOptionsSetPosX", L"posX", posX, &PdfOptions::posX);
}

OVKX_API int32_t OvkxPdfOptionsGetPosY(float* posY)
{
    // The vertical position is read from the bottom edge of the visible block, not from a top
    // edge.
    return GetFloat(L"OvkxPdfOptionsGetPosY", posY, L"posY is null", &PadesVisibleSignature::bottom);
}

OVKX_API int32_t OvkxPdfOptionsSetPosY(float posY)
{
    return SetFloat(L"OvkxPdfOptionsSetPosY", L"posY", posY, &PdfOptions::posY);
}

OVKX_API int32_t OvkxPdfOptionsGetWidth(float* width)
{
    return GetFloat(L"OvkxPdfOptionsGetWidth", width, L"width is null", &PadesVisibleSignature::width);
}

OVKX_API int32_t OvkxPdfOptionsSetWidth(float width)
{
    return SetFloat(L"OvkxPdfOptionsSetWidth", L"width", width, &PdfOptions::width);
}

OVKX_API int32_t OvkxPdfOptionsGetHeight(float* height)
{
    return GetFloat(L"OvkxPdfOptionsGetHeight", height, L"height is null", &PadesVisibleSignature::height);
}

OVKX_API int32_t OvkxPdfOptionsSetHeight(float height)
{
    return SetFloat(L"OvkxPdfOptionsSetHeight", L"height", height, &PdfOptions::height);
}

OVKX_API int32_t OvkxPdfOptionsLoadBackgroundImage(const char* image)
{
    // The argument is a C string, so the stored text ends at its first zero byte; binary image
    // data cannot be passed in raw form.
    return SetImage(L"OvkxPdfOptionsLoadBackgroundImage", image, &PdfOptions::backgroundImage);
}

OVKX_API int32_t OvkxPdfOptionsLoadSignatureImage(const char* image)
{
    return SetImage(L"OvkxPdfOptionsLoadSignatureImage", image, &PdfOptions::signatureImage);
}

} // extern "C"
