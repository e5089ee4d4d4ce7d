// An image XObject made from a JPEG, PNG or GIF file in memory: 8-bit grey
// or RGB samples stored through the stream's Filter, transparency in a
// separate soft-mask image registered with the document. The samples keep
// the file's pixel size.
#pragma once

#include "pdfcore/ImageDecoding.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFXObject.h"

#include <memory>

namespace QelPDFCoreLib {

class PDFInteger;

// The values SetColorSpace takes.
enum PDFColorSpace {
    PDFColorSpace_DeviceRGB = 0,
    PDFColorSpace_DeviceGray = 1,
    PDFColorSpace_DeviceCMYK = 2,
    PDFColorSpace_CalGray = 3,
    PDFColorSpace_CalRGB = 4,
    PDFColorSpace_Lab = 5,
    PDFColorSpace_Unknown = 6,
};

class PDFImageXO : public PDFXObject {
public:
    // Subtype /Image, Width and Height 0, DeviceRGB, 8 bits per component.
    explicit PDFImageXO(const PDFToken* token = nullptr);
    PDFImageXO(const PDFImageXO& other);
    ~PDFImageXO() override;

    PDFImageXO* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;
    void InitEntries() override;

    // Decodes the picture into this image (and its soft mask): PDFException
    // 1 "Image format not supported" for anything but JPEG, GIF and PNG.
    void LoadFromMemory(const PDFBytes& bytes);

    void SetWidth(int32_t width);
    void SetWidth(PDFInteger* width);
    void SetHeight(int32_t height);
    void SetHeight(PDFInteger* height);
    void SetBPC(int32_t bitsPerComponent);
    void SetBPC(PDFInteger* bitsPerComponent);
    void SetColorSpace(int32_t colorSpace);
    void SetSMask(PDFObj* mask);
    // A new DeviceGray FlateDecode image of the alpha bytes, registered with
    // the document and referenced as this image's SMask.
    void SetAlphaChannel(const PDFBytes& alpha, int32_t width, int32_t height, int32_t bitsPerComponent);

    // Draws the image into the form under the resource name with the matrix
    // a b c d e f: "q a b c d e f cm /name Do Q" on a line of its own.
    void WriteElement(PDFStreamContent* form, const std::wstring& name, double a, double b, double c, double d,
                      double e, double f);

    int32_t GetWidthValue() const;
    int32_t GetHeightValue() const;

private:
    void DecodeJPEG(const PDFBytes& bytes);
    void DecodeGIF(const PDFBytes& bytes);
    void DecodePNG(const PDFBytes& bytes);
    // Samples, alpha, colour space and size of a decoded picture.
    void Apply(const DecodedImage& image);
    void CheckSetterEditable(const wchar_t* method) const;
    // Stores the value or raises the refusal text with the cause inside.
    void SetChecked(const std::wstring& key, PDFObj* value, const wchar_t* refusal, const wchar_t* method);
    int32_t GetIntegerEntry(const wchar_t* key, const wchar_t* absent, const wchar_t* method) const;

    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
