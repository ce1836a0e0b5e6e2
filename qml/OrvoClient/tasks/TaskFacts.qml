import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// What a task editor shows of a task without letting it change: its number, when and by whom
// it was created, and when work on it started and ended. Labels are named after the grid's
// objectName: "<name>.id", "<name>.created", "<name>.creator", "<name>.started", "<name>.finished".
GridLayout {
    id: facts

    property TaskOverviewBackend overview: null

    objectName: "facts"
    columns: 2
    columnSpacing: 12

    UserListDataItem {
        id: creator
        session: orvoSession
        userGuid: facts.overview ? facts.overview.creatorUser.userGuid : ""
    }

    Label { text: qsTr("Nummer") }
    Label {
        objectName: facts.objectName + ".id"
        text: facts.overview && facts.overview.taskId > 0 ? "#" + facts.overview.taskId : ""
    }
    Label { text: qsTr("Erstellt") }
    Label {
        objectName: facts.objectName + ".created"
        text: facts.overview ? facts.overview.creationDate : ""
    }
    Label { text: qsTr("Erstellt von") }
    Label {
        objectName: facts.objectName + ".creator"
        text: creator.userFullname.length > 0 ? creator.userFullname : creator.userName
    }
    Label { text: qsTr("Begonnen") }
    Label {
        objectName: facts.objectName + ".started"
        text: facts.overview ? facts.overview.startDateTimeText : ""
    }
    Label { text: qsTr("Abgeschlossen") }
    Label {
        objectName: facts.objectName + ".finished"
        text: facts.overview ? facts.overview.finishDateTimeText : ""
    }
}
