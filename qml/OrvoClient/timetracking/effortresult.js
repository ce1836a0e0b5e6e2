.pragma library
.import "../framework/outcome.js" as Outcome
.import "../framework/refusal.js" as Refusal

// Calls done(success, reasonText) once the AsyncResult of an effort operation has finished; the
// reason is the German text of the refusal (empty on success).
function settle(session, result, done) {
    Outcome.whenDone(result, function (success) {
        done(success, success ? "" : Refusal.reasonText(session, result ? result.jsonError : undefined))
    })
}
