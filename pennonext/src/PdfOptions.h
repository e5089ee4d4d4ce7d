// The appearance of the next PAdES signature, kept field by field for the
// whole process, and the client signing library's parameter block built
// from it on demand.
#pragma once

#include <pennon/QelPennon.h>

#include <cstdint>
#include <memory>
#include <string>

namespace QelPennonExt {

class PdfOptions {
public:
    // Type 3: invisible; 0: visible with the description, no images; 1:
    // visible with the images, no description; 2: visible with both.
    static constexpr int32_t kInvisible = 3;

    static PdfOptions& Instance();

    PdfOptions();
    virtual ~PdfOptions();

    // Every field back to its default; the block is released.
    void Reset();
    // A new block from the fields (the previous one is released). It and
    // its texts stay valid until the next build, Reset or the destruction.
    const PadesSignParams* BuildPadesParams();

    std::wstring signerName;
    std::wstring signLocation;
    std::wstring signReason;
    std::wstring description;
    int32_t signatureType = kInvisible;
    int32_t signaturePage = -1;
    float posX = 0;
    float posY = 0;
    float width = 0;
    float height = 0;
    std::string backgroundImage;
    std::string signatureImage;

private:
    struct Block;
    std::unique_ptr<Block> m_block;
};

} // namespace QelPennonExt
