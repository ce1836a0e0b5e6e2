import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../users"

// What one person worked on in the chosen period: the logged-in user unless a colleague is
// picked, on a timeline beside the day-grouped activity list. Both are refilled after every load
// of the backend, which also loads again by itself when the person's efforts change anywhere.
// The user's own efforts are corrected, merged and deleted from the list, and a click on one of
// their bars opens the effort; a colleague's only show.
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

    // The logged-in user's own efforts, wherever booked: what the list and the timeline may
    // change. A colleague's efforts are not among them, so they get no controls.
    TimeEffortBackend {
        id: ownEfforts
    }
    // A login empties the backend's keys; they are set again after it has done so.
    function followOwnEfforts() {
        ownEfforts.userGuid = orvoSession.loggedInUserGuid
        ownEfforts.load()
    }
    Component.onCompleted: {
        ownEfforts.session = orvoSession
        followOwnEfforts()
    }
    Connections {
        target: orvoSession
        function onSigLoggedIn() { Qt.callLater(page.followOwnEfforts) }
    }
    EffortActions {
        id: effortActions
        namePrefix: "activity.efforts"
        editorName: "activity.effortEditor"
        timeEfforts: ownEfforts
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
            Layout.preferredHeight: 260
            // Opens nothing for a colleague's bar: the actions know only the user's own efforts.
            onEffortActivated: function (guid) { effortActions.edit(guid) }
        }

        ScrollView {
            id: scroller
            objectName: "activity.scroll"
            clip: true
            contentWidth: availableWidth
            Layout.fillWidth: true
            Layout.fillHeight: true

            RecentActivityList {
                namePrefix: "activity.recent"
                backend: recent
                actions: effortActions
                width: scroller.availableWidth
            }
        }
    }
}
