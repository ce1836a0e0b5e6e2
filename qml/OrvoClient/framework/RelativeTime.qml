import QtQuick 2.15
import QtQuick.Controls 2.15

// A time told relative to now ("Jetzt", "vor 5 Minuten", "Heute, 14:05"), told anew as time
// passes while it is shown (relativeTimeTick); an invalid or missing time shows nothing.
Label {
    // A date-time (QDateTime or JavaScript Date).
    property var timestamp: null

    text: {
        relativeTimeTick.tick
        return timestamp ? nativeUtils.prettyPrintTimestamp(timestamp) : ""
    }
    opacity: 0.7
    font.pixelSize: 12
}
