import QtQuick 2.9

QelTextRegular {
    font.weight: Font.DemiBold
}
