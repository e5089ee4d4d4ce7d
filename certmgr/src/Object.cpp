#include "certmgr/Object.h"

#include <cstdlib>
#include <memory>

#include "certmgr/Session.h"
#include "ModuleBounds.h"

namespace QelCertMgrc {
namespace {

bool Accepted(CK_RV rv) { return rv == CKR_OK || rv == CKR_ATTRIBUTE_SENSITIVE || rv == CKR_ATTRIBUTE_TYPE_INVALID; }

// A CKA_* number read by itself: CheckRV, else InternalError with the code.
CK_ULONG ReadNumber(Session* session, CK_OBJECT_HANDLE handle, CK_ATTRIBUTE_TYPE type, int32_t errorCode = -1)
{
    CK_ULONG number = 0;
    CK_ATTRIBUTE attribute = {type, &number, sizeof number};
    CK_RV rv = session->GetFunctionList()->C_GetAttributeValue(session->GetHandle(), handle, &attribute, 1);
    if (rv != CKR_OK) {
        rv = Exceptions::CheckRV(rv, true);
        Exceptions::ThrowUnhandled(errorCode < 0 ? static_cast<int32_t>(rv) : errorCode, "C_GetAttributeValue");
    }
    if (attribute.ulValueLen != sizeof number)
        Exceptions::ThrowUnhandled(errorCode < 0 ? 0 : errorCode, "C_GetAttributeValue");
    return number;
}

// A module may answer a longer value on the reading call than on the sizing
// one (a lie, or a value that grew in between): the buffer holds only room
// bytes, so anything longer is refused rather than read past its end.
void CheckFilled(const CK_ATTRIBUTE& entry, CK_ULONG room)
{
    if (entry.pValue && entry.ulValueLen != CK_UNAVAILABLE_INFORMATION && entry.ulValueLen > room)
        Exceptions::ThrowUnhandled(0, "C_GetAttributeValue");
}

// Malloc'ed value buffers of a template, freed on every exit.
struct Buffers {
    std::vector<void*> owned;
    ~Buffers()
    {
        for (void* buffer : owned)
            std::free(buffer);
    }
};

template <class Rsa, class Ec, class Other>
Object* ByKeyType(CK_ULONG keyType)
{
    if (keyType == CKK_RSA)
        return new Rsa;
    if (keyType == CKK_EC)
        return new Ec;
    return new Other;
}

} // namespace

Object::Object() : Class(CKA_CLASS) {}

Object::~Object()
{
    for (AttributeBase* attribute : AdditionalAttributes)
        delete attribute;
}

void Object::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    handle_ = handle;
    session_ = session;
    opening_ = session != nullptr ? session->GetOpening() : 0;
    Class.SetValue(static_cast<ObjectClass::Class>(ReadNumber(session, handle, CKA_CLASS, 0)));
}

void Object::Append(qelstd::QelVector<const AttributeBase*>& out, const std::vector<const AttributeBase*>& own)
{
    for (const AttributeBase* attribute : own) {
        if (attribute->HasValue())
            out.push_back(attribute);
    }
}

void Object::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    Append(out, {&Class});
    for (const AttributeBase* attribute : AdditionalAttributes) {
        if (attribute && attribute->HasValue())
            out.push_back(attribute);
    }
}

void Object::ReadAttributes(const std::vector<AttributeBase*>& inReadOrder)
{
    CK_FUNCTION_LIST_PTR functions = session_->GetFunctionList();
    std::vector<CK_ATTRIBUTE> entries(inReadOrder.size());
    std::vector<CK_ULONG> fixed(inReadOrder.size()); // room for any fixed-size value
    Buffers buffers;

    auto readOne = [&](CK_ATTRIBUTE& entry) {
        CK_ULONG room = entry.ulValueLen;
        CK_RV rv = functions->C_GetAttributeValue(session_->GetHandle(), handle_, &entry, 1);
        if (!Accepted(rv)) {
            Exceptions::CheckRV(rv, true);
            Exceptions::ThrowUnhandled(0, "C_GetAttributeValue");
        }
        if (rv != CKR_OK)
            entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        else
            CheckFilled(entry, room);
    };

    for (size_t i = 0; i < inReadOrder.size(); ++i) {
        size_t size = inReadOrder[i]->FixedSize();
        entries[i].type = inReadOrder[i]->GetType();
        entries[i].pValue = size > 0 ? &fixed[i] : nullptr;
        entries[i].ulValueLen = size;
        readOne(entries[i]);
    }
    for (size_t i = 0; i < inReadOrder.size(); ++i) {
        if (inReadOrder[i]->FixedSize() > 0 || entries[i].ulValueLen == 0 ||
            entries[i].ulValueLen == CK_UNAVAILABLE_INFORMATION)
            continue;
        void* buffer = std::malloc(session_->ChargeLoad(entries[i].ulValueLen, "C_GetAttributeValue"));
        if (!buffer)
            throw std::bad_alloc();
        buffers.owned.push_back(buffer);
        entries[i].pValue = buffer;
        readOne(entries[i]);
    }
    for (size_t i = 0; i < inReadOrder.size(); ++i) {
        if (inReadOrder[i]->FixedSize() == 0 && entries[i].pValue == nullptr)
            entries[i].ulValueLen = 0;
        inReadOrder[i]->Decode(entries[i]);
    }
}

Object* Object::Create(CK_OBJECT_HANDLE handle, Session* session)
{
    const Session::LoadScope load(*session);
    std::unique_ptr<Object> object;
    switch (ReadNumber(session, handle, CKA_CLASS)) {
    case CKO_DATA:
        object.reset(new DataObject);
        break;
    case CKO_CERTIFICATE: // ObjectLoader::LoadCertificate
        if (ReadNumber(session, handle, CKA_CERTIFICATE_TYPE) == CKC_X_509)
            object.reset(new X509Certificate);
        else
            object.reset(new Certificate);
        break;
    case CKO_PUBLIC_KEY: // ObjectLoader::LoadPublicKey
        object.reset(ByKeyType<RSAPublicKey, ECPublicKey, PublicKey>(ReadNumber(session, handle, CKA_KEY_TYPE)));
        break;
    case CKO_PRIVATE_KEY: // ObjectLoader::LoadPrivateKey
        object.reset(ByKeyType<RSAPrivateKey, ECPrivateKey, PrivateKey>(ReadNumber(session, handle, CKA_KEY_TYPE)));
        break;
    case CKO_SECRET_KEY:
        throw Exceptions::NotImplemented(0, std::wstring(), L"ObjectLoader::LoadSecretKey");
    default:
        object.reset(new Object);
        break;
    }
    object->Load(handle, session);
    return object.release();
}

Object* Object::Clone() const
{
    if (session_)
        session_->RequireOpening(opening_);
    std::unique_ptr<Object> copy(Create(handle_, session_));
    for (const AttributeBase* attribute : AdditionalAttributes)
        copy->AdditionalAttributes.push_back(attribute ? attribute->Clone() : nullptr);
    return copy.release();
}

bool Object::ReadAttribute(AttributeBase& attribute) const
{
    if (!session_)
        throw Exceptions::InvalidOperation(0, L"Object was not loaded from a token");
    CK_FUNCTION_LIST_PTR functions = session_->GetFunctionList();
    auto judge = [](CK_RV rv) {
        if (rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE)
            return false;
        if (rv != CKR_OK)
            Exceptions::ThrowUnhandled(static_cast<int32_t>(Exceptions::CheckRV(rv, true)), "C_GetAttributeValue");
        return true;
    };
    CK_ATTRIBUTE entry = {attribute.GetType(), nullptr, 0};
    if (!judge(functions->C_GetAttributeValue(session_->GetHandle(), handle_, &entry, 1)) ||
        entry.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return false;
    Buffers buffer;
    if (entry.ulValueLen > 0) {
        buffer.owned.push_back(std::malloc(
            ModuleBounds::Checked(entry.ulValueLen, ModuleBounds::kMaxValueLength, "C_GetAttributeValue")));
        if (!buffer.owned.back())
            throw std::bad_alloc();
        entry.pValue = buffer.owned.back();
        CK_ULONG room = entry.ulValueLen;
        if (!judge(functions->C_GetAttributeValue(session_->GetHandle(), handle_, &entry, 1)))
            return false;
        CheckFilled(entry, room);
    }
    attribute.Decode(entry);
    return true;
}

} // namespace QelCertMgrc
