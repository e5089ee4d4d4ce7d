/*
 * Carries one PIN request from a posted event to its answer. PINDialogEvent makes Open build the
 * QML window, which can write pin, pin2 and result through "dialogModel"; its closingClicked
 * signal leads to closeClicked and on to finish. finish copies that state into the shared
 * PINDialogAnswer and releases it, and is also reached when no window can be made, when the
 * application quits and from the destructor. ClosePINDialogEvent deletes the controller.
 */
#include "pindialogs/QelPINDialog.h"

#include "pindialogs/PINDialogAnswer.h"
#include "pindialogs/PINDialogEvents.h"

#include "common/QelLog.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

QelPINDialog::QelPINDialog(QQmlEngine* engine, std::shared_ptr<PINDialogAnswer> answer, bool forceVirtualKeyboard,
                           const PinRules& rules)
    : QObject(nullptr), engine_(engine), answer_(std::move(answer)), forceVirtualKeyboard_(forceVirtualKeyboard),
      rules_(rules)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { finish(false); });
}

QelPINDialog::~QelPINDialog()
{
    finish(false);
    // The window goes before its context, since its bindings may still refer to "dialogModel"
    // there. window_ is null if the window is already gone.
    delete window_.data();
    delete context_;
    wipeText(pin_);
    wipeText(pin2_);
}

void QelPINDialog::setPin(const QString& pin)
{
    wipeText(pin_);
    pin_ = pin;
    emit PINChanged();
}

void QelPINDialog::setPin2(const QString& pin)
{
    wipeText(pin2_);
    pin2_ = pin;
    emit PIN2Changed();
}

QString QelPINDialog::documentFor(int dialogType)
{
    switch (dialogType) {
    case 1:
        return QStringLiteral("qrc:/qml/QelPINDialogs/QelPINChange.qml");
    case 2:
        return QStringLiteral("qrc:/qml/QelPINDialogs/QelPINUnlock.qml");
    case 3:
        return QStringLiteral("qrc:/qml/QelPINDialogs/QelPINInitialize.qml");
    default:
        return QStringLiteral("qrc:/qml/QelPINDialogs/QelPINLogin.qml");
    }
}

bool QelPINDialog::event(QEvent* e)
{
    if (e->type() == PINDialogEvent::eventType()) {
        const auto* request = static_cast<PINDialogEvent*>(e);
        Open(request->dialogType(), request->pinKind());
        return true;
    }
    if (e->type() == ClosePINDialogEvent::eventType()) {
        // The object is gone after this, so the handler returns without touching a member.
        delete this;
        return true;
    }
    return QObject::event(e);
}

void QelPINDialog::Open(int dialogType, int pinKind)
{
    auto scope = QelLog::MakeFuncScope(__FILE__, __LINE__, "QelPINDialog::Open", QelLog::LevelTrace);
    dialogType_ = dialogType;
    // An unknown type is logged but not refused: 7 opens the login document, though the check for
    // type 0 below does not apply to it.
    if (dialogType < 0 || dialogType > 3)
        QelLog::LogError() << "Open: invalid value of argument dialogType (" << dialogType << ")";
    const QString file = documentFor(dialogType);
    QelLog::LogDebug() << "Open: component " << file.toStdString() << " loading";

    // The window's own context: "dialogModel" is this controller for it
    // alone.
    context_ = new QQmlContext(engine_->rootContext());
    context_->setContextProperty(QStringLiteral("dialogModel"), this);
    QQmlComponent component(engine_, QUrl(file));
    if (!component.isReady())
        QelLog::LogWarning() << "Open: component " << file.toStdString() << " not ready!";
    // Properties are set before the window first shows.
    QObject* object = component.beginCreate(context_);
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        // beginCreate has to be paired with completeCreate, even for an object that is thrown
        // away.
        if (object) {
            component.completeCreate();
            delete object;
        }
        QelLog::LogError() << "Open: component " << file.toStdString() << " gives no window: "
                           << component.errorString().toStdString();
        // Without this the worker would go on waiting for a window that never opens; true marks a
        // failure rather than a cancel.
        finish(true);
        return;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window->setProperty("forceVirtualKeyboard", forceVirtualKeyboard_);
    window->setProperty("pinMinLength", rules_.pinMinLength);
    window->setProperty("oldPinMinLength", rules_.oldPinMinLength);
    window->setProperty("pinMaxLength", rules_.pinMaxLength);
    window->setProperty("pukMinLength", rules_.pukMinLength);
    window->setProperty("pukMaxLength", rules_.pukMaxLength);
    window->setProperty("pinStorageMinLength", rules_.pinStorageMinLength);
    window->setProperty("pinStorageMaxLength", rules_.pinStorageMaxLength);
    window->setProperty("pinRegexp", rules_.pinRegexp);
    window->setProperty("pukRegexp", rules_.pukRegexp);
    window->setProperty("safeStoragePinRegexp", QStringLiteral("^[0-9]{4,12}$"));
    // pinKind is tested as bits here but compared whole for the PUK login: type 3 with kind 6 sets
    // both safeStorage and pukIsVisible, type 0 with kind 6 only safeStorage.
    if (pinKind & 4)
        window->setProperty("safeStorage", true);
    if (dialogType == 3 && (pinKind & 2))
        window->setProperty("pukIsVisible", true);
    if (dialogType == 0 && pinKind == 2) {
        window->setProperty("isPuk", true);
        window->setProperty("pinName", QStringLiteral("PUK"));
    }
    delete window_.data();
    window_ = window;
    // closingClicked is a signal of the QML document, not of QQuickWindow, so it is connected by
    // name.
    connect(window, SIGNAL(closingClicked()), this, SLOT(closeClicked()));
    component.completeCreate();
}

void QelPINDialog::closeClicked()
{
    emit closeDialogClicked();
    finish(false);
}

void QelPINDialog::finish(bool failed)
{
    if (finished_)
        return;
    finished_ = true;
    // The fields are filled before the release, because the waiting thread may read them as soon
    // as it wakes. A failure forces result to false even when the window had set it to true.
    answer_->failed = failed;
    answer_->result = result_ && !failed;
    answer_->pin = pin_;
    answer_->pin2 = pin2_;
    wipeText(pin_);
    wipeText(pin2_);
    answer_->done.release();
}
