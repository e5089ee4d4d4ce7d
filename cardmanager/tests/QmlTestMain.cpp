// Runs the QML test cases of qml/ with the shell's resources, QML types,
// translator ("qelTr", English), a plain PIN dialog model ("dialogModel":
// pin, pin2, result) and "testSupport", through which a test sets the card
// model and card manager doubles of double/ as "cmodel" and "cmanager".
#include "cardmanager/QelTranslator.h"
#include "cardmanager/QmlTypes.h"
#include "cardmanager/Resources.h"

#include "CardInfoDouble.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QtQuickTest/quicktest.h>

class QmlTestSupport : public QObject {
    Q_OBJECT
public:
    explicit QmlTestSupport(QQmlEngine* engine) : QObject(engine), engine_(engine) {}
    // The address of a double's document.
    Q_INVOKABLE QUrl doubleUrl(const QString& name) const
    {
        return QUrl::fromLocalFile(QStringLiteral(QEL_TEST_DIR "/double/") + name);
    }
    Q_INVOKABLE void setContextObject(const QString& name, QObject* object)
    {
        engine_->rootContext()->setContextProperty(name, object);
    }

private:
    QQmlEngine* engine_;
};

class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        initCardManagerResources();
        registerQmlTypes();
        registerCardInfoDouble();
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
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), new QmlTestSupport(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("cmodel"), nullptr);
        engine->rootContext()->setContextProperty(QStringLiteral("cmanager"), nullptr);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(cardmanager_qml, QmlTestSetup)

#include "QmlTestMain.moc"
