// Switches the interface language between Czech, Slovak and English at run
// time: loads the catalogue from the resources, installs it in front of the
// others, stores the choice in Tarnel.ini and tells the QML documents (which
// append `emptyString` to every text) to evaluate their texts again.
#pragma once

#include <QObject>
#include <QString>

class QTranslator;

class QelTranslator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)

public:
    explicit QelTranslator(QObject* parent = nullptr);

    Q_INVOKABLE void setLanguage(const QString& code);
    Q_INVOKABLE QString getLanguage() const { return language_; }
    void setFolderAndLanguage(const QString& code, const QString& folder);
    QString emptyString() const { return QString(); }

signals:
    void languageChanged();

private:
    bool load(QTranslator* translator, const char* name);
    bool install(QTranslator* translator);

    QString language_ = QStringLiteral("unknown");
    QString folder_ = QStringLiteral(":/i18n");
    QTranslator* slovak_;
    QTranslator* czech_;
    QTranslator* english_;
};
