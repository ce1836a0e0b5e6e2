.pragma library

// The German reason of a refused request, for texts such as "Der Status wurde nicht geändert: %1".
// An AsyncResult's error is a response code, which the session words (`session.responseText`),
// or the server's own German text, shown as it came; `describe`, when given, rewrites that text
// first (the work breakdown names the guids in it). Without either the user still reads that
// there was no reason, never an empty sentence.
function reasonText(session, error, describe) {
    if (typeof error === "number" && error !== 0)
        return session.responseText(error)
    const text = error === undefined || error === null || typeof error === "number" ? "" : String(error)
    if (text === "")
        return qsTr("ohne Begründung")
    return describe ? describe(text) : text
}
