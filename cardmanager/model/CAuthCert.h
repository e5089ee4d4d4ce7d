// A certification authority's certificate of the card.
#pragma once

#include "model/CCertificate.h"

class CAuthCert : public CCertificate {
    Q_OBJECT
public:
    explicit CAuthCert(QObject* parent = nullptr);

    // Whether the user added it to the card core's CA list (the product's
    // own certificates cannot be deleted).
    bool isDeletable() const override;
    void setDer(const QByteArray& der) { der_ = der; }
    QByteArray der() const { return der_; }

    Q_INVOKABLE void addToTrusted();

private:
    QByteArray der_;
};
