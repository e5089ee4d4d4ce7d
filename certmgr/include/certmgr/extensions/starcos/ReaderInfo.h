// What the card core knows of a reader of our own module: whether it is an
// operator reader, fixed when the extension is made.
#pragma once

#include "certmgr/Reader.h"
#include "certmgr/extensions/ExtensionBase.h"
#include "certmgr/extensions/ReaderInfo.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class ReaderInfo : public Extensions::ReaderInfo, public Extension<Reader> {
public:
    using TargetType = Reader;

    // InvalidArgument "Reader is not managed using TarnelCore" without the
    // card core behind the reader.
    explicit ReaderInfo(Reader* reader);
    ~ReaderInfo() override;

    bool IsOperatorReader() override { return operatorReader_; }

private:
    bool operatorReader_ = false;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
