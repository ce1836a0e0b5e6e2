/*
 * Loads, saves and watches one record for a subclass that supplies the item, the client module and
 * the values. The steps are chained through the busy object: runWhenIdle() holds each back until
 * earlier loads, saves and picture work are over. A save sends the values, then the picture once
 * they are confirmed, and collects what it learns in a shared SaveOutcome that finishSave()
 * judges. A second module, made at login, listens for changes to the record. A subclass has to
 * call attachItem() before loading, saving or choosing a picture.
 */
#include "recordeditor.h"

#include "business/pendingpicture.h"
#include "connection/clientmodule.h"
#include "country/country.h"
#include "country/countrydb.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferrequest.h"
#include "session/transfers/filetransferresponse.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "session/imagecache.h"
#include "framework/modulefailurerelay.h"
#include "session/othermodify.h"
#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"

using AppServer::ClientModule;
using AppServer::DispatchResult;

// What a save learnt by the time the editor is idle again.
struct RecordEditor::SaveOutcome
{
    // Stays false after a failure and after no answer at all; finishSave() then reports code,
    // which is Timeout unless the failure relay has set it.
    bool confirmed = false;
    bool pictureFailed = false;
    bool pictureStored = false;
    // The failure's response code, or ResponseText::Timeout.
    int code = ResponseText::Timeout;
};

RecordEditor::RecordEditor(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
{
}

RecordEditor::~RecordEditor()
{
    releasePushClient();
}

void RecordEditor::attachItem(SessionObject* item)
{
    m_pendingPicture = new PendingPicture(busyObject(), this);
    // Makes runWhenIdle() wait for the item's own loading too, and lets onItemChanged() tell
    // loaded values from typed ones.
    busyObject()->connectBusyObject(item->busyObject());
    connect(m_pendingPicture, &PendingPicture::shown, this, [this](const ImagePtr& picture) {
        showPicture(picture);
        // A choice is a change even when it was prepared while the editor was busy.
        m_dirtyObject->setToDirty();
    });
    connect(m_pendingPicture, &PendingPicture::refused, this, &RecordEditor::pictureRefused);
}

void RecordEditor::onItemChanged()
{
    if (busyObject()->count() <= 0)
        m_dirtyObject->setToDirty();
}

// Loading ------------------------------------------------------------------------------------

void RecordEditor::load(const QString& guid)
{
    busyObject()->runWhenIdle([this, guid] {
        // Tested when the load starts, not when it was asked for, since the wait for idle may lie
        // between.
        if (!session())
            return;
        // What the server holds replaces every change, the chosen picture included.
        m_pendingPicture->drop();
        setItemGuid(guid);
        loadItem();
        // Queued only after loadItem(), so that it waits for what that started. Clearing the dirty
        // state earlier would leave it open to changes made while the values come in.
        busyObject()->runWhenIdle([this] {
            m_dirtyObject->clear();
            Q_EMIT loaded();
        });
    });
}

void RecordEditor::refresh()
{
    load(guid());
}

void RecordEditor::clear()
{
    setItemGuid(QString());
}

void RecordEditor::setCountryFromCode(const QString& code)
{
    // An unknown code leaves the country as it is; a known one is stored in the database's own
    // spelling.
    if (const AppServer::Country* country = AppServer::CountryDb::instance()->countryFromCode(code))
        setItemCountryCode(country->code());
}

// Saving -------------------------------------------------------------------------------------

AsyncResult* RecordEditor::save()
{
    auto* result = new AsyncResult(this);
    // Not dropped while a load, save or picture is under way: the values leave once it is over.
    busyObject()->runWhenIdle([this, result] { startSave(result); });
    return result;
}

void RecordEditor::startSave(AsyncResult* result)
{
    // Shared because the callbacks below run after this function has returned.
    auto outcome = std::make_shared<SaveOutcome>();
    ClientModule* client = session() ? createModule() : nullptr;
    // Nothing was sent, so the outcome is unconfirmed and the save fails with the default Timeout
    // code.
    if (!client) {
        finishSave(result, outcome, false);
        return;
    }
    // Taken before sending: the confirmation of a creation sets the guid, after which a new record
    // could not be told from an updated one.
    const QString savedGuid = guid();
    const bool creating = savedGuid.isEmpty();
    // Lets onRecordModified() recognise a change that arrives while this save is under way.
    m_saveMode = creating ? Creating : Updating;
    busyObject()->busyDuringObjectLifetime(client);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [outcome](int code) { outcome->code = code; });
    sendValues(client, savedGuid, [this, outcome, creating](const QString& stored) {
        outcome->confirmed = true;
        // Set before the picture is sent: if only the picture fails, the next save finds a guid
        // and updates this record instead of creating a second one.
        if (creating)
            setItemGuid(stored);
        storePicture(stored, outcome);
    });
    client->setDone();
    // Runs once the client is gone and any picture transfer is over. storePicture() joins its
    // transfer to the busy count from within the client's signal, so the count does not reach zero
    // between the two.
    busyObject()->runWhenIdle([this, result, outcome, creating] { finishSave(result, outcome, creating); });
}

// Waits for the confirmed values because an upload names the record's guid, which a new record has
// only then.
void RecordEditor::storePicture(const QString& guid, const std::shared_ptr<SaveOutcome>& outcome)
{
    FileTransferRequest request;
    if (m_pendingPicture->isPending()) {
        // Naming the stored picture replaces the whole set of pictures; none yet makes a new set.
        request.configureUpload(pictureGuid(), guid, pictureContext(),
                                QUrl::fromLocalFile(m_pendingPicture->fileName()), QString());
    } else if (!pictureGuid().isEmpty() && !hasPicture()) {
        // The picture was removed.
        request.configureDelete(pictureGuid());
    } else {
        // With no picture to send, both picture flags stay false and finishSave() counts the
        // confirmed values as a success.
        return;
    }
    FileTransferResponse* response = session()->fileTransferManager()->queue(request);
    if (!response) {
        outcome->pictureFailed = true;
        return;
    }
    busyObject()->connectBusyObject(response->busyObject());
    connect(response, &FileTransferResponse::finished, this, [outcome](FileTransferResponse::FinishCode code) {
        if (code == FileTransferResponse::Ok)
            outcome->pictureStored = true;
        else
            outcome->pictureFailed = true;
    });
}

void RecordEditor::finishSave(AsyncResult* result, const std::shared_ptr<SaveOutcome>& outcome, bool creating)
{
    m_saveMode = NotSaving;
    // Stored values with a failed picture are a failed save too. The code field speaks only for
    // the values, so that case reports ExecError: confirmed and pictureFailed both true give
    // ExecError, confirmed false gives code.
    if (!outcome->confirmed || outcome->pictureFailed) {
        // The typed values and a chosen picture stay for the next try.
        const int code = outcome->confirmed ? int(DispatchResult::ExecError) : outcome->code;
        result->setError(code);
        result->setFinished();
        Q_EMIT saveFailed(ResponseText::forCode(code));
        return;
    }
    // Cleared before the result finishes and the signals go out, so that their receivers find a
    // clean editor.
    m_dirtyObject->clear();
    m_pendingPicture->drop();
    result->setSuccess();
    result->setFinished();
    if (creating)
        Q_EMIT created();
    else
        Q_EMIT saved();
    // The item shows the stored picture that the record names from now on.
    if (outcome->pictureStored)
        refresh();
}

// Pictures -----------------------------------------------------------------------------------

void RecordEditor::onImageChanged(const QString& guid, const QString&, const QString&)
{
    // While otherModify() is active the shown picture stays, just as another user's change does
    // not reload the values.
    if (guid == pictureGuid() && !m_dirtyObject->otherModify()->active())
        loadPicture(guid);
}

void RecordEditor::onImageDeleted(const QString& guid, const QString&, const QString&)
{
    if (guid == pictureGuid() && !m_dirtyObject->otherModify()->active())
        loadPicture(QString());
}

// Notices ------------------------------------------------------------------------------------

void RecordEditor::onRecordModified(const QString& guid, const QString& requestUserGuid)
{
    // The push may name any record, so those of other guids are passed over.
    if (guid != this->guid() || !session())
        return;
    if (requestUserGuid != session()->loggedInUserGuid()) {
        m_dirtyObject->processModifyByOtherUser(requestUserGuid);
        return;
    }
    const bool dirty = m_dirtyObject->dirty();
    // A reload replaces typed values, so a dirty editor that is not saving keeps them and a clean
    // one loads. During an update only a dirty editor reloads, and only if the subclass asks for
    // it through reloadsDuringOwnUpdate(); during a creation none does.
    if ((!dirty && m_saveMode == NotSaving) || (dirty && m_saveMode == Updating && reloadsDuringOwnUpdate()))
        load(guid);
}

void RecordEditor::onSessionChanged()
{
    // Connected for later logins; a session already logged in sends no signal, hence the direct
    // call below.
    connect(session(), &OrvoSession::sigLoggedIn, this, &RecordEditor::onLoggedIn);
    connect(session()->imageCache(), &ImageCache::imageChanged, this, &RecordEditor::onImageChanged);
    connect(session()->imageCache(), &ImageCache::imageDeleted, this, &RecordEditor::onImageDeleted);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void RecordEditor::onLoggedIn()
{
    // The module of an earlier login goes first, so that the editor holds one listener at a time.
    releasePushClient();
    m_pushClient = createModule();
    if (m_pushClient)
        listenToChanges(m_pushClient.data());
}

void RecordEditor::releasePushClient()
{
    // There is none before the first login, or when createModule() gave null.
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
