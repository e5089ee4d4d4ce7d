#include "model/CardObjectCopy.h"

CardObjectCopy::CardObjectCopy(const QelCertMgrc::Object* object)
{
    if (!object)
        return;
    handle_ = object->GetHandle();
    session_ = object->GetSession();
    for (const QelCertMgrc::AttributeBase* attribute : object->AdditionalAttributes)
        added_.emplace_back(attribute ? attribute->Clone() : nullptr);
}

std::unique_ptr<QelCertMgrc::Object> CardObjectCopy::read() const
{
    if (!session_)
        return nullptr;
    std::unique_ptr<QelCertMgrc::Object> object(QelCertMgrc::Object::Create(handle_, session_));
    for (const auto& attribute : added_)
        object->AdditionalAttributes.push_back(attribute ? attribute->Clone() : nullptr);
    return object;
}
