#include "ObjectStreamIndex.h"

#include "common/QelException.h"
#include "pdfcore/ByteStreams.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFParser.h"
#include "pdfcore/PDFStreamContent.h"

namespace QelPDFCoreLib {

ObjectStreamIndex::ObjectStreamIndex(const PDFStreamContent& stream, PDFDoc* doc, int32_t count)
{
    try {
        m_data = stream.GetDecodedData(doc);
        if (m_data.empty())
            throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds, L"Object stream is empty");
    } catch (const qelstd::QelException& e) {
        m_pDecodeFailure.reset(e.Clone());
        return;
    }
    ByteInputStream in(m_data);
    PDFParser parser(&in, doc);
    try {
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<PDFObj> numberObj(i == 0 ? parser.ParseObjectAt(0, false) : parser.ParseObject());
            std::unique_ptr<PDFObj> offsetObj(parser.ParseObject());
            auto* number = dynamic_cast<PDFInteger*>(numberObj.get());
            auto* offset = dynamic_cast<PDFInteger*>(offsetObj.get());
            if (number == nullptr || offset == nullptr) {
                m_bBadPair = true;
                return;
            }
            if (number->GetValue() >= 0)
                m_offsets.emplace(static_cast<uint32_t>(number->GetValue()), offset->GetValue());
        }
    } catch (const qelstd::QelException& e) {
        m_pFailure.reset(e.Clone());
    }
}

ObjectStreamIndex::~ObjectStreamIndex() = default;

ObjectStreamIndex::Place ObjectStreamIndex::Find(uint32_t number, int64_t& offset) const
{
    if (m_pDecodeFailure)
        m_pDecodeFailure->ReThrow();
    const auto listed = m_offsets.find(number);
    if (listed != m_offsets.end()) {
        offset = listed->second;
        return Place::Listed;
    }
    if (m_pFailure)
        m_pFailure->ReThrow();
    return m_bBadPair ? Place::BadPair : Place::NotListed;
}

} // namespace QelPDFCoreLib
