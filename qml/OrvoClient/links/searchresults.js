.pragma library

// Brings a search's ListModel to the wanted rows ({ guid, name }) in place: names arrive one by
// one, and a result row made anew for each would vanish under the pointer of a user about to
// click it.
function update(model, wanted) {
    for (let i = 0; i < wanted.length; ++i) {
        if (i < model.count)
            model.set(i, wanted[i])
        else
            model.append(wanted[i])
    }
    if (model.count > wanted.length)
        model.remove(wanted.length, model.count - wanted.length)
}
