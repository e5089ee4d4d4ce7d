/*
 * Notes down how to find a card object again and later builds a new object from those notes,
 * adding clones of the attributes.
 */
#include "model/CardObjectCopy.h"

#include "certmgr/Session.h"

CardObjectCopy::CardObjectCopy(const QelCertMgrc::Object* object)
{
    if (!object)
        return;
    handle_ = object->GetHandle();
    session_ = object->GetSession();
    opening_ = object->GetOpening();
    for (const QelCertMgrc::AttributeBase* attribute : object->AdditionalAttributes)
        added_.emplace_back(attribute ? attribute->Clone() : nullptr);
}

std::unique_ptr<QelCertMgrc::Object> CardObjectCopy::read() const
{
    if (!session_)
        return nullptr;
    // Checked before Create, because the handle is meaningful only within the opening it was read
    // under.
    session_->RequireOpening(opening_);
    std::unique_ptr<QelCertMgrc::Object> object(QelCertMgrc::Object::Create(handle_, session_));
    for (const auto& attribute : added_)
        object->AdditionalAttributes.push_back(attribute ? attribute->Clone() : nullptr);
    return object;
}
