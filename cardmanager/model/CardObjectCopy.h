// A card object named on the GUI thread (its handle and session, and copies
// of the attributes added to it: nothing is read from the card there) and
// read again from the card on the worker thread, so that a card call never
// runs on the GUI thread and the item may go meanwhile.
#pragma once

#include "certmgr/Object.h"

#include <memory>
#include <vector>

class CardObjectCopy {
public:
    // GUI thread; a null object gives a copy that reads as null.
    explicit CardObjectCopy(const QelCertMgrc::Object* object);
    // Worker thread: the object read again from the card, with copies of the
    // added attributes (as Object::Clone); null for a null object. Card
    // failures are thrown.
    std::unique_ptr<QelCertMgrc::Object> read() const;

private:
    CK_OBJECT_HANDLE handle_ = 0;
    QelCertMgrc::Session* session_ = nullptr;
    std::vector<std::shared_ptr<const QelCertMgrc::AttributeBase>> added_;
};
