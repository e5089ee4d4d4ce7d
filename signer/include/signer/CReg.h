// One open registry key, through the narrow registry calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Registry.h"

class CReg {
public:
    CReg() = default;
    virtual ~CReg() { Close(); }
    CReg(const CReg&) = delete;
    CReg& operator=(const CReg&) = delete;

    bool Open(qelwin::HKEY root, const std::string& subKey, bool readOnly);
    bool Create(qelwin::HKEY root, const std::string& subKey);
    void Close();

    // At most 4 bytes read into `out`; true only for a REG_DWORD.
    bool QueryDWord(const std::string& name, uint32_t* out);
    // At most 4 bytes of a value of any type (a shorter one fills only its
    // first bytes).
    bool QueryDWordAny(const std::string& name, uint32_t* out);
    bool QueryString(const std::string& name, std::string& out);
    bool QueryValue(const std::string& name, uint8_t* buffer, uint32_t bufferSize, uint32_t* length);
    bool SetDWord(const std::string& name, uint32_t value);
    bool SetString(const std::string& name, const std::string& text);
    bool DeleteValue(const std::string& name);
    // One more than the largest value name that is a plain decimal number
    // (no sign, no leading zeros); 0 when there is none.
    uint64_t IndexedValueEnd();

private:
    // Reads up to 4 bytes; the value's type and length through the outs.
    bool ReadSmall(const std::string& name, uint32_t* out, qelwin::DWORD& type);

    qelwin::HKEY key_ = nullptr;
};
