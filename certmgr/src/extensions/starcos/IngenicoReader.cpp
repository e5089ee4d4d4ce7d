/*
 * Narrows PINUtils to Ingenico readers. The PIN operations drop the codes they are given and pass
 * empty ones on, and UsePINPad asks the core whether an operation needs the reader's PIN pad.
 */
#include "certmgr/extensions/starcos/IngenicoReader.h"

#include "core/ReaderCardPair.h"
#include "core/ReaderType.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

IngenicoReader::IngenicoReader(Reader* reader) : PINUtils(reader, L"Reader does not support Tarnel extensions")
{
    // The base constructor has already refused a reader without a TarnelBase, which FetchPair uses
    // unchecked.
    if (!Tarnel::Core::IsIngenicoReaderType(FetchPair()->GetReaderType()))
        throw Exceptions::InvalidArgument(0, L"Reader is not Ingenico", 0, L"reader");
}

IngenicoReader::~IngenicoReader() = default;

void IngenicoReader::InitPIN(int kind, const std::wstring&) { PINUtils::InitPIN(kind, std::wstring()); }

void IngenicoReader::ChangePIN(int kind, const std::wstring&, const std::wstring&)
{
    PINUtils::ChangePIN(kind, std::wstring(), std::wstring());
}

void IngenicoReader::UnblockPIN(int kind, const std::wstring&, const std::wstring&)
{
    PINUtils::UnblockPIN(kind, std::wstring(), std::wstring());
}

bool IngenicoReader::UsePINPad(int operation, int kind, bool defaultValue)
{
    // Operation 0 gets the caller's default, as in PINUtils; the core is asked about the others
    // only.
    if (operation == 0)
        return defaultValue;
    return FetchPair()->NeedsIngenicoPinPad(static_cast<uint32_t>(kind), static_cast<uint32_t>(operation));
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
