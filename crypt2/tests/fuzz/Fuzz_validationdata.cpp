// The validation-data attributes of CAdES signers from outside: the DER of
// one attribute read as complete references and as values.
#include "cms/CertificateRefsAttribute.h"
#include "cms/CertificateValuesAttribute.h"
#include "cms/RevocationRefsAttribute.h"
#include "cms/RevocationValuesAttribute.h"

#include <common/QelException.h>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Attribute>
void Read(const QelCrypt2Lib::ByteArray& der)
{
    try {
        Attribute attribute;
        attribute.Import(der);
    } catch (const qelstd::QelException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    const ByteArray der(data, data + size);
    Read<CertificateRefsAttribute>(der);
    Read<RevocationRefsAttribute>(der);
    Read<CertificateValuesAttribute>(der);
    Read<RevocationValuesAttribute>(der);
    return 0;
}
