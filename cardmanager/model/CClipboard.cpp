/*
 * Gives QML the text of the clipboard's ordinary mode, not the mouse selection, and forwards its
 * changes as textChanged.
 */
#include "model/CClipboard.h"

#include <QClipboard>

CClipboard::CClipboard(QClipboard* clipboard, QObject* parent) : QObject(parent), clipboard_(clipboard)
{
    connect(clipboard_, &QClipboard::dataChanged, this, &CClipboard::textChanged);
}

QString CClipboard::text() const { return clipboard_->text(QClipboard::Clipboard); }

void CClipboard::setText(const QString& text) { clipboard_->setText(text, QClipboard::Clipboard); }
