import QtQuick 2.9
import "../QelCommon"
import "../QelText"

// The prompt shown while the PIN is entered on the reader's keypad; the
// caller closes it when the reader is done.
QelSubWindow {
    id: padWindow
    property string windowText: ""

    windowTitle: qsTr("QelPinDialog_title") + qelTr.emptyString
    width: 400
    visible: true

    Item {
        width: padWindow.width - 2
        height: text.implicitHeight + 40
        QelTextRegular {
            id: text
            objectName: "windowText"
            x: 20
            y: 20
            width: parent.width - 40
            wrapMode: Text.Wrap
            font.pixelSize: 15
            text: padWindow.windowText
        }
    }
}
