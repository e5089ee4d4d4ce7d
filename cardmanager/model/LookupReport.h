// The failures of the online lookups that one action of the user started
// (the pairs of one opening of the removal wizard, each asking the
// service): the first is shown in one error box, which leaves the other
// windows usable; the later ones go to the log only.
#pragma once

#include <QString>

class LookupReport {
public:
    // GUI thread only.
    void failed(const QString& text);
    bool reported() const { return reported_; }

private:
    bool reported_ = false;
};
