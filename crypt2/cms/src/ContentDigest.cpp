// Streamed hashing of signed content.
#include "cms/ContentDigest.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace QelCrypt2Lib {

// Reads the content in blocks of 64 KiB, so a long one is never held whole: 150000 bytes in memory
// arrive as 65536, 65536 and 18928.
ByteArray DigestContent(QEL_Param& param, int hashType)
{
    CryptHash hash(hashType);
    // OpenSSL reads memory lengths as int: a larger one is refused.
    if ((param.kind & 0x0F) == QEL_PARAM_MEMORY && param.length > static_cast<uint32_t>(INT_MAX))
        ThrowCryptException(102, L"");
    BIO* bio = QEL_Param_BioOpen(&param, QEL_PARAM_READ);
    if (!bio)
        ThrowCryptException(104, L"");
    std::vector<unsigned char> block(64 * 1024);
    int read = 0;
    while ((read = BIO_read(bio, block.data(), static_cast<int>(block.size()))) > 0)
        hash.Update(block.data(), static_cast<size_t>(read));
    // A memory BIO may report its end with a negative result, so only a negative read without end
    // of file is a failure. It is noted before the close, which has to happen before the throw.
    const bool failed = read < 0 && !BIO_eof(bio);
    QEL_Param_BioClose(&param, QEL_PARAM_READ, bio);
    if (failed)
        ThrowCryptException(101, L"");
    ByteArray out;
    hash.Final(out);
    return out;
}

} // namespace QelCrypt2Lib
