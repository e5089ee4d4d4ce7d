// The session's signing and key-pair generation.
#include <cstdlib>
#include <memory>

#include "certmgr/AttributeTemplate.h"
#include "certmgr/Exceptions.h"
#include "certmgr/MechanismParameter.h"
#include "certmgr/Object.h"
#include "certmgr/Session.h"
#include "certmgr/SignOperation.h"

namespace QelCertMgrc {
namespace {

enum class ParameterUse { None, Required, Unknown };

ParameterUse ParameterOf(CK_MECHANISM_TYPE mechanism)
{
    switch (mechanism) {
    case CKM_RSA_PKCS:
    case CKM_RSA_X_509:
    case CKM_MD5_RSA_PKCS:
    case CKM_SHA1_RSA_PKCS:
    case CKM_SHA256_RSA_PKCS:
    case CKM_SHA384_RSA_PKCS:
    case CKM_SHA512_RSA_PKCS:
    case CKM_ECDSA:
    case CKM_ECDSA_SHA1:
        return ParameterUse::None;
    case CKM_RSA_PKCS_PSS:
    case CKM_SHA1_RSA_PKCS_PSS:
    case CKM_SHA256_RSA_PKCS_PSS:
    case CKM_SHA384_RSA_PKCS_PSS:
    case CKM_SHA512_RSA_PKCS_PSS:
        return ParameterUse::Required;
    default:
        return ParameterUse::Unknown;
    }
}

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

} // namespace

SignOperation Session::Sign(CK_MECHANISM_TYPE mechanism, const Object* key, const MechanismParameter* parameter)
{
    SignOperation operation(this);
    if (!key)
        throw Exceptions::InvalidArgument(0, L"key == NULL", 0, L"key");
    std::unique_ptr<void, FreeBlock> block;
    CK_ULONG blockLength = 0;
    switch (ParameterOf(mechanism)) {
    case ParameterUse::None:
        break;
    case ParameterUse::Required: {
        if (!parameter)
            throw Exceptions::InvalidArgument(0, L"mechanismParam == NULL for mechanism with parameter", 0,
                                              L"mechanismParam");
        void* raw = nullptr;
        parameter->GetRawParameter(&raw, &blockLength);
        block.reset(raw);
        break;
    }
    case ParameterUse::Unknown:
        throw Exceptions::NotImplemented(0, std::wstring(), L"Session::Sign mechanism");
    }
    CK_MECHANISM entry = {mechanism, block.get(), blockLength};
    Judge(GetFunctionList()->C_SignInit(handle_, &entry, key->GetHandle()), true, "C_SignInit");
    operation.MarkActive();
    return operation;
}

void Session::GenerateKeyPair(CK_MECHANISM_TYPE mechanism, const Object* publicTemplate,
                              const Object* privateTemplate, Object** publicKey, Object** privateKey)
{
    if (!publicTemplate || !privateTemplate)
        throw Exceptions::InvalidArgument(0, L"at least one keyTemplate is null", 0, L"keyTemplate");
    if (mechanism != CKM_RSA_PKCS_KEY_PAIR_GEN && mechanism != CKM_EC_KEY_PAIR_GEN)
        throw Exceptions::NotImplemented(0, std::wstring(), L"Session::GenerateKeyPair mechanism");
    if (publicKey)
        *publicKey = nullptr;
    if (privateKey)
        *privateKey = nullptr;
    std::unique_ptr<Object> newPublic;
    std::unique_ptr<Object> newPrivate;
    CK_OBJECT_HANDLE publicHandle = 0;
    CK_OBJECT_HANDLE privateHandle = 0;
    {
        qelstd::QelVector<const AttributeBase*> publicAttributes;
        qelstd::QelVector<const AttributeBase*> privateAttributes;
        publicTemplate->GetAttributes(publicAttributes);
        privateTemplate->GetAttributes(privateAttributes);
        AttributeTemplate publicArray(publicAttributes);
        AttributeTemplate privateArray(privateAttributes);
        CK_MECHANISM entry = {mechanism, nullptr, 0};
        CK_FUNCTION_LIST_PTR functions = GetFunctionList();
        Judge(functions->C_GenerateKeyPair(handle_, &entry, publicArray.Data(), publicArray.Count(),
                                           privateArray.Data(), privateArray.Count(), &publicHandle,
                                           &privateHandle),
              true, "C_GenerateKeyPair");
    }
    // A pair whose halves cannot be loaded is removed again, both halves.
    try {
        if (publicKey)
            newPublic.reset(Object::Create(publicHandle, this));
        if (privateKey)
            newPrivate.reset(Object::Create(privateHandle, this));
    } catch (...) {
        if (reader_) {
            GetFunctionList()->C_DestroyObject(handle_, privateHandle);
            GetFunctionList()->C_DestroyObject(handle_, publicHandle);
        }
        throw;
    }
    if (publicKey)
        *publicKey = newPublic.release();
    if (privateKey)
        *privateKey = newPrivate.release();
}

} // namespace QelCertMgrc
