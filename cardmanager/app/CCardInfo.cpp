// The card information as far as the application shell reads it: the PIN
// and PUK states of the loaded card.
#include "CModel.h"

CCardInfo::CCardInfo(QObject* parent) : QObject(parent) {}

int CCardInfo::pinState() const { return pinState_; }

int CCardInfo::pukState() const { return pukState_; }
