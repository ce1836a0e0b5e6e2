.pragma library

// The calendar's display times are ISO texts "yyyy-MM-ddThh:mm:ssZ" that carry the wall clock of
// the display time zone. The views compute with them as plain numbers of days and seconds, never
// through the system's zone, so that a day never shifts under a zone that differs from the
// computer's.

const SecondsPerDay = 86400
// Moves and drawings snap to a quarter of an hour.
const SnapSeconds = 900

function dayNumber(text) {
    return Math.floor(Date.UTC(Number(text.slice(0, 4)), Number(text.slice(5, 7)) - 1, Number(text.slice(8, 10)))
                      / (SecondsPerDay * 1000))
}

function secondsOfDay(text) {
    if (text.length < 19)
        return 0
    return Number(text.slice(11, 13)) * 3600 + Number(text.slice(14, 16)) * 60 + Number(text.slice(17, 19))
}

// Seconds since the epoch of the wall clock, as if it were UTC.
function wallSeconds(text) {
    return dayNumber(text) * SecondsPerDay + secondsOfDay(text)
}

function pad(n) {
    return (n < 10 ? "0" : "") + n
}

// "yyyy-MM-dd" of a day number.
function isoDate(day) {
    const d = new Date(day * SecondsPerDay * 1000)
    return d.getUTCFullYear() + "-" + pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate())
}

// The display time text of wall seconds.
function isoDateTime(seconds) {
    const day = Math.floor(seconds / SecondsPerDay)
    const rest = seconds - day * SecondsPerDay
    return isoDate(day) + "T" + pad(Math.floor(rest / 3600)) + ":" + pad(Math.floor(rest % 3600 / 60)) + ":"
            + pad(rest % 60) + "Z"
}

function snap(seconds) {
    return Math.round(seconds / SnapSeconds) * SnapSeconds
}

// A local Date of an ISO date, for the locale's names of days and months.
function localDate(text) {
    return new Date(Number(text.slice(0, 4)), Number(text.slice(5, 7)) - 1, Number(text.slice(8, 10)))
}

// "hh:mm" of a display time.
function clock(text) {
    return text.slice(11, 16)
}

// The snippet moved by seconds, its length kept: what moveSnippet takes as its target.
function moved(snippet, seconds) {
    const start = wallSeconds(snippet.start) + seconds
    const end = wallSeconds(snippet.end) + seconds
    return Object.assign({}, snippet, { start: isoDateTime(start), end: isoDateTime(end) })
}

// Whether the event (CalendarEvent JSON) is a series, whose occurrences ask how far an edit reaches.
function recurring(calEvent) {
    const rset = calEvent.rset || {}
    return (rset.rrules || []).length > 0 || (rset.rdates || []).length > 0
}

// Only an event its user may write can be moved; "writeAccess" is absent on older records.
function writable(calEvent) {
    return calEvent.writeAccess !== false
}
