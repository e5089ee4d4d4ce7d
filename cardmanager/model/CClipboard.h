// The system clipboard's text for QML.
#pragma once

#include <QObject>
#include <QString>

class QClipboard;

class CClipboard : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit CClipboard(QClipboard* clipboard, QObject* parent = nullptr);
    QString text() const;
    void setText(const QString& text);

signals:
    void textChanged();

private:
    // Not owned and never checked: the constructor needs a valid pointer, and the clipboard must
    // outlive calls to text and setText.
    QClipboard* clipboard_;
};
