import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The kanban boards: the list of boards, and one opened board in its place. The board goes
// back to the list when the user asks or when the board was deleted anywhere.
Page {
    id: page
    objectName: "boards.page"

    // The guid of the board shown; empty while the list is shown.
    property string openGuid: ""

    signal openTaskRequested(string guid)

    function showNotice(text) {
        notice.show(text)
    }

    PageStack {
        anchors.fill: parent
        currentIndex: page.openGuid === "" ? 0 : 1

        BoardList {
            onOpenRequested: page.openGuid = guid
            onNotice: page.showNotice(text)
        }

        Loader {
            // A new editor per opened board, so nothing of the last one shows.
            active: page.openGuid !== ""
            sourceComponent: BoardView {
                guid: page.openGuid
                onLeaveRequested: page.openGuid = ""
                onNotice: page.showNotice(text)
                onOpenTaskRequested: page.openTaskRequested(taskGuid)
            }
        }
    }

    Toast {
        id: notice
        objectName: "boards.notice"
    }
}
