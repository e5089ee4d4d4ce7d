// Object number and generation number of an indirect object.
#pragma once

#include <cstdint>
#include <string>

namespace QelPDFCoreLib {

class PDFObjectId {
public:
    PDFObjectId(uint32_t number = 0, uint32_t generation = 0) : m_nNumber(number), m_nGeneration(generation) {}

    uint32_t GetNumber() const { return m_nNumber; }
    uint32_t GetGeneration() const { return m_nGeneration; }
    // "|number generation R|"
    std::wstring DebugText() const
    {
        return L"|" + std::to_wstring(m_nNumber) + L" " + std::to_wstring(m_nGeneration) + L" R|";
    }

private:
    uint32_t m_nNumber;
    uint32_t m_nGeneration;
};

} // namespace QelPDFCoreLib
