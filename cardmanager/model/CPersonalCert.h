// A personal or partner certificate: the holder's identifiers and the
// Windows-logon mark.
#pragma once

#include "model/CCertificate.h"

class CPersonalCert : public CCertificate {
    Q_OBJECT
    Q_PROPERTY(QString qelId READ qelId CONSTANT)
    Q_PROPERTY(QString brelId READ brelId CONSTANT)
    Q_PROPERTY(bool isWinLogonDefault READ isWinLogonDefault NOTIFY defaultWinLogonSet)

public:
    explicit CPersonalCert(QObject* parent = nullptr);

    QString objectTitle() const override;
    QString qelId() const { return qelId_; }
    QString brelId() const { return brelId_; }
    QString duoraId() const { return duoraId_; }
    void setQelId(const QString& value) { qelId_ = value; }
    void setBrelId(const QString& value) { brelId_ = value; }
    void setDuoraId(const QString& value) { duoraId_ = value; }
    // The card's Windows-logon mark as last read; the first read asks the
    // card on the worker thread, and defaultWinLogonSet() follows when the
    // mark is set.
    bool isWinLogonDefault();

    // Marks the certificate on the worker thread; the outcome is shown, and
    // the owner is told.
    Q_INVOKABLE void setForWinLogon();
    // Another certificate has been marked: the mark is read again (a read
    // under way counts no more), and defaultWinLogonSet() follows when it
    // changed.
    void rereadWinLogonMark();

signals:
    void defaultWinLogonSet();

private:
    QString qelId_;
    QString brelId_;
    QString duoraId_;
    enum class Mark { Unknown, Reading, Known };
    Mark markState_ = Mark::Unknown;
    bool winLogonDefault_ = false;
    // Counts the marks set elsewhere: a read asked for before is stale.
    unsigned markGeneration_ = 0;
};
