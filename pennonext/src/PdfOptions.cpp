/*
 * Turns the signature settings of one process-wide object into the C-style parameter block that
 * the signing library reads. Callers set the public fields, then BuildPadesParams converts the
 * texts and links them into a heap block the object goes on owning. A later build or Reset frees
 * that block, so the returned pointer has to be used before either.
 */
#include "PdfOptions.h"

#include "ExtText.h"

namespace QelPennonExt {

// The block with the texts its pointers point into.
struct PdfOptions::Block {
    PadesSignParams params{};
    PadesVisibleSignature visible{};
    std::u16string location;
    std::u16string signerName;
    std::u16string reason;
    std::u16string description;
    std::string backgroundImage;
    std::string signatureImage;
};

PdfOptions& PdfOptions::Instance()
{
    static PdfOptions* options = new PdfOptions();
    return *options;
}

PdfOptions::PdfOptions()
{
    Reset();
}

// Defined here because unique_ptr needs the complete Block to delete it, and the header just
// declares it.
PdfOptions::~PdfOptions() = default;

void PdfOptions::Reset()
{
    m_block.reset();
    signerName.clear();
    signLocation.clear();
    signReason.clear();
    description.clear();
    signatureType = kInvisible;
    signaturePage = -1;
    posX = posY = width = height = 0;
    backgroundImage.clear();
    signatureImage.clear();
}

const PadesSignParams* PdfOptions::BuildPadesParams()
{
    m_block.reset();
    // The strings sit in the same heap object as the pointers to them. Handing over the unique_ptr
    // moves no string; moving a Block by value could break the pointers, since short texts live
    // inside the string object.
    auto block = std::make_unique<Block>();
    block->location = ToUtf16(signLocation);
    block->signerName = ToUtf16(signerName);
    block->reason = ToUtf16(signReason);
    block->params.profile = 0;
    block->params.location = block->location.c_str();
    block->params.signerName = block->signerName.c_str();
    block->params.reason = block->reason.c_str();
    block->params.signatureTimeStamp = 0;
    block->params.visible = nullptr;
    // Type 0 gives the description, 1 the images, and any other value except 3 gives both, so 7
    // acts like 2.
    if (signatureType != kInvisible) {
        PadesVisibleSignature& visible = block->visible;
        visible.page = signaturePage;
        visible.left = posX;
        visible.bottom = posY;
        visible.width = width;
        visible.height = height;
        if (signatureType != 1 && !description.empty()) {
            block->description = ToUtf16(description);
            visible.description = block->description.c_str();
        }
        if (signatureType != 0) {
            block->backgroundImage = backgroundImage;
            block->signatureImage = signatureImage;
            if (!backgroundImage.empty())
                visible.backgroundImage = block->backgroundImage.c_str();
            if (!signatureImage.empty())
                visible.image = block->signatureImage.c_str();
        }
        block->params.visible = &visible;
    }
    m_block = std::move(block);
    return &m_block->params;
}

} // namespace QelPennonExt
