import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The recent activity of a task, a project or a person: the efforts by day under heads like
// "Heute - 2 Stunden", each with the user, the task or project, tag, comment and its time ("01 h 02 m 05 s"). The
// user's own efforts are corrected, merged and deleted through the page's EffortActions, which
// the effort list beside it shares; colleagues' efforts only show. "Ältere Einträge anzeigen"
// asks for seven more days while the page has more.
ColumnLayout {
    id: list

    property RecentActivityBackend backend: null
    // The page's EffortActions over the same object's efforts.
    property var actions: null
    property bool hasMore: false
    property string namePrefix: "recentActivity"

    // The page adds seven older days.
    signal moreRequested()

    objectName: namePrefix
    spacing: 2

    function captionOf(item) {
        const seconds = Math.max(0, Math.floor((item.end.getTime() - item.begin.getTime()) / 1000))
        const pad = function (n) { return n < 10 ? "0" + n : String(n) }
        return pad(Math.floor(seconds / 3600)) + " h " + pad(Math.floor(seconds / 60) % 60) + " m "
               + pad(seconds % 60) + " s"
    }
    // Read again whenever the actions list anew, so the controls follow the server.
    function ownEffort(guid, records) {
        return actions !== null && records !== undefined && actions.isOwn(actions.recordOf(guid))
    }

    Label {
        text: qsTr("Letzte Aktivitäten")
        font.bold: true
    }
    Label {
        objectName: list.namePrefix + ".empty"
        visible: list.backend !== null && list.backend.dayModel.count === 0
        text: qsTr("Keine erfassten Zeiten")
        Accessible.name: text
    }

    Repeater {
        model: list.backend ? list.backend.dayModel : null

        ColumnLayout {
            id: day
            required property var object
            required property int index
            readonly property string dayName: list.namePrefix + ".day." + index

            objectName: dayName
            spacing: 2
            Layout.fillWidth: true

            Repeater {
                model: day.object.itemModel

                ColumnLayout {
                    id: entry
                    required property var object
                    required property int index
                    spacing: 2
                    Layout.fillWidth: true

                    // Every entry carries its day's head; the first shows it. (Reading the head
                    // through the model's get() would hand the entry to the script engine to own.)
                    Label {
                        objectName: entry.index === 0 ? day.dayName + ".head" : ""
                        visible: entry.index === 0
                        text: entry.object.dateSection
                        Accessible.name: text
                        font.bold: true
                        topPadding: 6
                    }
                    RowLayout {
                        id: row
                        readonly property var object: entry.object
                        readonly property string rowName: day.dayName + ".row." + entry.index
                        readonly property string guid: object.effortGuid
                        readonly property bool own: list.ownEffort(guid, list.actions ? list.actions.records : undefined)

                        objectName: rowName
                        Layout.fillWidth: true

                        Label {
                            objectName: row.rowName + ".user"
                            text: row.object.user ? row.object.user.userFullname : ""
                            Accessible.name: text
                        }
                        Label {
                            objectName: row.rowName + ".context"
                            text: row.object.context && row.object.context.values.name !== undefined
                                  ? row.object.context.values.name : ""
                            Accessible.name: text
                        }
                        Label {
                            objectName: row.rowName + ".range"
                            text: row.object.rangeTimeText
                            Accessible.name: text
                        }
                        Label {
                            objectName: row.rowName + ".duration"
                            text: list.captionOf(row.object)
                            Accessible.name: text
                            font.family: "monospace"
                        }
                        Label {
                            objectName: row.rowName + ".description"
                            text: row.object.comment + (row.object.tag ? " #" + row.object.tag.name : "")
                            Accessible.name: text
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        ToolButton {
                            objectName: row.rowName + ".edit"
                            visible: row.own
                            text: "✎"
                            Accessible.name: qsTr("Zeit bearbeiten")
                            onClicked: list.actions.edit(row.guid)
                        }
                        ToolButton {
                            objectName: row.rowName + ".merge"
                            visible: row.own && list.actions.records
                                     && list.actions.mergeableBelow(row.guid).length > 0
                            text: "⇣"
                            Accessible.name: qsTr("Mit der Zeit darunter zusammenführen")
                            onClicked: list.actions.merge(row.guid)
                        }
                        ToolButton {
                            objectName: row.rowName + ".delete"
                            visible: row.own
                            text: "✕"
                            Accessible.name: qsTr("Zeit löschen")
                            onClicked: list.actions.askDelete(row.guid)
                        }
                    }
                }
            }
        }
    }

    Button {
        objectName: list.namePrefix + ".more"
        visible: list.hasMore
        text: qsTr("Ältere Einträge anzeigen")
        Accessible.name: text
        flat: true
        onClicked: list.moreRequested()
    }
}
