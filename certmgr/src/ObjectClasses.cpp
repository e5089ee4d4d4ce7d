// The attributes of each object class: declaration order (what GetAttributes
// emits) and read order (variable-length attributes first).
#include "certmgr/Object.h"

namespace QelCertMgrc {

// Binds each member to its attribute type and passes no value; the member initialisers of the
// classes below do the same.
StorageObject::StorageObject()
    : Token(CKA_TOKEN), Private(CKA_PRIVATE), Modifiable(CKA_MODIFIABLE), Label(CKA_LABEL)
{
}

void StorageObject::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    // ReadAttributes is given neither handle nor session, so the base Load, which receives both,
    // has to run before it. The classes below keep this order, so reading goes from the most
    // general class to the most specific.
    Object::Load(handle, session);
    // Label is the one variable-length attribute at this level, so it leads here although
    // GetAttributes emits it last.
    ReadAttributes({&Label, &Token, &Private, &Modifiable});
}

void StorageObject::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    // Base attributes go in first, so the caller gets one list running from the most general class
    // to the most specific. The entries point at members of this object, which has to outlive
    // their use.
    Object::GetAttributes(out);
    Append(out, {&Token, &Private, &Modifiable, &Label});
}

DataObject::DataObject() : Application(CKA_APPLICATION), ObjectId(CKA_OBJECT_ID), Value(CKA_VALUE)
{
    // Class is inherited, and a member initialiser list cannot name a base's member, so it is set
    // in the body. A new object thus has its class before any Load.
    Class.SetValue(ObjectClass::Class::Data);
}

void DataObject::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    StorageObject::Load(handle, session);
    // All three vary in length, so read order and declaration order agree.
    ReadAttributes({&Application, &ObjectId, &Value});
}

void DataObject::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    StorageObject::GetAttributes(out);
    Append(out, {&Application, &ObjectId, &Value});
}

Certificate::Certificate()
    : CertificateType(CKA_CERTIFICATE_TYPE), Trusted(CKA_TRUSTED), CertificateCategory(CKA_CERTIFICATE_CATEGORY),
      CheckValue(CKA_CHECK_VALUE), StartDate(CKA_START_DATE), EndDate(CKA_END_DATE)
{
    Class.SetValue(ObjectClass::Class::Certificate);
}

void Certificate::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    StorageObject::Load(handle, session);
    // CheckValue moves from fourth place to the front as the variable-length one; the dates stay
    // among the fixed-size attributes.
    ReadAttributes({&CheckValue, &CertificateType, &Trusted, &CertificateCategory, &StartDate, &EndDate});
}

void Certificate::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    StorageObject::GetAttributes(out);
    Append(out, {&CertificateType, &Trusted, &CertificateCategory, &CheckValue, &StartDate, &EndDate});
}

X509Certificate::X509Certificate()
    : Subject(CKA_SUBJECT), Id(CKA_ID), Issuer(CKA_ISSUER), SerialNumber(CKA_SERIAL_NUMBER), Value(CKA_VALUE),
      Url(CKA_URL), HashOfSubjectPublicKey(CKA_HASH_OF_SUBJECT_PUBLIC_KEY),
      HashOfIssuerPublicKey(CKA_HASH_OF_ISSUER_PUBLIC_KEY)
{
    // The type has to be qualified, since CertificateType alone means the inherited member here.
    // The Certificate constructor has already run, so a new object is of class Certificate and of
    // type X509.
    CertificateType.SetValue(QelCertMgrc::CertificateType::Type::X509);
}

void X509Certificate::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    Certificate::Load(handle, session);
    ReadAttributes({&Subject, &Id, &Issuer, &SerialNumber, &Value, &Url, &HashOfSubjectPublicKey,
                    &HashOfIssuerPublicKey});
}

void X509Certificate::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    Certificate::GetAttributes(out);
    Append(out, {&Subject, &Id, &Issuer, &SerialNumber, &Value, &Url, &HashOfSubjectPublicKey,
                 &HashOfIssuerPublicKey});
}

// Sets neither Class nor KeyType: PublicKey and PrivateKey supply the class, and the RSA and EC
// classes the key type, in constructor bodies that run after this one.
KeyObject::KeyObject()
    : KeyType(CKA_KEY_TYPE), Id(CKA_ID), StartDate(CKA_START_DATE), EndDate(CKA_END_DATE), Derive(CKA_DERIVE),
      Local(CKA_LOCAL), KeyGenMechanism(CKA_KEY_GEN_MECHANISM), AllowedMechanisms(CKA_ALLOWED_MECHANISMS)
{
}

void KeyObject::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    StorageObject::Load(handle, session);
    // The identifier and the mechanism list, an array whose length differs from key to key, go
    // ahead of the fixed-size values; GetAttributes has them second and last.
    ReadAttributes({&Id, &AllowedMechanisms, &KeyType, &StartDate, &EndDate, &Derive, &Local, &KeyGenMechanism});
}

void KeyObject::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    StorageObject::GetAttributes(out);
    Append(out, {&KeyType, &Id, &StartDate, &EndDate, &Derive, &Local, &KeyGenMechanism, &AllowedMechanisms});
}

PublicKey::PublicKey()
    : Subject(CKA_SUBJECT), Encrypt(CKA_ENCRYPT), Verify(CKA_VERIFY), VerifyRecover(CKA_VERIFY_RECOVER),
      Wrap(CKA_WRAP), Trusted(CKA_TRUSTED), WrapTemplate(CKA_WRAP_TEMPLATE)
{
    Class.SetValue(ObjectClass::Class::PublicKey);
}

void PublicKey::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    KeyObject::Load(handle, session);
    // WrapTemplate is itself an array of attributes, so it is read with Subject before the five
    // flags, though emitted after them.
    ReadAttributes({&Subject, &WrapTemplate, &Encrypt, &Verify, &VerifyRecover, &Wrap, &Trusted});
}

void PublicKey::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    KeyObject::GetAttributes(out);
    Append(out, {&Subject, &Encrypt, &Verify, &VerifyRecover, &Wrap, &Trusted, &WrapTemplate});
}

PrivateKey::PrivateKey()
    : Subject(CKA_SUBJECT), Sensitive(CKA_SENSITIVE), Decrypt(CKA_DECRYPT), Sign(CKA_SIGN),
      SignRecover(CKA_SIGN_RECOVER), Unwrap(CKA_UNWRAP), Extractable(CKA_EXTRACTABLE),
      AlwaysSensitive(CKA_ALWAYS_SENSITIVE), NeverExtractable(CKA_NEVER_EXTRACTABLE),
      WrapWithTrusted(CKA_WRAP_WITH_TRUSTED), UnwrapTemplate(CKA_UNWRAP_TEMPLATE),
      AlwaysAuthenticate(CKA_ALWAYS_AUTHENTICATE)
{
    Class.SetValue(ObjectClass::Class::PrivateKey);
}

void PrivateKey::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    KeyObject::Load(handle, session);
    // Subject and UnwrapTemplate lead, then the ten flags in declaration order. GetAttributes has
    // UnwrapTemplate eleventh of twelve, so an added attribute needs its own place in each list.
    ReadAttributes({&Subject, &UnwrapTemplate, &Sensitive, &Decrypt, &Sign, &SignRecover, &Unwrap, &Extractable,
                    &AlwaysSensitive, &NeverExtractable, &WrapWithTrusted, &AlwaysAuthenticate});
}

void PrivateKey::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    KeyObject::GetAttributes(out);
    Append(out, {&Subject, &Sensitive, &Decrypt, &Sign, &SignRecover, &Unwrap, &Extractable, &AlwaysSensitive,
                 &NeverExtractable, &WrapWithTrusted, &UnwrapTemplate, &AlwaysAuthenticate});
}

RSAPublicKey::RSAPublicKey()
    : Modulus(CKA_MODULUS), ModulusBits(CKA_MODULUS_BITS), PublicExponent(CKA_PUBLIC_EXPONENT)
{
    KeyType.SetValue(QelCertMgrc::KeyType::Type::Rsa);
}

void RSAPublicKey::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    PublicKey::Load(handle, session);
    // ModulusBits is a plain number, so it follows the two big integers here but stands between
    // them in GetAttributes.
    ReadAttributes({&Modulus, &PublicExponent, &ModulusBits});
}

void RSAPublicKey::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    PublicKey::GetAttributes(out);
    Append(out, {&Modulus, &ModulusBits, &PublicExponent});
}

RSAPrivateKey::RSAPrivateKey()
    : Modulus(CKA_MODULUS), PublicExponent(CKA_PUBLIC_EXPONENT), PrivateExponent(CKA_PRIVATE_EXPONENT),
      Prime1(CKA_PRIME_1), Prime2(CKA_PRIME_2), Exponent1(CKA_EXPONENT_1), Exponent2(CKA_EXPONENT_2),
      Coefficient(CKA_COEFFICIENT)
{
    KeyType.SetValue(QelCertMgrc::KeyType::Type::Rsa);
}

void RSAPrivateKey::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    PrivateKey::Load(handle, session);
    // Under PKCS#11 a token does not reveal the private components of a key that is sensitive or
    // not extractable; the modulus and public exponent stay readable.
    ReadAttributes(
        {&Modulus, &PublicExponent, &PrivateExponent, &Prime1, &Prime2, &Exponent1, &Exponent2, &Coefficient});
}

void RSAPrivateKey::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    PrivateKey::GetAttributes(out);
    Append(out,
           {&Modulus, &PublicExponent, &PrivateExponent, &Prime1, &Prime2, &Exponent1, &Exponent2, &Coefficient});
}

ECPublicKey::ECPublicKey() : EcParams(CKA_EC_PARAMS), EcPoint(CKA_EC_POINT) { KeyType.SetValue(QelCertMgrc::KeyType::Type::Ec); }

void ECPublicKey::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    PublicKey::Load(handle, session);
    ReadAttributes({&EcParams, &EcPoint});
}

void ECPublicKey::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    PublicKey::GetAttributes(out);
    Append(out, {&EcParams, &EcPoint});
}

// CKA_VALUE holds the private scalar here, while DataObject and X509Certificate use the same
// attribute type for their content.
ECPrivateKey::ECPrivateKey() : EcParams(CKA_EC_PARAMS), Value(CKA_VALUE) { KeyType.SetValue(QelCertMgrc::KeyType::Type::Ec); }

void ECPrivateKey::Load(CK_OBJECT_HANDLE handle, Session* session)
{
    PrivateKey::Load(handle, session);
    ReadAttributes({&EcParams, &Value});
}

void ECPrivateKey::GetAttributes(qelstd::QelVector<const AttributeBase*>& out) const
{
    PrivateKey::GetAttributes(out);
    // For an EC private key the finished list runs Object, StorageObject, KeyObject, PrivateKey,
    // then these two.
    Append(out, {&EcParams, &Value});
}

} // namespace QelCertMgrc
