import QtQuick 2.9
import "../QelCommon"
import "../QelCommon/QelWindows.js" as Windows

// The card in the chosen reader: reader and PIN actions above, the card's
// data below. Each time the view shows a card it reads the card's state
// again.
QelObjectView {
    id: view
    readonly property var info: cmodel.cardPresent ? cmodel.cardInfo : null
    readonly property bool starcos37: !!info && info.type === "Qel Starcos 3.7"
    property var activeDialog: null

    function refreshStatus() {
        if (visible && info)
            info.updateStatus()
    }
    // The window opens once the card's records have been read again (on
    // the worker thread: nothing here waits for the card).
    property var pendingAuditLog: null
    function showAuditLog() {
        if (pendingAuditLog)
            return
        pendingAuditLog = cmodel.auditLog
        pendingAuditLog.auditLogStringChanged.connect(auditLogRead)
        pendingAuditLog.refresh()
    }
    function auditLogRead() {
        var log = pendingAuditLog
        if (!log)
            return
        log.auditLogStringChanged.disconnect(auditLogRead)
        pendingAuditLog = null
        activeDialog = Windows.open("qrc:/qml/QelAuditLogDialogs/QelAuditLogWindow.qml", view,
                                    { textContent: log.auditLogString })
    }
    Component.onDestruction: {
        if (pendingAuditLog)
            pendingAuditLog.auditLogStringChanged.disconnect(auditLogRead)
    }

    hasObject: !!info
    onVisibleChanged: refreshStatus()
    onInfoChanged: refreshStatus()
    Component.onCompleted: refreshStatus()

    upperButtons: [
        QelFlatButton {
            objectName: "reloadButton"
            givenWidth: 116
            disabled: !cmanager.readerSelected
            label: qsTr("reload_card") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("reload_card_button_statusBar_hover") + qelTr.emptyString
            onClicked: cmanager.reload()
        },
        QelFlatButton {
            objectName: "chooseReaderButton"
            givenWidth: 120
            label: qsTr("choose_reader") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("choose_reader_button_statusBar_hover") + qelTr.emptyString
            onClicked: cmanager.selectReader()
        },
        QelFlatButton {
            objectName: "changePinButton"
            givenWidth: 70
            visible: !!view.info && view.info.PINInitialized && !view.info.PINBlocked
            label: qsTr("change_pin") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("change_pin_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.info.changePIN()
        },
        QelFlatButton {
            objectName: "unblockPinButton"
            visible: !!view.info && view.info.PINBlocked
            disabled: !!view.info && view.info.PUKBlocked
            label: qsTr("unblock_pin") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("unblock_pin_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.info.unblockPIN()
        },
        QelFlatButton {
            objectName: "auditLogButton"
            givenWidth: 106
            visible: view.starcos37
            label: qsTr("show_audit_log") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("show_audit_log_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.showAuditLog()
        }
    ]

    rows: {
        var i = view.info
        if (!i)
            return []
        return [
            { label: qsTr("reader") + qelTr.emptyString, value: i.reader },
            { label: qsTr("card_number") + qelTr.emptyString, value: i.number },
            { label: qsTr("card_holder") + qelTr.emptyString, value: i.cardHolder },
            { label: qsTr("card_holder_company") + qelTr.emptyString, value: i.cardHolderCompany },
            { label: qsTr("card_issue_date") + qelTr.emptyString, value: i.issueDate },
            { label: qsTr("card_type") + qelTr.emptyString, value: i.type },
            { label: qsTr("card_app_version") + qelTr.emptyString, value: i.appVersion },
            { label: qsTr("free_card_capacity") + qelTr.emptyString, value: i.freeCapacity },
            { label: qsTr("free_containers") + qelTr.emptyString, value: i.freeContainers },
            { label: qsTr("pin") + qelTr.emptyString, value: i.PINStatus },
            { label: qsTr("puk") + qelTr.emptyString, value: i.PUKStatus },
            { label: qsTr("user_pin") + qelTr.emptyString, value: i.userPINStatus }
        ]
    }
}
