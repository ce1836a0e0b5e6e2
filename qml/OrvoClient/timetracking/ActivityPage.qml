import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../users"

// What one person worked on in the chosen period: the logged-in user unless a colleague is
// picked, on a timeline beside the day-grouped activity list. Both are refilled after every load
// of the backend, which also loads again by itself when the person's efforts change anywhere.
Page {
    id: page
    objectName: "activity.page"

    // The person shown; the picker's empty choice means the logged-in user.
    readonly property string shownUserGuid: picker.userGuid !== "" ? picker.userGuid
                                                                    : orvoSession.loggedInUserGuid

    function load() {
        activity.userGuid = shownUserGuid
        activity.load(period.values)
    }
    onShownUserGuidChanged: load()

    UserActivityBackend {
        id: activity
        session: orvoSession
        onLoaded: {
            populateTimeline(timeline)
            populateRecentActivity(recent)
            timelineView.relayout()
        }
    }
    TimelineBackend { id: timeline }
    RecentActivityBackend {
        id: recent
        session: orvoSession
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            UserPicker {
                id: picker
                objectName: "activity.user"
                label: qsTr("Benutzer (leer: ich)")
                session: orvoSession
                Layout.preferredWidth: 320
            }
            PeriodSelector {
                id: period
                namePrefix: "activity.period"
                onChanged: page.load()
                Layout.fillWidth: true
            }
        }

        TimelineView {
            id: timelineView
            objectName: "activity.timeline"
            backend: timeline
            Layout.fillWidth: true
            Layout.preferredHeight: 200
        }

        ListView {
            id: list
            objectName: "activity.list"
            Accessible.name: qsTr("Letzte Aktivität")
            clip: true
            model: recent.itemModel
            section.property: "dateSection"
            section.delegate: Label {
                objectName: "activity.section." + section
                Accessible.name: text
                text: section
                font.bold: true
                topPadding: 6
            }
            delegate: RowLayout {
                required property var object
                required property int index
                objectName: "activity.row." + index
                width: list.width
                spacing: 12
                Label {
                    objectName: "activity.row." + index + ".name"
                    Accessible.name: text
                    text: object.context && object.context.values.name !== undefined
                          ? object.context.values.name : ""
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "activity.row." + index + ".range"
                    Accessible.name: text
                    text: object.rangeTimeText
                }
                Label {
                    objectName: "activity.row." + index + ".duration"
                    Accessible.name: text
                    text: object.durationText
                }
            }
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
