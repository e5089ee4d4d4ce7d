// The card model's facade over the certificate manager library: the loaded
// PKCS#11 modules, their readers and the card of the current reader. The
// application shell uses only what is declared here.
#pragma once

#include "common/QelContainers.h"

#include <memory>
#include <string>

class QGuiApplication;
class QQmlEngine;

namespace QelCertMgrc {
class Reader;
}

class PKCS11Interface {
public:
    PKCS11Interface(QGuiApplication* app, QQmlEngine* engine);
    ~PKCS11Interface();
    PKCS11Interface(const PKCS11Interface&) = delete;
    PKCS11Interface& operator=(const PKCS11Interface&) = delete;

    // Reports its own failures (log and message box).
    void loadModule(const std::wstring& fileName);
    // With `refresh` a new listing (which drops the current card), keeping
    // only readers with a token when `tokenPresentOnly`; else the last one.
    qelstd::QelVector<QelCertMgrc::Reader*>& GetReaders(bool refresh, bool tokenPresentOnly);
    // Makes the reader at `index` of the last listing current.
    bool setReader(int index);
    // The reader of the last setReader, or null.
    QelCertMgrc::Reader* currentReader() const;
    // Replaces the card with an empty one (its session closes).
    void releaseCard();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
