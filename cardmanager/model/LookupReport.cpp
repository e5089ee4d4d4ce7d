/*
 * Shows the first failure in a box and logs the later ones, told apart by a flag that is never
 * reset here.
 */
#include "model/LookupReport.h"

#include "cardmanager/CommonDialog.h"
#include "common/QelLog.h"

void LookupReport::failed(const QString& text)
{
    if (reported_) {
        QelLog::LogInfo() << "LookupReport: a further lookup of the same action failed (shown once): "
                          << text.toStdString();
        return;
    }
    reported_ = true;
    showMessageBox(text, CommonDialog::Close, CommonDialog::tr("Error"), false);
}
