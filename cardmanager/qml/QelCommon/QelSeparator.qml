import QtQuick 2.9
import QelColors 1.0

Rectangle {
    height: 2
    width: parent ? parent.width : 0
    color: QelColors.leftColumnMenuSeparator
}
