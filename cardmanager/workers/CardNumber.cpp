#include "workers/CardNumber.h"

#include "certmgr/TextConversions.h"
#include "common/QelException.h"

#include <algorithm>

namespace {

bool IsAllDigits(const std::vector<unsigned char>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte >= '0' && byte <= '9'; });
}

} // namespace

QString FormatCardNumber(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    if (!IsAllDigits(bytes))
        return QStringLiteral("0x%1").arg(
            QString::fromStdString(QelCertMgrc::ToHexString(bytes.data(), bytes.size())));
    const QString digits = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<int>(std::min<size_t>(bytes.size(), 16)));
    return QStringLiteral("%1 %2 %3 %4").arg(digits.mid(0, 4), digits.mid(4, 4), digits.mid(8, 4), digits.mid(12, 4));
}
