/*
 * Registers types with Qt's meta-type system so that queued signals and slots can carry them as
 * arguments.
 */
#include "cardmanager/MetaTypes.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/QmlTypes.h"

void registerCardManagerMetaTypes()
{
    // The strings are lookup keys: a queued connection finds a type by the spelling in the
    // signal's signature, so renaming or requalifying a type means changing its string too.
    qRegisterMetaType<CardManagerException>("CardManagerException");
    qRegisterMetaType<QelCertMgrc::Object*>("QelCertMgrc::Object*");
    qRegisterMetaType<QelCertMgrc::Extensions::FileStorage::FileHandle>(
        "QelCertMgrc::Extensions::FileStorage::FileHandle");
    qRegisterMetaType<CommonDialog::IconType>("CommonDialog::IconType");
    qRegisterMetaType<QSharedPointer<qelstd::QelException>>("QSharedPointer<qelstd::QelException>");
    qRegisterMetaType<std::function<void()>>("std::function<void()>");
    qRegisterMetaType<CardLoadResult::Result>("CardLoadResult::Result");
    qRegisterMetaType<OperationResult::Result>("OperationResult::Result");
    qRegisterMetaType<CertDelDialogType::Type>("CertDelDialogType::Type");
}
