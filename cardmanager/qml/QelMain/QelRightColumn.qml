import QtQuick 2.9
import "QelSections.js" as Sections

// The detail view of the chosen section, with the title that names the
// selected object.
Item {
    id: rightColumn
    property string section: ""
    readonly property var selected: typeof cmodel !== "undefined" && cmodel ? cmodel.pkiObject : null
    readonly property string titleKey: Sections.detailTitleKey(section, selected)
    readonly property bool isObjectViewVisible: titleKey !== ""
    readonly property string title: titleText(titleKey)
    readonly property alias view: loader.item

    function titleText(key) {
        switch (key) {
        case "personal_cert_detail": return qsTr("personal_cert_detail") + qelTr.emptyString
        case "key_pair_detail": return qsTr("key_pair_detail") + qelTr.emptyString
        case "request_detail": return qsTr("request_detail") + qelTr.emptyString
        case "container_detail": return qsTr("container_detail") + qelTr.emptyString
        case "partner_cert_detail": return qsTr("partner_cert_detail") + qelTr.emptyString
        case "auth_cert_detail": return qsTr("auth_cert_detail") + qelTr.emptyString
        case "card_info_detail": return qsTr("card_info_detail") + qelTr.emptyString
        case "pkcs_file_detail": return qsTr("pkcs_file_detail") + qelTr.emptyString
        case "secure_file_detail": return qsTr("secure_file_detail") + qelTr.emptyString
        }
        return qsTr("right_column_title") + qelTr.emptyString
    }

    Loader {
        id: loader
        objectName: "detailLoader"
        anchors.fill: parent
        source: Sections.viewOf(rightColumn.section)
    }
}
