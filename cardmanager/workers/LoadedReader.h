// The reader of a card load as the card worker left it: its slot
// description and what it holds, read on the worker thread for the GUI
// side, which never asks the card itself.
#pragma once

#include <QMetaType>
#include <QString>

struct LoadedReader {
    enum State { NoReader, Failed, TokenGone, NoToken, UnsupportedCard, CardPresent };
    State state = NoReader;
    QString name;
};
Q_DECLARE_METATYPE(LoadedReader)
