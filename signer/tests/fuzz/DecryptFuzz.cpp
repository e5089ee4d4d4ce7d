#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzRunFolder.h"
#include "signer/cryptoapi/TCryptoapi.h"

// Decryption of any bytes for a recipient whose key is at hand: the message
// is read, its recipient found, the content key unwrapped with the key and
// the content decrypted. The recipient's certificate and key are the files
// beside the corpus; the key goes into a software container of the run's
// folder.
namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::vector<TCertInfo>& Recipients() {
    static const std::vector<TCertInfo> recipients = [] {
        std::vector<TCertInfo> records;
        const std::filesystem::path keys = FuzzRunFolder() / "qel-keys";
        std::filesystem::create_directories(keys);
        std::filesystem::copy_file(std::filesystem::path(QEL_DECRYPT_FUZZ_RECIPIENT) / "recipient.key",
                                   keys / "recipient");
        TCertInfo record;
        if (!TCryptoapi().RecordFromEncoded(ReadAll(std::filesystem::path(QEL_DECRYPT_FUZZ_RECIPIENT) / "recipient.der"),
                                            record))
            return records;
        record.key.providerName = "Microsoft Strong Cryptographic Provider";
        record.key.providerType = 1;
        record.key.containerName = "recipient";
        record.key.keySpec = 1; // AT_KEYEXCHANGE
        records.push_back(record);
        return records;
    }();
    return recipients;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> message(data, data + size);
    TCryptoapi api;
    std::vector<uint8_t> content;
    api.DecryptWithCertificates(Recipients(), message, content);
    return 0;
}
