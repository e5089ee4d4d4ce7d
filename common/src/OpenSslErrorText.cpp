#include "common/OpenSslErrorText.h"

#include <openssl/bio.h>
#include <openssl/err.h>

namespace QelCrypt2Lib {

std::string GetOpenSslErrorText(const std::string& text)
{
    std::string result;
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio != nullptr) {
        const std::string head = text + " openssl errors:\n";
        BIO_write(bio, head.data(), static_cast<int>(head.size()));
        ERR_print_errors(bio);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        if (n + 1 >= 19 && data != nullptr) // the terminating NUL counts
            result.assign(data, static_cast<size_t>(n));
        BIO_free(bio);
    }
    ERR_clear_error();
    return result;
}

} // namespace QelCrypt2Lib
