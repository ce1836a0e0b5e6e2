import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../timetracking"

// What stays visible in the top bar on every page (the running time effort, say). An area adds
// its item here, one component per file.
RowLayout {
    spacing: 8

    RunningEffort {}
}
