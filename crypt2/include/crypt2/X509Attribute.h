// Base of the signed and unsigned attribute classes: one OpenSSL attribute
// instance, as an owned copy and as the original it stands for inside a
// signer's attribute list.
#pragma once

#include "crypt2/CryptTypes.h"

#include <openssl/x509.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace QelCrypt2Lib {

class X509Attribute {
public:
    X509Attribute() = default;
    X509Attribute(const X509Attribute&) = delete;
    X509Attribute& operator=(const X509Attribute&) = delete;
    virtual ~X509Attribute();

    virtual void Clear();
    // The DER of one attribute.
    virtual void Import(const ByteArray& der) = 0;
    virtual bool IsSignedAttribute() const = 0;
    // Frees the owned copy and forgets the original.
    virtual void ReleaseValue();
    // Remembers `attribute` as the original and returns a new duplicate of
    // it for the caller to keep as the owned copy; null for null.
    virtual X509_ATTRIBUTE* SetValue(X509_ATTRIBUTE* attribute);

    // Dotted type OID of the owned copy; empty without one.
    std::string GetOid() const;
    // Complete DER of the first value, which must be a SEQUENCE (109
    // otherwise, 101 for one without data); empty without owned copy.
    ByteArray GetValue() const;

    X509_ATTRIBUTE* GetAttribute() const { return m_attribute; }
    X509_ATTRIBUTE* GetReferencedAttribute() const { return m_referenced; }

protected:
    // Replaces the DER of the original's first value in place: 102 without
    // original, 109 when it has no SEQUENCE value, 108 when the bytes do not
    // replace it.
    void ReplaceReferencedValue(const unsigned char* der, size_t size) const;
    // Decodes the DER of one attribute (102 with `emptyText` for none, 109
    // for bytes that are no attribute) and hands it to `parse`; the decoded
    // attribute is freed afterwards and stands for nothing in a message.
    void ImportWith(const ByteArray& der, const std::function<void(X509_ATTRIBUTE*)>& parse,
                    const wchar_t* emptyText = L"");
    // The first steps of every attribute's parse: 102 "<className> - pAttr
    // is null" for null, then Clear, the copy held, and 109 when its type is
    // none of `oids`.
    void BeginParse(X509_ATTRIBUTE* attribute, const wchar_t* className, std::initializer_list<const char*> oids);
    // The first value as a SEQUENCE; null when there is none of that type.
    const ASN1_STRING* FirstSequence() const;
    // A new attribute of the dotted type with one SEQUENCE value holding
    // `der`: 101 when the type cannot be made, 108 when the attribute
    // cannot. The caller owns it.
    static X509_ATTRIBUTE* CreateSequenceAttribute(const char* oid, const unsigned char* der, int size);
    // Takes over `copy` as the owned copy (an earlier one is freed).
    void Own(X509_ATTRIBUTE* copy);
    // Takes over `other`'s owned copy and original (what this one held is
    // freed); `other` is left holding none.
    void TakeValueOf(X509Attribute& other);
    // The copy steps of the attribute classes: releases what is held, then
    // holds a copy of `other`'s attribute (104 when it cannot be copied).
    void CopyAttributeOf(const X509Attribute& other);
    void Remember(X509_ATTRIBUTE* original) { m_referenced = original; }

private:
    X509_ATTRIBUTE* m_attribute = nullptr;
    X509_ATTRIBUTE* m_referenced = nullptr;
};

} // namespace QelCrypt2Lib
