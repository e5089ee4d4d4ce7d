// The card readers as the worker thread listed them for the shell, which
// never asks the module itself: what the shell asked the listing for, the
// readers' slot descriptions in list order and, for the choice window, the
// readers' labels.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

struct ReaderList {
    // Choose: the choice window; AtStart: the one reader without it;
    // ByName, Reload: the reader named (Reload lists only readers with a
    // token).
    enum Purpose { Choose, AtStart, ByName, Reload };
    Purpose purpose = Choose;
    QString name;
    QStringList names;
    QStringList labels;
    // False when the listing failed (that has been reported).
    bool listed = false;
};
Q_DECLARE_METATYPE(ReaderList)
