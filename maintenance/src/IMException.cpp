#include "maintenance/IMException.h"
#include "maintenance/TextTable.h"

namespace QelMaintenance {

IMException::IMException(int32_t errorNumber, const wchar_t* message) : QelException(errorNumber, message) {}

std::wstring IMException::GetErrorDescription() const
{
    return ErrorTexts().GetText(errorNumber_, 2);
}

qelstd::QelException* IMException::Clone() const
{
    return new IMException(*this);
}

void IMException::ReThrow() const
{
    throw IMException(*this);
}

void ThrowIMException(int32_t errorNumber, const std::wstring& message)
{
    throw IMException(errorNumber, message.c_str());
}

} // namespace QelMaintenance
