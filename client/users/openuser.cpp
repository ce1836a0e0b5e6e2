/*
 * Joins one profile backend to the dirty and busy objects of its page. Loading, saving and
 * clearing are passed to the backend, whose guid is also this editor's guid.
 */
#include "openuser.h"

#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "users/userpersonalsbackend.h"

OpenUser::OpenUser(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_personals(new UserPersonalsBackend(this))
{
    m_dirtyObject->connectDirtyObject(m_personals->dirtyObject());
    busyObject()->connectBusyObject(m_personals->busyObject());
    connect(m_personals, &UserPersonalsBackend::loadedGuidChanged, this, &OpenUser::userGuidChanged);
}

QString OpenUser::userGuid() const
{
    return m_personals->loadedGuid();
}

void OpenUser::load(const QString& guid)
{
    m_personals->load(guid);
}

AsyncResult* OpenUser::save()
{
    auto* result = new AsyncResult(this);
    // Read before the save starts: creating a user sets the guid, and a new user would then be
    // reported through saved().
    const bool existing = !userGuid().isEmpty();
    AsyncResult* profile = m_personals->save();
    const auto finish = [this, result, profile, existing] {
        if (profile->isSuccess()) {
            if (existing)
                Q_EMIT saved();
            else
                Q_EMIT created();
            result->setSuccess();
        } else {
            result->setError(profile->error());
        }
        result->setFinished();
    };
    // A save refused at once, such as one with an empty login name, comes back already finished,
    // so its signal would never arrive here.
    if (profile->isFinished())
        finish();
    else
        connect(profile, &AsyncResult::finishedChanged, this, finish);
    return result;
}

void OpenUser::refresh()
{
    m_dirtyObject->clear();
    m_personals->load(userGuid());
}

void OpenUser::clear()
{
    m_personals->clear();
}
