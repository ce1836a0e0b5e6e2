#pragma once

#include "business/businesslistitem.h"
#include "session/sessionobject.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class AsyncResult;
class DirtyObject;
class PendingPicture;

namespace AppServer {
class BusinessClient;
class EventData;
}

// The editor of one business behind the business page: its values in a private BusinessListItem
// (so edits never show in the session's shared record), a logo chosen but not stored yet, the
// unsaved-changes state and the running number of its invoices and offers. An editor without a
// guid stands for a business not created yet: save() creates it.
//
// A save that the server refuses or does not answer keeps the editor dirty with the typed values
// and the chosen logo, finishes its result without success and reports the German text
// (saveFailed); saved() and created() come only after success. A save asked for while a load,
// save or picture is under way runs once the editor is idle.
//
// The logged-in user's own change of the business reloads a clean editor (and a dirty one whose
// update is under way); another user's change only raises the notice of the dirty object.
//
// GUI thread only.
class OpenBusiness : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(OpenBusiness* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(BusinessListItem* businessItem READ businessItem CONSTANT)

public:
    explicit OpenBusiness(QObject* parent = nullptr);
    ~OpenBusiness() override;

    OpenBusiness* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    QString guid() const { return m_item->guid(); }
    BusinessListItem* businessItem() const { return m_item; }
    // A logo chosen and not stored yet.
    bool hasPendingLogo() const;

    // Sets the country by its exact code; an unknown code changes nothing.
    Q_INVOKABLE void setCountryFromCode(const QString& code);
    // Asks the server to number the business's next invoice or offer from value on; the server
    // keeps the highest number already given out if that is larger (invoiceIdSet(false)). A
    // value below 0 is refused at the field (invoiceIdRefused) and sends nothing.
    Q_INVOKABLE void setInvoiceId(int value);
    // What the page shows after invoiceIdSet(false), with the number read back.
    Q_INVOKABLE static QString invoiceIdTooLowTitle();
    Q_INVOKABLE static QString invoiceIdTooLowText(int storedId);

public Q_SLOTS:
    void load(const QString& guid);
    // Finishes with success once every value and the logo are stored.
    AsyncResult* save();
    // Drops the changes and reloads.
    void refresh();
    // Keeps the values for a new business: the next save creates one.
    void clear();
    // A picked or pasted image (a QImage in the variant).
    void setLogoImage(const QVariant& image);
    // A picked or dropped file; an empty URL removes the logo at the next save.
    void setLogo(const QUrl& url);

Q_SIGNALS:
    void guidChanged();
    void loaded();
    void saved();
    void created();
    void invoiceIdSet(bool success);
    void invoiceIdRefused(QString notice);
    // A save or a number change failed; notice is the German text for the user.
    void saveFailed(QString notice);
    // A chosen picture could not be read; nothing changed.
    void pictureRefused(QString notice);

protected Q_SLOTS:
    void onBusinessModified(const QString& guid, const QString& requestUserGuid);
    void onImageChanged(const QString& guid, const QString& parentGuid, const QString& context);
    void onImageDeleted(const QString& guid, const QString& parentGuid, const QString& context);

protected:
    void onSessionChanged() override;

private:
    enum SaveMode
    {
        NotSaving = 0,
        Updating = 1,
        Creating = 2
    };
    struct SaveOutcome;

    void startSave(AsyncResult* result);
    void storePicture(const QString& guid, const std::shared_ptr<SaveOutcome>& outcome);
    void finishSave(AsyncResult* result, const std::shared_ptr<SaveOutcome>& outcome, bool creating);
    QList<AppServer::EventData> saveValues() const;
    void readBackInvoiceId(const QString& guid, int value);
    void onLoggedIn();
    void releasePushClient();

    DirtyObject* m_dirtyObject;
    BusinessListItem* m_item;
    PendingPicture* m_pendingLogo;
    QPointer<AppServer::BusinessClient> m_pushClient;
    SaveMode m_saveMode = NotSaving;
};
