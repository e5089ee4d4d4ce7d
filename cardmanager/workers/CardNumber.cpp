/*
 * Converts card-number bytes between containers and into the text shown to the user.
 * FormatCardNumber lets IsAllDigits choose between grouped digits and the hexadecimal of
 * ToHexText.
 */
#include "workers/CardNumber.h"

#include "certmgr/TextConversions.h"
#include "common/QelException.h"

#include <algorithm>
#include <stdexcept>

QByteArray ToQByteArray(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        throw std::out_of_range("invalid vector<T> subscript");
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::vector<unsigned char> ToByteVector(const QByteArray& bytes)
{
    return std::vector<unsigned char>(bytes.constBegin(), bytes.constEnd());
}

QString ToHexText(const unsigned char* bytes, size_t length)
{
    return QString::fromStdString(QelCertMgrc::ToHexString(bytes, length));
}

bool IsAllDigits(const std::vector<unsigned char>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte >= '0' && byte <= '9'; });
}

QString FormatCardNumber(const std::vector<unsigned char>& bytes)
{
    // Has to come before the digit test, which is true for no bytes.
    if (bytes.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    // One byte that is no digit switches the whole number to hexadecimal: 0x12 0xAB gives
    // "0x12AB".
    if (!IsAllDigits(bytes))
        return QStringLiteral("0x%1").arg(ToHexText(bytes.data(), bytes.size()));
    const QString digits = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<int>(std::min<size_t>(bytes.size(), 16)));
    // mid gives an empty string past the end, so "123456" becomes "1234 56" followed by two
    // spaces.
    return QStringLiteral("%1 %2 %3 %4").arg(digits.mid(0, 4), digits.mid(4, 4), digits.mid(8, 4), digits.mid(12, 4));
}
