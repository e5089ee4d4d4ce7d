import QtQuick 2.9
import QtTest 1.2

// Texts from cards, files, servers and users are drawn as they are, tags
// included; the program's own texts for a value it does not know keep
// their markup (the tags are not drawn).
TestCase {
    id: testCase
    name: "TextFormats"

    Component {
        id: plainText
        Text { textFormat: Text.PlainText }
    }

    function valueItems(root) {
        var found = []
        function collect(item) {
            if (item.objectName === "value")
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(root)
        return found
    }

    function test_valuesOfTheRowTables() {
        var component = Qt.createComponent("qrc:/qml/QelMain/QelListView.qml")
        compare(component.status, Component.Ready, component.errorString())
        var unknown = qsTranslate("CPKIObject", "information is not available")
        verify(unknown.indexOf("<i>") === 0, unknown)
        var list = createTemporaryObject(component, testCase, {
            width: 3000, labelWidth: 100,
            rows: [{ label: "a", value: "<b>Holder</b>" }, { label: "b", value: "Holder" },
                   { label: "c", value: unknown }] })
        verify(list)
        var values = valueItems(list)
        compare(values.length, 3)
        // The tags take room of their own.
        verify(values[0].implicitWidth > values[1].implicitWidth + 10, values[0].implicitWidth + " " + values[1].implicitWidth)
        var asData = createTemporaryObject(plainText, testCase, { text: unknown, font: values[2].font })
        verify(values[2].implicitWidth < asData.implicitWidth - 10, values[2].implicitWidth + " " + asData.implicitWidth)
    }

    function test_textsOfTheBoxesAndTitles_data() {
        return [
            { tag: "message box", url: "qrc:/qml/QelCommon/QelMessage.qml", property: "messageText" },
            { tag: "question", url: "qrc:/qml/QelCommon/QelDialogWindow.qml", property: "dialogText" },
            { tag: "window title", url: "qrc:/qml/QelCommon/QelMessage.qml", property: "windowTitle" },
        ]
    }
    function test_textsOfTheBoxesAndTitles(data) {
        var component = Qt.createComponent(data.url)
        compare(component.status, Component.Ready, component.errorString())
        var shown = "<b>Holder</b>"
        var properties = {}
        properties[data.property] = shown
        var window = createTemporaryObject(component, testCase, properties)
        verify(window)
        var texts = []
        function collect(item) {
            if (item.text === shown)
                texts.push(item)
            for (var i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(window.contentItem)
        verify(texts.length > 0)
        var asData = createTemporaryObject(plainText, testCase, { text: shown, font: texts[0].font })
        compare(texts[0].implicitWidth, asData.implicitWidth)
        window.close()
    }
}
