// The records behind the handles the library gives the host. Each begins
// with the record's size and a four-byte magic of its kind; every kind has
// its own magic, so a record of one kind is never taken for another. The
// library keeps the live records in the HandleRegistry and checks a handle
// there before it reads it.
#pragma once

#include <crypt2/X509Certificate.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QelCrypt2Lib {
class CryptCipher;
class SignedCades;
class SignedCms;
class X509Store;
} // namespace QelCrypt2Lib

namespace QelTsp2Lib {
class TspTimeStamp;
}

namespace QelPades2Lib {
class SignedPades;
}

namespace QelPennon {

struct HandleHeader {
    uint32_t size;
    char magic[4];
};

struct CertStoreRecord {
    static constexpr char kMagic[4] = {'O', 'V', 'K', '0'};
    CertStoreRecord() = default;
    CertStoreRecord(const CertStoreRecord&) = delete;
    CertStoreRecord& operator=(const CertStoreRecord&) = delete;
    ~CertStoreRecord();

    HandleHeader header;
    // 0 memory, 1 system store, 2 smart cards, 3 PKCS#11.
    int32_t kind = 0;
    std::shared_ptr<QelCrypt2Lib::X509Store> store;
    std::vector<QelCrypt2Lib::X509Certificate> certificates;
    std::vector<unsigned char> data;
    std::u16string password; // wiped when the record goes
    std::u16string storeName;
    int32_t localMachine = 0;
};

struct CertificateRecord {
    static constexpr char kMagic[4] = {'O', 'V', 'K', '1'};
    HandleHeader header;
    std::shared_ptr<QelCrypt2Lib::X509Certificate> certificate;
};

struct TimeStampRecord {
    static constexpr char kMagic[4] = {'O', 'V', 'K', '2'};
    HandleHeader header;
    std::shared_ptr<QelTsp2Lib::TspTimeStamp> timeStamp;
};

struct CmsRecord {
    static constexpr char kMagic[4] = {'O', 'V', 'K', '3'};
    HandleHeader header;
    std::shared_ptr<QelCrypt2Lib::SignedCms> cms;
    const void* signers = nullptr; // borrowed from the message
};

struct CadesRecord {
    static constexpr char kMagic[4] = {'O', 'V', 'K', '4'};
    HandleHeader header;
    std::shared_ptr<QelCrypt2Lib::SignedCades> cades;
    const void* signatures = nullptr; // borrowed from the message
};

struct PadesRecord {
    static constexpr char kMagic[4] = {'O', 'V', 'K', '5'};
    HandleHeader header;
    // Set when the document holds at least one signature.
    int32_t documentLoaded = 0;
    std::shared_ptr<QelPades2Lib::SignedPades> pades;
};

struct CipherRecord {
    static constexpr char kMagic[4] = {'O', 'V', 'K', '6'};
    HandleHeader header;
    std::shared_ptr<QelCrypt2Lib::CryptCipher> cipher;
};

} // namespace QelPennon
