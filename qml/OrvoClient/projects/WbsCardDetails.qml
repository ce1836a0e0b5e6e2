import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The lines a project and a task card share: responsible user, coverage by invoices and offers
// and the planned dates the tree asked the server for.
ColumnLayout {
    id: details

    property string namePrefix
    property string responsibleUser
    property bool invoiced
    property bool offered
    // The node's additionalProperties: "startDateEstimated" and "dueDate".
    property var planned: ({})

    function dateText(value) {
        if (!value)
            return ""
        const date = new Date(value)
        return isNaN(date.getTime()) ? "" : date.toLocaleDateString(Qt.locale(), Locale.ShortFormat)
    }

    readonly property string start: dateText(planned ? planned.startDateEstimated : "")
    readonly property string due: dateText(planned ? planned.dueDate : "")

    spacing: 2
    Layout.fillWidth: true

    UserListDataItem {
        id: user
        session: orvoSession
        userGuid: details.responsibleUser
    }

    Label {
        objectName: details.namePrefix + ".responsible"
        text: qsTr("Verantwortlich: %1").arg(user.userFullname)
        visible: details.responsibleUser !== "" && user.userFullname !== ""
        font.pixelSize: 12
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    Label {
        objectName: details.namePrefix + ".dates"
        text: details.start !== "" && details.due !== "" ? qsTr("%1 – %2").arg(details.start).arg(details.due)
              : details.start !== "" ? qsTr("Beginn: %1").arg(details.start)
              : qsTr("Fällig: %1").arg(details.due)
        visible: details.start !== "" || details.due !== ""
        font.pixelSize: 12
    }
    Label {
        objectName: details.namePrefix + ".coverage"
        text: [details.invoiced ? qsTr("Abgerechnet") : "", details.offered ? qsTr("Angeboten") : ""]
              .filter(function (part) { return part !== "" }).join(" · ")
        visible: text !== ""
        font.pixelSize: 12
        color: Material.hintTextColor
    }
}
