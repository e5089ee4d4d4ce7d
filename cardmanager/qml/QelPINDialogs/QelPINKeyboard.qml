import QtQuick 2.9
import "../QelCommon"
import "QelPINRules.js" as Rules

// The virtual keyboard of the PIN dialogs: the digits in three columns,
// an empty cell, 0 and the undo key, and below them the two keys that
// switch the keyboard's size. A digit goes into the field that has the
// focus, or the last field when none has it.
Column {
    id: keyboard
    // The PIN fields the keys write into, in order.
    property var fields: []
    // The source of the shuffle, numbers in [0, 1) (tests give their own).
    property var randomSource: Math.random
    // The PIN modes' model may offer no settings: the plain keyboard then.
    readonly property var settings: typeof cmodel !== "undefined" && cmodel && typeof cmodel.getSettings === "function"
                                    ? cmodel.getSettings() : []
    property bool randomized: settings.length > 1 && settings[1] === true
    property bool large: settings.length > 2 && settings[2] === true
    // Shuffled once, when the keyboard is created.
    property var digits: []
    readonly property int keyWidth: large ? 105 : 70
    readonly property int keyHeight: large ? 60 : 40

    function targetField() {
        for (var i = 0; i < fields.length; ++i)
            if (fields[i].activeFocus)
                return fields[i]
        return fields.length > 0 ? fields[fields.length - 1] : null
    }
    function press(digit) {
        var field = targetField()
        if (field && field.text.length < field.maximumLength)
            field.text = field.text + String(digit)
    }
    function undo() {
        var field = targetField()
        if (field && field.text.length > 0)
            field.text = field.text.slice(0, -1)
    }
    function setLarge(value) {
        if (value === large)
            return
        large = value
        if (typeof cmodel !== "undefined" && cmodel)
            cmodel.saveBigVirtualKeyboardSettings(value)
    }
    // The keys' labels in grid order: the digits, an empty cell, the last
    // digit and undo.
    function cells() {
        var list = []
        for (var i = 0; i < 9; ++i)
            list.push(String(digits[i]))
        list.push("")
        list.push(String(digits[9]))
        list.push("<<<")
        return list
    }

    Component.onCompleted: digits = Rules.keyboardDigits(randomized, randomSource)
    spacing: 4

    Grid {
        id: grid
        objectName: "keys"
        columns: 3
        spacing: 4
        anchors.horizontalCenter: parent.horizontalCenter
        Repeater {
            model: keyboard.digits.length === 10 ? keyboard.cells() : []
            Item {
                objectName: modelData === "" ? "emptyKey" : (modelData === "<<<" ? "undoKey" : "key" + modelData)
                property string keyText: modelData
                width: keyboard.keyWidth
                height: keyboard.keyHeight
                QelRaisedComponentBackground {
                    anchors.fill: parent
                    visible: modelData !== ""
                    pressed: keyArea.pressed
                    hover: keyArea.containsMouse
                }
                Canvas {
                    id: face
                    anchors.fill: parent
                    visible: modelData !== ""
                    property int fontSize: keyboard.large ? 50 : 40
                    onFontSizeChanged: requestPaint()
                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.reset()
                        // Drawn at double size and scaled to half.
                        ctx.scale(0.5, 0.5)
                        ctx.font = fontSize + "px sans-serif"
                        ctx.fillStyle = "black"
                        ctx.textAlign = "center"
                        ctx.textBaseline = "middle"
                        ctx.fillText(modelData, width, height)
                    }
                }
                MouseArea {
                    id: keyArea
                    anchors.fill: parent
                    enabled: modelData !== ""
                    hoverEnabled: true
                    onClicked: modelData === "<<<" ? keyboard.undo() : keyboard.press(modelData)
                }
            }
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2
        Repeater {
            model: [false, true]
            Item {
                objectName: modelData ? "largeKey" : "smallKey"
                width: keyboard.keyWidth / 2 - 1
                height: keyboard.keyHeight * 2 / 3
                QelRaisedComponentBackground {
                    anchors.fill: parent
                    pressed: sizeArea.pressed
                    hover: sizeArea.containsMouse
                }
                Image {
                    anchors.centerIn: parent
                    source: modelData ? "qrc:/images/keybL.png" : "qrc:/images/keybS.png"
                }
                MouseArea {
                    id: sizeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: keyboard.setLarge(modelData)
                }
            }
        }
    }
}
