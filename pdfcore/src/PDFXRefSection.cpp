#include "pdfcore/PDFXRefSection.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFInteger.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace QelPDFCoreLib {
namespace {

// Runs of consecutive object numbers: first number and record count.
std::vector<std::pair<uint32_t, uint32_t>> Runs(const XRefEntries& records)
{
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const auto& record : records) {
        if (!runs.empty() && runs.back().first + runs.back().second == record.first)
            ++runs.back().second;
        else
            runs.emplace_back(record.first, 1);
    }
    return runs;
}

void AppendText(PDFBytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

void AppendBigEndian(PDFBytes& out, int32_t value)
{
    auto bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(bits >> shift));
}

} // namespace

void PDFXRefSection::FillInstanceViaToken(const PDFToken*) {}

std::wstring PDFXRefSection::DebugText(int indent, bool continuation) const
{
    const std::wstring tabs = Indent(indent, continuation);
    std::wstring text = tabs + L"<XRefSection";
    for (const auto& [number, entry] : m_records)
        text += L"\n" + tabs + std::to_wstring(number) + L" " + std::to_wstring(entry.offset) + L" "
            + std::to_wstring(entry.generation) + L" " + (entry.free ? L"f" : L"n");
    return text + L"\n" + tabs + L">";
}

PDFXRefSection* PDFXRefSection::Clone() const
{
    return new PDFXRefSection(*this);
}

void PDFXRefSection::Add(uint32_t objectNumber, const XRefEntry& entry)
{
    CheckEditable(L"PDFXRefSection::Add() : Object is not editable");
    AddUnchecked(objectNumber, entry);
}

void PDFXRefSection::AddUnchecked(uint32_t objectNumber, const XRefEntry& entry)
{
    m_records[objectNumber] = entry;
}

PDFBytes PDFXRefSection::Encode(uint32_t& position)
{
    CheckEditable(L"PDFXRefSection::Encode() : Object is not editable");
    PDFBytes out;
    AppendText(out, "xref\n");
    auto runs = Runs(m_records);
    if (runs.empty())
        AppendText(out, "0 0\n");
    auto record = m_records.begin();
    for (const auto& [first, count] : runs) {
        AppendText(out, std::to_string(first) + " " + std::to_string(count) + "\n");
        for (uint32_t i = 0; i < count; ++i, ++record) {
            char line[64];
            std::snprintf(line, sizeof line, "%010d %05d %c \n", record->second.offset, record->second.generation,
                          record->second.free ? 'f' : 'n');
            AppendText(out, line);
        }
    }
    return FinishEncode(position, std::move(out));
}

PDFBytes PDFXRefSection::EncodeAsStreamData() const
{
    PDFBytes out;
    out.reserve(m_records.size() * 9);
    for (const auto& [number, entry] : m_records) {
        out.push_back(entry.free ? 0 : 1);
        AppendBigEndian(out, entry.offset);
        AppendBigEndian(out, entry.generation);
    }
    return out;
}

PDFArray* PDFXRefSection::GetIndexArray() const
{
    auto* index = new PDFArray();
    auto runs = Runs(m_records);
    if (runs.empty())
        runs.emplace_back(0, 0);
    for (const auto& [first, count] : runs) {
        index->Add(new PDFInteger(static_cast<int32_t>(first)));
        index->Add(new PDFInteger(static_cast<int32_t>(count)));
    }
    return index;
}

} // namespace QelPDFCoreLib
