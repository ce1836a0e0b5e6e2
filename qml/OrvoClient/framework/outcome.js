.pragma library

// Calls done(success) once the AsyncResult has finished: at once for one that finished already
// (no client module could be made), otherwise when its "finished" property turns true. The
// result deletes itself after that, so its success is read here and passed on.
function whenDone(result, done) {
    if (!result) {
        done(false)
        return
    }
    if (result.finished === true) {
        done(result.success)
        return
    }
    result.finishedChanged.connect(function () {
        done(result.success)
    })
}
