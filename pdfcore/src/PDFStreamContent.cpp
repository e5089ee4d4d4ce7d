/*
 * Couples a dictionary with the raw bytes of a stream and converts between raw and decoded data.
 * m_aData holds the bytes in filtered form, and ApplyFilters reads the Filter entry to decode or
 * encode them. Decrypt changes the stored bytes in place, while Encode encrypts a copy on the way
 * out. FlateDecode is the one filter accepted, alone or repeated in an array. DecodeData refreshes
 * m_decodeParams from the dictionary before the filters use it.
 */
#include "pdfcore/PDFStreamContent.h"

#include "InflateChain.h"

#include "pdfcore/FlateDecodeFilter.h"
#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSecurityHandler.h"
#include "pdfcore/PDFToken.h"

#include "common/QelException.h"

#include <algorithm>

namespace QelPDFCoreLib {
namespace {

const wchar_t kClass[] = L"PDFStreamContent";
const wchar_t kFlate[] = L"FlateDecode";

// Gives a non-null handler or throws, naming the calling method, so callers need no check. A
// stream without a document fails the same way.
PDFSecurityHandler* HandlerOf(const PDFObj& obj, const wchar_t* method)
{
    PDFDoc* doc = obj.GetDoc();
    PDFSecurityHandler* handler = doc ? doc->GetSecurityHandler() : nullptr;
    if (handler == nullptr)
        throw PDFException(L"Security handler is not set", 48, kClass, method);
    return handler;
}

void Append(PDFBytes& out, const PDFBytes& piece, uint32_t& offset)
{
    out.insert(out.end(), piece.begin(), piece.end());
    // The offset moves with the bytes, so it stays the position in the file just after the output.
    offset += static_cast<uint32_t>(piece.size());
}

// The name the filter value stands for, or null when it is none.
PDFName* FilterName(PDFObj* filter, PDFDoc* doc)
{
    // A failure while resolving counts as not being a name; ApplyFilters then tries the value as
    // an array and reports the error there.
    try {
        if (IsTypeof<PDFName>(filter, doc))
            return ResolvePDFObj<PDFName>(filter, doc);
    } catch (const PDFException&) {
    }
    return nullptr;
}

} // namespace

PDFStreamContent::PDFStreamContent(const PDFToken* token) : PDFDictionary(PDF_STREAM)
{
    if (token)
        FillInstanceViaToken(token);
}

PDFStreamContent::PDFStreamContent(const PDFStreamContent& other)
    : PDFDictionary(other), m_aData(other.m_aData), m_decodeParams(other.m_decodeParams)
{
}

PDFStreamContent::~PDFStreamContent() = default;

void PDFStreamContent::FillInstanceViaToken(const PDFToken* token)
{
    if (token == nullptr)
        throw PDFException(L"token is NULL", PDFErr::InvalidArgument, kClass, L"FillInstanceViaToken");
    if (!token->Is(PDFTokenKind::STREAM_DATA))
        throw PDFException(L"Not valid StreamContent token", PDFErr::InvalidArgument, kClass, L"FillInstanceViaToken");
    m_aData = token->GetBytes();
}

std::wstring PDFStreamContent::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"<STREAM|" + std::to_wstring(m_aData.size()) + L"-"
        + PDFDictionary::DebugText(indent, true);
}

PDFStreamContent* PDFStreamContent::Clone() const
{
    return new PDFStreamContent(*this);
}

bool PDFStreamContent::IsEqual(const PDFObj* other) const
{
    auto* stream = dynamic_cast<const PDFStreamContent*>(other);
    if (stream == nullptr)
        return false;
    PDFDictEntries mine = GetEntries();
    PDFDictEntries theirs = stream->GetEntries();
    if (mine.size() != theirs.size())
        return false;
    for (const auto& [key, value] : mine) {
        auto found = theirs.find(key);
        if (found == theirs.end())
            return false;
        // Two null values count as equal, a null and a non-null one do not. With equal sizes,
        // finding each key of one side in the other is enough.
        if (value ? !value->IsEqual(found->second) : found->second != nullptr)
            return false;
    }
    // Compares decoded bytes, because the same data can be deflated into different raw bytes.
    return GetDecodedData(GetDoc()) == stream->GetDecodedData(stream->GetDoc());
}

void PDFStreamContent::Decrypt()
{
    // Fetched first, so that a missing handler throws before the dictionary has been changed.
    PDFSecurityHandler* handler = HandlerOf(*this, L"Decrypt");
    PDFDictionary::Decrypt();
    m_aData = handler->DecryptStream(this);
}

PDFBytes PDFStreamContent::EncryptData(const PDFBytes& bytes)
{
    return HandlerOf(*this, L"EncryptData")->EncryptData(bytes, this);
}

PDFBytes PDFStreamContent::Encode(uint32_t& offset, bool encrypt)
{
    CheckEditable(kClass, L"Encode");
    const bool encrypted = encrypt && GetDoc() != nullptr && GetDoc()->IsEncrypted();
    // The member keeps the plain bytes, so the stream stays readable and can be encoded again.
    const PDFBytes bytes = encrypted ? EncryptData(m_aData) : m_aData;
    BeginEncode(offset);
    // Length must count the bytes really written, and AES puts at least a 16-byte vector in front.
    // It is therefore set after encryption and before the dictionary is encoded.
    SetDictEntry(L"Length", new PDFInteger(static_cast<int32_t>(bytes.size())), true);
    PDFBytes out = PDFDictionary::Encode(offset, encrypted);
    Append(out, PDFBytes{'\n'}, offset);
    static const char kStream[] = "stream\n";
    static const char kEnd[] = "\nendstream";
    // The counts 7 here and 10 below are the text lengths without the terminating zero, which must
    // not reach the file.
    Append(out, PDFBytes(kStream, kStream + 7), offset);
    Append(out, bytes, offset);
    Append(out, PDFBytes(kEnd, kEnd + 10), offset);
    EndEncode(out.size());
    return out;
}

bool PDFStreamContent::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    // Only Filter has a rule of its own. It may be a name or an array of names; which names does
    // not matter here, so an unknown filter is not noticed until the data is decoded or encoded.
    if (key != L"Filter")
        return true;
    auto* filter = const_cast<PDFObj*>(value);
    try {
        if (IsTypeof<PDFName>(filter, GetDoc()))
            return true;
        PDFArray* array = ResolvePDFObj<PDFArray>(filter, GetDoc());
        if (array == nullptr)
            return false;
        for (PDFObj* item : array->GetValue())
            if (!IsTypeof<PDFName>(item, GetDoc()))
                return false;
        return true;
    } catch (const PDFException& e) {
        // Nesting that is too deep is passed on as an error, while other failures just make the
        // entry invalid.
        if (NestingDepth::IsDepthError(e))
            throw;
        return false;
    }
}

void PDFStreamContent::SetData(const PDFBytes& bytes)
{
    CheckEditable(kClass, L"SetData");
    // The bytes are stored as they are and must already be in the form that Filter describes;
    // SetDecodedData is the one that encodes.
    m_aData = bytes;
    MarkDirty();
}

PDFBytes PDFStreamContent::GetDecodedData(PDFDoc* doc) const
{
    // Empty data returns before any filter runs, since DecodeDataWithFilter throws on empty input.
    if (m_aData.empty())
        return {};
    return DecodeData(m_aData, doc);
}

void PDFStreamContent::SetDecodedData(const PDFBytes& bytes, PDFDoc* doc)
{
    CheckEditable(kClass, L"SetDecodedData");
    MarkDirty();
    m_aData = GetEncodedData(bytes, doc);
}

PDFBytes PDFStreamContent::DecodeData(const PDFBytes& bytes, PDFDoc* doc) const
{
    // Reread on each decode, so a changed DecodeParms entry takes effect. The filter methods read
    // the field instead of getting a parameter.
    m_decodeParams = DecodeFromDict(GetEntry(L"DecodeParms"), doc);
    return ApplyFilters(bytes, doc, true);
}

PDFBytes PDFStreamContent::GetEncodedData(const PDFBytes& bytes, PDFDoc* doc) const
{
    return ApplyFilters(bytes, doc, false);
}

// The decoding of an array of filters: all FlateDecode (nothing else is
// known), decoded as one chain so that no filter's output but the last is
// held whole. An item that is not a known filter fails after the filters
// before it have run, as it would one filter after the other.
PDFBytes PDFStreamContent::DecodeArray(const PDFBytes& bytes, PDFArray& array, PDFDoc* doc) const
{
    const size_t limit = FlateDecodeFilter::GetMaxDecodedSize();
    size_t filters = 0;
    for (PDFObj* item : array.GetValue()) {
        try {
            PDFName* name = ResolvePDFObj<PDFName>(item, doc);
            if (name == nullptr)
                throw PDFException(L"obj has bad data type", PDFErr::InvalidArgument, kClass, L"DecodeData");
            CheckKnownFilter(name->GetValue(), L"DecodeDataWithFilter");
        } catch (...) {
            // The filters counted so far run for their errors alone and the output is dropped.
            // With a good filter followed by an unknown one, damaged data reports the inflate
            // error, and sound data the unknown filter.
            if (filters != 0)
                DecodeFlateChain(bytes, filters, m_decodeParams, limit);
            throw;
        }
        ++filters;
    }
    // An empty array means no filtering, so the bytes come back unchanged.
    return filters == 0 ? bytes : DecodeFlateChain(bytes, filters, m_decodeParams, limit);
}

PDFBytes PDFStreamContent::ApplyFilters(const PDFBytes& bytes, PDFDoc* doc, bool decode) const
{
    const wchar_t* method = decode ? L"DecodeData" : L"GetEncodedData";
    auto apply = [&](const std::wstring& name, const PDFBytes& input) {
        return decode ? DecodeDataWithFilter(name, input) : EncodeDataWithFilter(name, input);
    };
    PDFObj* filter = GetEntry(L"Filter");
    // Without a Filter entry raw and decoded data are the same.
    if (filter == nullptr)
        return bytes;
    // A single filter's own failure is the inner exception of the chain's.
    if (PDFName* name = FilterName(filter, doc)) {
        try {
            return apply(name->GetValue(), bytes);
        } catch (const PDFException& e) {
            throw PDFException(L"Bad PDFObj type in Filter value", PDFErr::Wrapped, kClass, method, &e);
        }
    }
    try {
        PDFArray* array = ResolvePDFObj<PDFArray>(filter, doc);
        if (array == nullptr)
            return bytes;
        if (decode)
            return DecodeArray(bytes, *array, doc);
        PDFBytes current = bytes;
        std::vector<PDFObj*> items = array->GetValue();
        // The array lists filters in decoding order, so encoding starts with the last: for A, B
        // the data goes through B and then A. The list is a copy, which leaves the array in the
        // dictionary untouched.
        std::reverse(items.begin(), items.end());
        for (PDFObj* item : items) {
            PDFName* name = ResolvePDFObj<PDFName>(item, doc);
            if (name == nullptr)
                throw PDFException(L"obj has bad data type", PDFErr::InvalidArgument, kClass, method);
            // Each filter takes the output of the one before it.
            current = apply(name->GetValue(), current);
        }
        return current;
    } catch (const PDFException& e) {
        throw PDFException(L"Bad PDFObj type in Filter value", PDFErr::Wrapped, kClass, method, &e);
    }
}

void PDFStreamContent::CheckKnownFilter(const std::wstring& name, const wchar_t* method)
{
    if (name != kFlate)
        throw PDFException(L"Unknown filter", PDFErr::InvalidArgument, kClass, method);
}

// Inflates from the caller's bytes, without a copy of them in a filter.
PDFBytes PDFStreamContent::DecodeDataWithFilter(const std::wstring& name, const PDFBytes& bytes) const
{
    CheckKnownFilter(name, L"DecodeDataWithFilter");
    if (bytes.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    return DecodeFlateChain(bytes, 1, m_decodeParams, FlateDecodeFilter::GetMaxDecodedSize());
}

PDFBytes PDFStreamContent::EncodeDataWithFilter(const std::wstring& name, const PDFBytes& bytes) const
{
    CheckKnownFilter(name, L"EncodeDataWithFilter");
    // Starts without encoded bytes, as the data comes in through SetDecoded and Encode then
    // produces the deflated form.
    FlateDecodeFilter filter(PDFBytes(), m_decodeParams);
    filter.SetDecoded(bytes);
    return filter.Encode();
}

} // namespace QelPDFCoreLib
