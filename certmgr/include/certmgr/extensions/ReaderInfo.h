// What the program knows of a reader beyond PKCS#11, attached to the reader.
#pragma once

namespace QelCertMgrc {

class Reader;

namespace Extensions {

class ReaderInfo {
public:
    // Implementations are extensions of a reader.
    using TargetType = Reader;

    virtual ~ReaderInfo() = default;
    // An operator reader authenticates the user by itself.
    virtual bool IsOperatorReader() = 0;
};

} // namespace Extensions
} // namespace QelCertMgrc
