// A card object named on the GUI thread (its handle, its card's session and
// the opening of the session it was read under, and copies of the attributes added to it: nothing
// is read from the card there) and read again from the card on the worker
// thread, so that a card call never runs on the GUI thread and the item may
// go meanwhile. The facade's card is replaced in place when another reader
// is chosen: a read behind that finds another opening in the session and
// fails, instead of asking the other card for the handle.
#pragma once

#include "certmgr/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CardObjectCopy {
public:
    // GUI thread; a null object gives a copy that reads as null.
    explicit CardObjectCopy(const QelCertMgrc::Object* object);
    // Worker thread: the object read again from the card, with copies of the
    // added attributes (as Object::Clone); null for a null object. Card
    // failures are thrown, and a card that is no longer the object's as
    // Session::RequireOpening throws.
    std::unique_ptr<QelCertMgrc::Object> read() const;

private:
    CK_OBJECT_HANDLE handle_ = 0;
    QelCertMgrc::Session* session_ = nullptr;
    uint64_t opening_ = 0;
    std::vector<std::shared_ptr<const QelCertMgrc::AttributeBase>> added_;
};
