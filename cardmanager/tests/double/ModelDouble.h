// What the model stand-in counts for the tests, and its PIN dialog model.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>

namespace ModelDouble {
// Requests that reached the worker, and the position of the last one.
inline std::atomic<int> requests{0};
inline std::atomic<int> lastIndex{-1};
inline std::atomic<int> clearCount{0};
inline std::atomic<int> loadFailures{0};
} // namespace ModelDouble

class QelPINDialogDouble : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY changed)
    Q_PROPERTY(QString pin2 READ pin2 WRITE setPin2 NOTIFY changed)
    Q_PROPERTY(bool result READ result WRITE setResult NOTIFY changed)
public:
    QString pin() const { return pin_; }
    void setPin(const QString& pin) { pin_ = pin; emit changed(); }
    QString pin2() const { return pin2_; }
    void setPin2(const QString& pin) { pin2_ = pin; emit changed(); }
    bool result() const { return result_; }
    void setResult(bool result) { result_ = result; emit changed(); }

public slots:
    void closeClicked();

signals:
    void changed();
    void closeDialogClicked();

private:
    QString pin_;
    QString pin2_;
    bool result_ = false;
};
