// The model's types that queued signals carry, and their registration by
// name before the first queued connection of the model is used.
#pragma once

#include "model/CCertificate.h"
#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"

#include "cardmanager/MetaTypes.h"

#include <QList>
#include <QMetaType>

Q_DECLARE_METATYPE(QList<CKeyPair*>)
Q_DECLARE_METATYPE(QList<CPersonalCert*>)

void registerModelMetaTypes();
