// The QML warnings of an engine, and those Qt writes about QML files,
// collected while the object lives.
#pragma once

#include <QQmlEngine>
#include <QQmlError>
#include <QStringList>
#include <QtGlobal>

// Gathers texts from the engine's warnings signal and from the process-wide Qt message handler,
// which it replaces while it lives. The handler state is static, so one collector has to be
// destroyed before the next is made.
class QmlWarnings {
public:
    explicit QmlWarnings(QQmlEngine* engine)
    {
        connection_ = QObject::connect(engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
            for (const QQmlError& error : errors)
                texts_.append(error.toString());
        });
        current_ = this;
        previous_ = qInstallMessageHandler(&QmlWarnings::handle);
    }
    ~QmlWarnings()
    {
        QObject::disconnect(connection_);
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList texts() const { return texts_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Debug and info messages are left out; the rest count when "qrc:/" is anywhere in the
        // text or starts the source file's name, which may be null.
        if (current_ && type != QtDebugMsg && type != QtInfoMsg &&
            (message.contains(QLatin1String("qrc:/")) || QLatin1String(context.file ? context.file : "")
                                                                .startsWith(QLatin1String("qrc:/"))))
            current_->texts_.append(message);
        if (previous_)
            previous_(type, context, message);
    }

    QMetaObject::Connection connection_;
    static inline QmlWarnings* current_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
    // A warning can be in here twice, as the engine by default also prints what it signals.
    QStringList texts_;
};
