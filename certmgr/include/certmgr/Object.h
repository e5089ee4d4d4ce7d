// PKCS#11 objects as a class tree: loaded from a token (they keep their
// handle and session) or built by the program as a template.
#pragma once

#include <cstdint>
#include <vector>

#include "certmgr/Attribute.h"
#include "certmgr/Pkcs11.h"

namespace QelCertMgrc {

class Session;

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Keeps handle and session and reads the attributes, root class first.
    virtual void Load(CK_OBJECT_HANDLE handle, Session* session);
    // Appends every attribute that holds a value: CKA_CLASS, the additional
    // attributes, then each class's own in declaration order.
    virtual void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const;

    // The object of the right class for a handle, loaded (owned by the
    // caller). Secret keys throw NotImplemented.
    static Object* Create(CK_OBJECT_HANDLE handle, Session* session);
    // Read again from the token, with copies of the additional attributes;
    // refused (Session::RequireOpening) once the session holds another card.
    Object* Clone() const;
    // Reads any attribute; false when the token lacks it or keeps it secret.
    bool ReadAttribute(AttributeBase& attribute) const;
    // A copy joins the additional attributes, and so the object's template.
    void AddAttribute(const AttributeBase& attribute);

    CK_OBJECT_HANDLE GetHandle() const { return handle_; }
    Session* GetSession() const { return session_; }
    // The session's opening the object was read under (Session::GetOpening).
    uint64_t GetOpening() const { return opening_; }

    EnumAttribute<ObjectClass::Class> Class;
    // Owned; for callers that need attributes beyond the typed ones.
    qelstd::QelVector<AttributeBase*> AdditionalAttributes;

protected:
    // Reads the given attributes one per call, variable-length ones in a
    // second pass; sensitive and unknown ones stay unset.
    void ReadAttributes(const std::vector<AttributeBase*>& inReadOrder);
    static void Append(qelstd::QelVector<const AttributeBase*>& out, const std::vector<const AttributeBase*>& own);

private:
    CK_OBJECT_HANDLE handle_ = 0;
    Session* session_ = nullptr;
    uint64_t opening_ = 0;
};

class StorageObject : public Object {
public:
    StorageObject();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    BoolAttribute Token;
    BoolAttribute Private;
    BoolAttribute Modifiable;
    WStringAttribute Label;
};

class DataObject : public StorageObject {
public:
    DataObject();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    WStringAttribute Application;
    ByteArrayAttribute ObjectId;
    ByteArrayAttribute Value;
};

class Certificate : public StorageObject {
public:
    Certificate();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    EnumAttribute<QelCertMgrc::CertificateType::Type> CertificateType;
    BoolAttribute Trusted;
    EnumAttribute<QelCertMgrc::CertificateCategory::Category> CertificateCategory;
    ByteArrayAttribute CheckValue;
    DateAttribute StartDate;
    DateAttribute EndDate;
};

class X509Certificate : public Certificate {
public:
    X509Certificate();
    // Into the current user's "MY" store when not trusted; a trusted one
    // into "ROOT" when its signature verifies with its own key, else "CA".
    // Needs CKA_VALUE and CKA_TRUSTED.
    void AddToSystemStore() const;
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    ByteArrayAttribute Subject;
    ByteArrayAttribute Id;
    ByteArrayAttribute Issuer;
    ByteArrayAttribute SerialNumber;
    ByteArrayAttribute Value;
    WStringAttribute Url;
    ByteArrayAttribute HashOfSubjectPublicKey;
    ByteArrayAttribute HashOfIssuerPublicKey;
};

class KeyObject : public StorageObject {
public:
    KeyObject();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    EnumAttribute<QelCertMgrc::KeyType::Type> KeyType;
    ByteArrayAttribute Id;
    DateAttribute StartDate;
    DateAttribute EndDate;
    BoolAttribute Derive;
    BoolAttribute Local;
    EnumAttribute<MechanismType::Type> KeyGenMechanism;
    EnumVectorAttribute<MechanismType::Type> AllowedMechanisms;
};

class PublicKey : public KeyObject {
public:
    PublicKey();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    ByteArrayAttribute Subject;
    BoolAttribute Encrypt;
    BoolAttribute Verify;
    BoolAttribute VerifyRecover;
    BoolAttribute Wrap;
    BoolAttribute Trusted;
    AttributeVectorAttribute WrapTemplate;
};

class PrivateKey : public KeyObject {
public:
    PrivateKey();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    ByteArrayAttribute Subject;
    BoolAttribute Sensitive;
    BoolAttribute Decrypt;
    BoolAttribute Sign;
    BoolAttribute SignRecover;
    BoolAttribute Unwrap;
    BoolAttribute Extractable;
    BoolAttribute AlwaysSensitive;
    BoolAttribute NeverExtractable;
    BoolAttribute WrapWithTrusted;
    AttributeVectorAttribute UnwrapTemplate;
    BoolAttribute AlwaysAuthenticate;
};

class RSAPublicKey : public PublicKey {
public:
    RSAPublicKey();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    ByteArrayAttribute Modulus;
    ULongAttribute ModulusBits;
    ByteArrayAttribute PublicExponent;
};

class RSAPrivateKey : public PrivateKey {
public:
    RSAPrivateKey();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    ByteArrayAttribute Modulus;
    ByteArrayAttribute PublicExponent;
    ByteArrayAttribute PrivateExponent;
    ByteArrayAttribute Prime1;
    ByteArrayAttribute Prime2;
    ByteArrayAttribute Exponent1;
    ByteArrayAttribute Exponent2;
    ByteArrayAttribute Coefficient;
};

class ECPublicKey : public PublicKey {
public:
    ECPublicKey();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    ByteArrayAttribute EcParams;
    ByteArrayAttribute EcPoint;
};

class ECPrivateKey : public PrivateKey {
public:
    ECPrivateKey();
    void Load(CK_OBJECT_HANDLE handle, Session* session) override;
    void GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const override;

    ByteArrayAttribute EcParams;
    ByteArrayAttribute Value;
};

} // namespace QelCertMgrc
