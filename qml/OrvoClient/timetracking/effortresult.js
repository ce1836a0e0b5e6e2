.pragma library
.import "../framework/refusal.js" as Refusal

// Calls done(success, reasonText) once the AsyncResult of an effort operation has finished; the
// reason is the German text of the refusal (empty on success).
function settle(session, result, done) {
    const report = function () {
        done(result.success, result.success ? "" : Refusal.reasonText(session, result.jsonError))
    }
    // AsyncResult has a property and a signal named "finished": watch the property.
    if (result.finished === true)
        report()
    else
        result.finishedChanged.connect(report)
}
