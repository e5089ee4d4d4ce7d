import QtQuick 2.9
import QtGraphicalEffects 1.0
import QelColors 1.0

DropShadow {
    radius: 3
    samples: 7
    horizontalOffset: 0
    verticalOffset: 5
    color: QelColors.shadow
    transparentBorder: true
}
