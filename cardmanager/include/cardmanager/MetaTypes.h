// Meta-type declarations of the types that queued signals carry between the
// worker thread and the GUI thread.
#pragma once

#include "certmgr/Object.h"
#include "certmgr/extensions/FileStorage.h"
#include "common/QelException.h"

#include <QMetaType>
#include <QSharedPointer>

#include <functional>

Q_DECLARE_METATYPE(QSharedPointer<qelstd::QelException>)
Q_DECLARE_METATYPE(std::function<void()>)
Q_DECLARE_METATYPE(QelCertMgrc::Object*)
Q_DECLARE_METATYPE(QelCertMgrc::X509Certificate*)
Q_DECLARE_METATYPE(QelCertMgrc::RSAPublicKey*)
Q_DECLARE_METATYPE(QelCertMgrc::Extensions::FileStorage::FileHandle)

// Registers them, and the other types of the shell that queued signals
// carry, by name (before the first queued connection that carries one).
void registerCardManagerMetaTypes();
