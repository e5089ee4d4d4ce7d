// The names CNGApi builds with the library's helpers.
#include "pki2/CNGApi.h"

#include "pki2/CardIdentifier.h"
#include "pki2/Utils.h"

namespace QelPKI2Lib {

CNGApi::WString CNGApi::GetReaderName() const
{
    // No card set leaves the name empty, and that empty name passes through FullKeyName to Utils
    // as it is.
    return m_card != nullptr ? WString(m_card->GetReaderName()) : WString();
}

CNGApi::WString CNGApi::FullKeyName(const WString& keyName) const
{
    return Utils::MakeFullContainerName(GetReaderName(), keyName);
}

CNGApi::WString CNGApi::ReaderScope() const
{
    const WString reader = GetReaderName();
    // An empty reader stays an empty scope, so no full name is built around nothing.
    return reader.empty() ? WString() : Utils::MakeFullReaderName(reader);
}

CNGApi::WString CNGApi::FromUtf8(const std::string& text)
{
    return Utils::MultiByte2QelStringW(text.c_str(), text.size(), "UTF-8");
}

} // namespace QelPKI2Lib
