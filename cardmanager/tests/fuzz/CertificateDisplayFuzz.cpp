// Any bytes as a certificate for display: the parser and the display texts
// either take it or throw their own exceptions.
#include "workers/CardMgrQelPKIParser.h"
#include "workers/CertificateDisplayData.h"

#include "common/QelException.h"

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    CertificateDisplayData display;
    try {
        display.fillFromDer(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
        (void)display.personalSubjectLines();
    } catch (const CardMgrQelPKIParser::PKIParserException&) {
    } catch (const qelstd::QelException&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
