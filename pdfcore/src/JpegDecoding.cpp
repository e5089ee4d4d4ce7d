// JPEG through libjpeg. libjpeg reports errors by calling back; the callback
// jumps out of the decoding routine, which therefore holds no object with a
// destructor. A corrupt-data warning (a truncated or damaged scan, which the
// library would otherwise fill with grey) is an error too.
#include "common/QelException.h"
#include "pdfcore/ImageDecoding.h"
#include "pdfcore/PDFException.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace QelPDFCoreLib {
namespace {

enum class JpegOutcome { Decoded, Bad, BadComponents, ZeroSize };

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void WarningIsError(j_common_ptr info, int level)
{
    if (level < 0)
        JumpOut(info);
}

void Silent(j_common_ptr) {}

// Only plain data and the caller's image here: see the file comment.
JpegOutcome RunDecoder(const PDFBytes& bytes, DecodedImage& image, jpeg_decompress_struct& info)
{
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JumpOut;
    error.mgr.emit_message = WarningIsError;
    error.mgr.output_message = Silent;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::Bad;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::Bad;
    }
    if (info.num_components != 1 && info.num_components != 3) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::BadComponents;
    }
    if (info.image_width == 0 || info.image_height == 0) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::ZeroSize;
    }
    if (!IsDecodableSize(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::Bad;
    }
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * size_t(info.output_components);
    image.width = info.output_width;
    image.height = info.output_height;
    image.grey = info.output_components == 1;
    image.samples.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.samples.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JpegOutcome::Decoded;
}

} // namespace

DecodedImage DecodeJpegImage(const PDFBytes& bytes)
{
    if (bytes.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    DecodedImage image;
    jpeg_decompress_struct info{};
    const JpegOutcome outcome = RunDecoder(bytes, image, info);
    const wchar_t* text = nullptr;
    switch (outcome) {
    case JpegOutcome::Decoded: return image;
    case JpegOutcome::Bad: text = L"Bad JPEG image format"; break;
    case JpegOutcome::BadComponents: text = L"Unsupported JPEG image components count"; break;
    case JpegOutcome::ZeroSize: text = L"JPEG image has zero width or height"; break;
    }
    throw PDFException(text, kImageDecodeError, L"PDFImageXO", L"DecodeJPEG");
}

} // namespace QelPDFCoreLib
