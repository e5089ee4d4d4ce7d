import QtQuick 2.9
import QelColors 1.0
import "../QelText"

// Rows of (label, value) pairs: the label right-aligned in its cell, the
// value bold; rows alternate light and dark, starting light. Values are
// plain text (they come from the card and its certificates), except the
// program's own texts for a value that is not known, which carry markup.
Column {
    id: list
    // [{ label: ..., value: ... }, ...]
    property var rows: []
    property int labelWidth: 200

    function isOwnMarkup(value) {
        return value === qsTranslate("CCardInfo", "unavailable information") ||
               value === qsTranslate("CCardInfo", "user_pin_not_present") ||
               value === qsTranslate("CPKIObject", "information is not available")
    }

    Repeater {
        model: list.rows
        Column {
            width: list.width
            Rectangle {
                objectName: "row_" + index
                width: list.width
                height: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 20
                color: index % 2 === 0 ? QelColors.listItemBackgroundLight : QelColors.listItemBackgroundDark
                QelTextRegular {
                    id: labelText
                    x: 10
                    y: 10
                    width: list.labelWidth - 20
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.Wrap
                    text: modelData.label
                    font.pixelSize: 13
                }
                QelTextBold {
                    id: valueText
                    objectName: "value"
                    x: list.labelWidth
                    y: 10
                    width: list.width - list.labelWidth - 10
                    wrapMode: Text.Wrap
                    textFormat: list.isOwnMarkup(text + qelTr.emptyString) ? Text.StyledText : Text.PlainText
                    text: modelData.value === undefined || modelData.value === null ? "" : modelData.value
                    font.pixelSize: 13
                }
            }
            Rectangle {
                width: list.width
                height: 1
                color: QelColors.leftColumnMenuSeparator
            }
        }
    }
}
