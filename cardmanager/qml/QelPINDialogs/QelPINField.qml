import QtQuick 2.9
import QtQuick.Controls 1.4
import QelPinPatterns 1.0
import "../QelCommon"

// One PIN input: password echo, checked by a regular expression and the
// length limits; at the maximum length an acceptable PIN hands the focus on.
// The pattern is a whole-input match in the syntax of the card's policies
// (look-behind groups included), not a script expression.
QelPasswordInput {
    id: field
    property int minLength: 4
    property int maxLength: 12
    property string regexp: "^[0-9]{4,12}$"
    property bool forceVirtualKeyboard: false
    readonly property bool acceptable: acceptableInput && length >= minLength && length <= maxLength
    signal moveFocus()

    width: 180
    maximumLength: maxLength
    readOnly: forceVirtualKeyboard
    validator: PinPatternValidator { pattern: field.regexp }
    // Checked on the text itself: the input's own state may still be the
    // one before the change when the text changes.
    function isAcceptable(value) {
        return PinPatterns.matches(regexp, value) && value.length >= minLength && value.length <= maxLength
    }
    onTextChanged: {
        if (text.length === maxLength && isAcceptable(text)) {
            focus = false
            moveFocus()
        }
    }
}
