#include "cardmanager/QmlTypes.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/MetaTypes.h"
#include "cardmanager/PinPatternValidator.h"
#include "cardmanager/PinPatterns.h"

#include <QQmlEngine>
#include <QRegularExpressionValidator>
#include <QUrl>

namespace {

template <class Holder>
void registerEnumHolder(const char* name)
{
    qmlRegisterUncreatableType<Holder>("cz.qel.notifications", 1, 0, name, QStringLiteral("Access to enums only"));
}

} // namespace

void registerQmlTypes()
{
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/QelStyle/QelColor.qml")), "QelColors", 1, 0, "QelColors");
    // The model classes join "ModelClasses" 1.0 here with the model.
    qmlRegisterType<QRegularExpressionValidator>("FutureValidators", 1, 0, "RegularExpressionValidator");
    // The PIN fields and the PIN windows' checks compile the card's patterns
    // with the engine that built them.
    qmlRegisterType<PinPatternValidator>("QelPinPatterns", 1, 0, "PinPatternValidator");
    qmlRegisterSingletonType<PinPatterns>("QelPinPatterns", 1, 0, "PinPatterns",
                                          [](QQmlEngine*, QJSEngine*) -> QObject* { return new PinPatterns; });

    registerEnumHolder<CardLoadResult>("CardLoadResult");
    registerEnumHolder<OperationResult>("OperationResult");
    registerEnumHolder<CertDelDialogType>("CertDelDialogType");

    registerCardManagerMetaTypes();
}
