// Runs the QML test cases of qml/ with the shell's resources, QML types,
// translator ("qelTr", English) and a plain PIN dialog model
// ("dialogModel": pin, pin2, result).
#include "cardmanager/QelTranslator.h"
#include "cardmanager/QmlTypes.h"
#include "cardmanager/Resources.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QtQuickTest/quicktest.h>

class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        initCardManagerResources();
        registerQmlTypes();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* translator = new QelTranslator(engine);
        translator->setFolderAndLanguage(QStringLiteral("en"), QStringLiteral(":/i18n"));
        auto* dialogModel = new QQmlPropertyMap(engine);
        dialogModel->insert(QStringLiteral("pin"), QString());
        dialogModel->insert(QStringLiteral("pin2"), QString());
        dialogModel->insert(QStringLiteral("result"), false);
        engine->rootContext()->setContextProperty(QStringLiteral("qelTr"), translator);
        engine->rootContext()->setContextProperty(QStringLiteral("dialogModel"), dialogModel);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(cardmanager_qml, QmlTestSetup)

#include "QmlTestMain.moc"
