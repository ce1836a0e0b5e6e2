import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The time booked on a task or project as its editor shows it: the timeline (a schedule row and
// one row per person) and the recent activity, seven days at a time. The editor object fills
// both again after every load of its efforts; a click on one of the user's own bars opens that
// effort in the page's editor.
ColumnLayout {
    id: part

    // An OpenTask or OpenProject; null shows nothing.
    property var openObject: null
    // The page's EffortActions over the object's efforts.
    property var actions: null
    property string namePrefix: "activity"

    spacing: 8

    function fill() {
        if (!openObject)
            return
        openObject.populateTimeline(timeline)
        openObject.populateRecentActivity(activity, false)
    }
    onOpenObjectChanged: fill()
    // Made with its object already given (an editor made when first shown): no change comes.
    Component.onCompleted: fill()

    TimelineBackend {
        id: timeline
        session: orvoSession
    }
    RecentActivityBackend {
        id: activity
        session: orvoSession
    }

    Label {
        text: qsTr("Zeitleiste")
        font.bold: true
    }
    TimelineView {
        backend: timeline
        Layout.fillWidth: true
        Layout.preferredHeight: 260
        onEffortActivated: function (guid) {
            if (part.actions)
                part.actions.edit(guid)
        }
    }
    RecentActivityList {
        namePrefix: part.namePrefix + ".recent"
        backend: activity
        actions: part.actions
        hasMore: part.openObject ? part.openObject.hasMoreRecentActivities : false
        Layout.fillWidth: true
        onMoreRequested: part.openObject.populateRecentActivity(activity, true)
    }
}
