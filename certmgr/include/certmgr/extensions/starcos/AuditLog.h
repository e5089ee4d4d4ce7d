// The maker's card's audit log as the card core read it when the extension
// was made.
#pragma once

#include "certmgr/Card.h"
#include "certmgr/extensions/ExtensionBase.h"
#include "core/Card.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class AuditLog : public Extension<Card> {
public:
    // InvalidArgument "Card cannot be accessed using TarnelCore" without the
    // card core behind the card's reader.
    explicit AuditLog(Card* card);
    ~AuditLog() override;

    // The core's records (null on card types without an audit log); owned
    // by the core, valid until it reads the card again.
    const Tarnel::Core::AuditLogRecordList* GetRecords() const { return records_; }

private:
    const Tarnel::Core::AuditLogRecordList* records_ = nullptr;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
