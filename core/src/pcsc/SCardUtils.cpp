#include "core/SCardUtils.h"

#include <cstring>

#include "common/CoreExceptions.h"
#include "platform/WinError.h"

namespace Tarnel {
namespace Core {
namespace SCardUtils {
namespace {

class PcscBuffer {
public:
    PcscBuffer(IWinSCard& scard, SCARDCONTEXT context) : m_scard(scard), m_context(context) {}
    ~PcscBuffer()
    {
        if (m_data)
            m_scard.SCardFreeMemory(m_context, m_data);
    }
    PcscBuffer(const PcscBuffer&) = delete;
    PcscBuffer& operator=(const PcscBuffer&) = delete;
    BYTE** Receiver() { return &m_data; }
    const BYTE* Data() const { return m_data; }

private:
    IWinSCard& m_scard;
    SCARDCONTEXT m_context;
    BYTE* m_data = nullptr;
};

// 0 with the name, or the PC/SC result.
LONG QueryName(IWinSCard& scard, SCARDCONTEXT context, SCARDHANDLE card, DWORD attribute, std::string& name)
{
    PcscBuffer buffer(scard, context);
    DWORD length = qelwin::SCARD_AUTOALLOCATE;
    const LONG rv = scard.SCardGetAttrib(card, attribute, reinterpret_cast<BYTE*>(buffer.Receiver()), &length);
    if (rv != qelwin::SCARD_S_SUCCESS)
        return rv;
    if (buffer.Data()) {
        const char* text = reinterpret_cast<const char*>(buffer.Data());
        name.assign(text, strnlen(text, length));
    }
    return rv;
}

} // namespace

std::string GetReaderName(IWinSCard& scard, SCARDCONTEXT context, SCARDHANDLE card)
{
    std::string name;
    LONG rv = QueryName(scard, context, card, qelwin::SCARD_ATTR_DEVICE_SYSTEM_NAME_A, name);
    if (rv == qelwin::SCARD_E_UNSUPPORTED_FEATURE) {
        rv = QueryName(scard, context, card, qelwin::SCARD_ATTR_DEVICE_FRIENDLY_NAME_A, name);
        if (rv == qelwin::SCARD_E_UNSUPPORTED_FEATURE)
            return std::string();
    }
    if (rv != qelwin::SCARD_S_SUCCESS)
        throw ScardFail();
    return name;
}

std::string GetReaderName(SCARDCONTEXT context, SCARDHANDLE card)
{
    return GetReaderName(GetSCardInterface(), context, card);
}

} // namespace SCardUtils
} // namespace Core
} // namespace Tarnel
