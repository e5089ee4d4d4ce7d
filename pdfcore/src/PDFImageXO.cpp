#include "pdfcore/PDFImageXO.h"

#include "EntryRules.h"
#include "FormContent.h"
#include "NewObjects.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"

namespace QelPDFCoreLib {
namespace {
const wchar_t kChannel[] = L"QelPDFCore.PDFImageXO";
const wchar_t kClass[] = L"PDFImageXO";
const rules::KeyList kMandatory = {L"Subtype", L"Width", L"Height"};
constexpr int32_t kNotSupported = 1;
constexpr int32_t kBadArgument = 3;

const wchar_t* const kColorSpaceNames[] = {L"DeviceRGB", L"DeviceGray", L"DeviceCMYK",
                                           L"CalGray",   L"CalRGB",     L"Lab"};
} // namespace

PDFImageXO::PDFImageXO(const PDFToken* token) : PDFXObject(token), m_pLog(std::make_unique<LogChannel>(kChannel))
{
    if (token == nullptr)
        InitEntries();
}

PDFImageXO::PDFImageXO(const PDFImageXO& other) : PDFXObject(other), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFImageXO::~PDFImageXO() = default;

PDFImageXO* PDFImageXO::Clone() const
{
    return new PDFImageXO(*this);
}

void PDFImageXO::InitEntries()
{
    // Not the base's entries: an empty Subtype is no image's.
    SetDictEntryUnchecked(L"Type", new PDFName(L"XObject"), true);
    SetDictEntryUnchecked(L"Subtype", new PDFName(L"Image"), true);
    SetDictEntryUnchecked(L"Width", new PDFInteger(0), true);
    SetDictEntryUnchecked(L"Height", new PDFInteger(0), true);
    SetDictEntryUnchecked(L"ColorSpace", new PDFName(L"DeviceRGB"), true);
    SetDictEntryUnchecked(L"BitsPerComponent", new PDFInteger(8), true);
}

bool PDFImageXO::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFXObject::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (key == L"Subtype")
        return rules::IsNameWithText(value, doc, L"Image");
    if (rules::IsOneOf(key, {L"Width", L"Height", L"BitsPerComponent"}))
        return rules::IsInteger(value, doc);
    if (key == L"ColorSpace")
        return rules::IsName(value, doc) || rules::IsArray(value, doc);
    return true;
}

bool PDFImageXO::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFImageXO::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFXObject::IsMandatoryEntry(key);
}

void PDFImageXO::LoadFromMemory(const PDFBytes& bytes)
{
    switch (DetectImageFormat(bytes)) {
    case ImageFormat::JPEG: return DecodeJPEG(bytes);
    case ImageFormat::GIF: return DecodeGIF(bytes);
    case ImageFormat::PNG: return DecodePNG(bytes);
    case ImageFormat::NotSupported: break;
    }
    throw PDFException(L"Image format not supported", kNotSupported, kClass, L"LoadFromMemory");
}

void PDFImageXO::DecodeJPEG(const PDFBytes& bytes)
{
    Apply(DecodeJpegImage(bytes));
}

void PDFImageXO::DecodeGIF(const PDFBytes& bytes)
{
    DecodedImage image;
    if (!GifToRgb(bytes, image))
        throw PDFException(L"Bad GIF image format", kImageDecodeError, kClass, L"DecodeGIF");
    Apply(image);
}

void PDFImageXO::DecodePNG(const PDFBytes& bytes)
{
    Apply(DecodePngImage(bytes));
}

void PDFImageXO::Apply(const DecodedImage& image)
{
    const auto width = static_cast<int32_t>(image.width);
    const auto height = static_cast<int32_t>(image.height);
    if (!image.alpha.empty())
        SetAlphaChannel(image.alpha, width, height, 8);
    SetBPC(8);
    SetColorSpace(image.grey ? PDFColorSpace_DeviceGray : PDFColorSpace_DeviceRGB);
    SetDecodedData(image.samples, GetDoc());
    SetHeight(height);
    SetWidth(width);
}

void PDFImageXO::CheckSetterEditable(const wchar_t* method) const
{
    if (!isEditable())
        throw PDFException(L"Object is not editable", kClass, method, nullptr);
}

void PDFImageXO::SetChecked(const std::wstring& key, PDFObj* value, const wchar_t* refusal, const wchar_t* method)
{
    std::unique_ptr<PDFObj> owned(value);
    try {
        SetDictEntry(key, value, true);
        owned.release();
    } catch (const PDFException& e) {
        throw PDFException(refusal, kClass, method, &e);
    }
}

void PDFImageXO::SetWidth(int32_t width)
{
    CheckSetterEditable(L"SetWidth");
    SetChecked(L"Width", new PDFInteger(width), L"Can't set Width", L"SetWidth");
}

void PDFImageXO::SetWidth(PDFInteger* width)
{
    CheckSetterEditable(L"SetWidth");
    SetChecked(L"Width", width, L"Can't set Width", L"SetWidth");
}

void PDFImageXO::SetHeight(int32_t height)
{
    CheckSetterEditable(L"SetHeight");
    SetChecked(L"Height", new PDFInteger(height), L"Can't set Height", L"SetHeight");
}

void PDFImageXO::SetHeight(PDFInteger* height)
{
    CheckSetterEditable(L"SetHeight");
    SetChecked(L"Height", height, L"Can't set Height", L"SetHeight");
}

void PDFImageXO::SetBPC(int32_t bitsPerComponent)
{
    CheckSetterEditable(L"SetBPC");
    SetChecked(L"BitsPerComponent", new PDFInteger(bitsPerComponent), L"Can't set BitsPerComponent", L"SetBPC");
}

void PDFImageXO::SetBPC(PDFInteger* bitsPerComponent)
{
    CheckSetterEditable(L"SetBPC");
    SetChecked(L"BitsPerComponent", bitsPerComponent, L"Can't set BitsPerComponent", L"SetBPC");
}

void PDFImageXO::SetColorSpace(int32_t colorSpace)
{
    CheckSetterEditable(L"SetColorSpace");
    if (colorSpace < 0 || colorSpace >= PDFColorSpace_Unknown)
        throw PDFException(L"ColorSpace doesn't exists", kBadArgument, kClass, L"SetColorSpace");
    SetChecked(L"ColorSpace", new PDFName(kColorSpaceNames[colorSpace]), L"Can't set ColorSpace",
               L"SetColorSpace");
}

void PDFImageXO::SetSMask(PDFObj* mask)
{
    CheckSetterEditable(L"SetSMask");
    SetDictEntry(L"SMask", mask, true);
}

void PDFImageXO::SetAlphaChannel(const PDFBytes& alpha, int32_t width, int32_t height, int32_t bitsPerComponent)
{
    CheckSetterEditable(L"SetAlphaChannel");
    PDFDoc* doc = GetDoc();
    if (doc == nullptr)
        throw PDFException(L"SetAlphaChannel failed", kClass, L"SetAlphaChannel", nullptr);
    PDFImageXO* raw = RegisterNewObject(doc, std::make_unique<PDFImageXO>());
    raw->SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    raw->SetColorSpace(PDFColorSpace_DeviceGray);
    raw->SetWidth(width);
    raw->SetHeight(height);
    raw->SetBPC(bitsPerComponent);
    raw->SetDecodedData(alpha, doc);
    try {
        SetSMask(new PDFReferenceObj(raw->GetObjectNumber(), raw->GetGenerationNumber()));
    } catch (const PDFException& e) {
        throw PDFException(L"SetAlphaChannel failed", kClass, L"SetAlphaChannel", &e);
    }
}

void PDFImageXO::WriteElement(PDFStreamContent* form, const std::wstring& name, double a, double b, double c, double d,
                              double e, double f)
{
    if (form == nullptr)
        throw PDFException(L"writeToFormXO can't be null", kBadArgument, kClass, L"WriteElement");
    AddFormResource(*form, L"XObject", name, this, L"Choosen imageName already exists", kClass, L"WriteElement");
    std::wstring text = L"q";
    for (double value : {a, b, c, d, e, f})
        text += L" " + OperatorNumber(value);
    AppendFormContent(*form, text + L" cm /" + name + L" Do Q");
}

int32_t PDFImageXO::GetIntegerEntry(const wchar_t* key, const wchar_t* absent, const wchar_t* method) const
{
    PDFInteger* integer = ResolvePDFObj<PDFInteger>(GetEntry(key), GetDoc());
    if (integer == nullptr)
        throw PDFException(absent, kClass, method, nullptr);
    return integer->GetValue();
}

int32_t PDFImageXO::GetWidthValue() const
{
    return GetIntegerEntry(L"Width", L"Width entry not present", L"GetWidthValue");
}

int32_t PDFImageXO::GetHeightValue() const
{
    return GetIntegerEntry(L"Height", L"Height entry not present", L"GetHeightValue");
}

} // namespace QelPDFCoreLib
