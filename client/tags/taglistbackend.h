#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "tags/tagobject.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

// The account's tags to choose from: those matching the typed filter (by word prefix, matched
// by the server), or the user's most recently used ones without filter, in the server's order.
// Loading is the view's call (after a pause in typing); the list empties on logout.
//
// Each request keeps the backend busy while its client module lives.
//
// GUI thread only.
class TagListBackend : public SessionObject
{
    Q_OBJECT
    /// The tags offered; the model object never changes.
    Q_PROPERTY(GenericModelBase* model READ model NOTIFY modelChanged FINAL)
    /// The text typed by the user.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    /// Names the object already carries; the view leaves them out, the list keeps them.
    Q_PROPERTY(QStringList ignoredNames READ ignoredNames WRITE setIgnoredNames NOTIFY ignoredNamesChanged FINAL)

public:
    explicit TagListBackend(QObject* parent = nullptr);

    GenericModelBase* model() const { return m_model; }
    GenericModel<TagObject>* tags() const { return m_model; }
    QString filter() const { return m_filter; }
    QStringList ignoredNames() const { return m_ignoredNames; }

    // Stores the text; it does not load.
    void setFilter(const QString& filter);
    // Emits on every call, so a chooser re-reads it even when the names did not change.
    void setIgnoredNames(const QStringList& names);

public Q_SLOTS:
    void loadTagList();
    // Empty for a row outside the list.
    QString tagName(int index) const;
    int itemCount() const;
    // -1 when no row has that guid.
    int tagIndex(const QString& guid) const;
    void clear();

Q_SIGNALS:
    void modelChanged();
    // After every answer applied to the list: a picker reselects its tag through tagIndex.
    void tagListLoaded();
    void filterChanged();
    void ignoredNamesChanged();

protected Q_SLOTS:
    void onTagList(const QJsonArray& objects);

protected:
    void onSessionChanged() override;

private:
    GenericModel<TagObject>* m_model = nullptr;
    QString m_filter;
    QStringList m_ignoredNames;
};
