/*
 * Produces two attributes about a key on a smart card, each as an OID and its encoded value in
 * output parameters. One takes the proof bytes read from the card, picks the layout by size and
 * the first two bytes, and encodes the fields as an ASN.1 structure. The other hands the key's
 * public key blob to a minidriver that the process has already loaded and returns the bytes it
 * answers with. Both report failure by a QelPKI2Exception and release the structure or module they
 * hold before it leaves.
 */
#include "pki2/IPrivateKey.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

#include <common/QelSmartCardInfo.h>
#include <platform/DynamicLibraryLoader.h>
#include <platform/LastError.h>
#include <platform/LoadedModules.h>

#include <algorithm>
#include <string>

namespace QelPKI2Lib {
namespace {

// The card name field: bytes 2 to 25, its text ending at the first NUL.
constexpr size_t kNameStart = 2;
// The fields follow each other without gaps: one application byte at 26, the number in bytes 27 to
// 42, and the tail from 43 to the end.
constexpr size_t kApplication = 26;
constexpr size_t kNumberStart = 27;
constexpr size_t kNumberLength = 16;
constexpr size_t kTailStart = 43;

// The Czech eID card's minidriver and its key-origin export.
constexpr char kEopMinidriver[] = "md_eop2v1_cze.dll";
using CardGetKOVData = unsigned long (*)(const unsigned char* blob, unsigned long blobLength, unsigned char* out,
                                         unsigned long outSize, unsigned long* written, unsigned long flags);

// The loaded module of that file name, referenced once more; null when the
// process has none.
qelwin::LibraryHandle FindLoadedModule(const std::string& fileName)
{
    for (const std::string& path : qelwin::LoadedModulePaths()) {
        const size_t slash = path.find_last_of('/');
        // Compares the whole file name after the last slash, so a longer name that merely ends in
        // the wanted one does not match. The comparison is case-sensitive.
        if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, fileName) == 0)
            return qelwin::ReferenceLoadedLibrary(path);
    }
    return nullptr;
}

// Encodes in two passes: the first call, without a buffer, gives the length, the second writes.
// The second call advances the pointer it gets, hence the separate cursor. A length that is zero,
// negative or different in the second pass is an error.
template <class T>
IPrivateKey::Bytes Encode(T* value, int (*encode)(const T*, unsigned char**), const wchar_t* failure)
{
    const int length = encode(value, nullptr);
    IPrivateKey::Bytes der(length > 0 ? static_cast<size_t>(length) : 0);
    unsigned char* cursor = der.data();
    if (length <= 0 || encode(value, &cursor) != length)
        QelPKI2Exception::Throw(212, failure);
    return der;
}

} // namespace

void IPrivateKey::GetAttributeSmartCardInfo(const Bytes& proof, std::string& oid, Bytes& value) const
{
    // The size is tested first, so the bytes are read only when they exist. 58 is 2 header bytes
    // plus the 16 and 40 bytes passed on below. The other layout needs at least 44 bytes, that is,
    // one byte of tail.
    const bool first = proof.size() == 58 && proof[0] == 0x2A && proof[1] == 0x01;
    const bool qscd = proof.size() != 58 && proof.size() >= kTailStart + 1 && proof[0] == 0x2A &&
                      (proof[1] == 0x02 || proof[1] == 0x03);
    if (!first && !qscd)
        QelPKI2Exception::ThrowAndLog(212, L"GetAttributeSmartCardInfo::Wrong card version!");
    if (first) {
        QEL_SMART_CARD_INFO* info = QEL_Attr_QelSmartCardInfo_Create(proof.data() + 2, 16, proof.data() + 18, 40);
        if (!info)
            QelPKI2Exception::Throw(212, L"QEL_Attr_QelSmartCardInfo_Create can not create QEL_SMART_CARD_INFO!");
        try {
            value = Encode(info, i2d_QEL_SMART_CARD_INFO, L"i2d_QEL_SMART_CARD_INFO failed!");
        } catch (...) {
            // info is a plain pointer, so it has to be freed here as well as on the normal path.
            QEL_SMART_CARD_INFO_free(info);
            throw;
        }
        QEL_SMART_CARD_INFO_free(info);
        oid = "1.3.6.1.4.1.58213.4.1";
    } else {
        // The name is read inside its field only, also when the card put no
        // NUL there.
        const auto nameBegin = proof.begin() + kNameStart;
        // A field that starts with 'A', 'B', 0 gives "AB". Without a NUL the search ends at byte
        // 26 and the name is all 24 bytes.
        const auto nameEnd = std::find(nameBegin, proof.begin() + kApplication, 0);
        const std::string cardName(nameBegin, nameEnd);
        // The two header bytes form one big-endian number: 0x2A and 0x02 give 0x2A02, which is
        // 10754. The second byte also selects the OID below.
        const long version = (static_cast<long>(proof[0]) << 8) | proof[1];
        QEL_SMART_CARD_INFO_QSCD* info = QEL_Attr_QelSmartCardInfoQscd_CreateEx(
            version, cardName.c_str(), proof[kApplication], proof.data() + kNumberStart, kNumberLength,
            proof.data() + kTailStart, proof.size() - kTailStart);
        if (!info)
            QelPKI2Exception::Throw(212, L"QEL_Attr_QelSmartCardInfo_Create can not create QEL_SMART_CARD_INFO!");
        try {
            value = Encode(info, i2d_QEL_SMART_CARD_INFO_QSCD, L"i2d_QEL_SMART_CARD_INFO_QSCD failed!");
        } catch (...) {
            QEL_SMART_CARD_INFO_QSCD_free(info);
            throw;
        }
        QEL_SMART_CARD_INFO_QSCD_free(info);
        oid = proof[1] == 0x02 ? "1.3.6.1.4.1.58213.4.8" : "1.3.6.1.4.1.58213.4.10";
    }
    Log::Debug() << "Key proof have size: " << value.size();
}

void IPrivateKey::GetAttribute_eOPCardKOVData(std::string& oid, Bytes& data)
{
    QELPKI2_FUNC_SCOPE();
    oid = "1.2.203.7064.1.1.12.20180406";
    Bytes blob;
    if (!GetPublicKeyBlobStruc(blob))
        QelPKI2Exception::ThrowAndLog(213, L"");
    // Nothing is loaded here: the module must already be in the process. The reference taken has
    // to be given back on both ways out, after an exception and at the end.
    qelwin::LibraryHandle module = FindLoadedModule(kEopMinidriver);
    if (module == nullptr)
        QelPKI2Exception::ThrowAndLog(212, L"GetModuleHandle(EOPV2_MINIDRIVER) == NULL",
                                      static_cast<int>(qelwin::GetLastError()));
    try {
        auto getData = reinterpret_cast<CardGetKOVData>(qelwin::LibrarySymbol(module, "CardGetKOVData"));
        if (getData == nullptr)
            QelPKI2Exception::ThrowAndLog(212, L"pfnCardAcquireKOVData == NULL",
                                          static_cast<int>(qelwin::GetLastError()));
        // The first call offers no room and only asks for the size. The second gets a buffer of
        // that size.
        unsigned long size = 0;
        if (getData(blob.data(), static_cast<unsigned long>(blob.size()), data.data(), 0, &size, 0) != 0)
            QelPKI2Exception::ThrowAndLog(212, L"pfnCardAcquireKOVData failed!",
                                          static_cast<int>(qelwin::GetLastError()));
        data.resize(size);
        unsigned long written = size;
        if (getData(blob.data(), static_cast<unsigned long>(blob.size()), data.data(), size, &written, 0) != 0)
            QelPKI2Exception::ThrowAndLog(212, L"pfnCardAcquireKOVData failed!",
                                          static_cast<int>(qelwin::GetLastError()));
        // The module never gives more than the size it asked for.
        if (written < size)
            data.resize(written);
    } catch (...) {
        // The throw statements above read the last error before this release, so the call here
        // cannot change the code they report.
        qelwin::FreeLibraryFile(module);
        throw;
    }
    qelwin::FreeLibraryFile(module);
}

} // namespace QelPKI2Lib
