#pragma once

#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "session/sessionobject.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The editors of one kind of record open in a session, for the backend that shows them: the
// current one and every other one with unsaved changes, in the order they were opened. Opening a
// record makes its editor current, reusing an open one with its changes, and closes every other
// clean editor. The dirty object is dirty while any open editor is; the filter (the backend's,
// over model()) is re-tested whenever an editor turns dirty or clean.
//
// Editor: a SessionObject with guid(), load(guid) and dirtyObject(), whose constructor takes the
// parent. The owner creates its dirty object and model as its children and hears of every change
// through Notices, emitting its own signals.
//
// GUI thread only.
template<class Editor>
class OpenEditorList
{
public:
    struct Notices
    {
        std::function<void()> currentChanged;
        std::function<void(const QString& guid)> opened;
        std::function<void(const QString& guid)> closed;
        // Optional: readies a new editor before it takes the owner's session.
        std::function<void(Editor* editor)> made = {};
    };

    OpenEditorList(SessionObject* owner, Notices notices)
        : m_owner(owner)
        , m_notices(std::move(notices))
        , m_dirtyObject(new DirtyObject(owner))
        , m_model(new GenericModel<Editor>(owner))
    {
    }

    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    GenericModel<Editor>* model() const { return m_model; }
    Editor* current() const { return m_current; }
    void setFilter(QSortFilterProxyModel* filter)
    {
        m_filter = filter;
        m_filter->setSourceModel(m_model);
    }

    Editor* find(const QString& guid) const
    {
        for (Editor* editor : m_model->items()) {
            if (editor->guid() == guid)
                return editor;
        }
        return nullptr;
    }

    Editor* create()
    {
        auto* editor = new Editor(m_owner);
        if (m_notices.made)
            m_notices.made(editor);
        editor->setSession(m_owner->session());
        m_owner->busyObject()->connectBusyObject(editor->busyObject());
        m_dirtyObject->connectDirtyObject(editor->dirtyObject());
        QObject::connect(editor->dirtyObject(), &DirtyObject::dirtyChanged, m_filter,
                         &QSortFilterProxyModel::invalidate);
        return editor;
    }

    void setCurrent(Editor* editor)
    {
        if (editor == m_current)
            return;
        m_current = editor;
        m_notices.currentChanged();
    }

    void open(const QString& guid)
    {
        if (m_owner->busyObject()->count() > 0)
            return;
        if (guid.isEmpty()) {
            m_current = nullptr;
            m_notices.currentChanged();
            m_notices.opened(guid);
            return;
        }
        if (Editor* open = find(guid)) {
            setCurrent(open);
            m_notices.opened(guid);
            closeUnmodified();
            return;
        }
        Editor* editor = create();
        editor->load(guid);
        const QPointer<Editor> guarded(editor);
        m_owner->busyObject()->runWhenIdle([this, guarded, guid] {
            // A login meanwhile dropped it.
            if (!guarded)
                return;
            m_model->append(guarded.data());
            setCurrent(guarded.data());
            m_notices.opened(guid);
            closeUnmodified();
        });
    }

    void close(const QString& guid)
    {
        const QVector<Editor*>& editors = m_model->items();
        int row = -1;
        for (int i = 0; i < editors.size() && row < 0; ++i) {
            if (editors.at(i)->guid() == guid)
                row = i;
        }
        if (row < 0)
            return;
        Editor* closed = editors.at(row);
        Editor* neighbour = m_model->item(row + 1) ? m_model->item(row + 1) : m_model->item(row - 1);
        if (!m_current || m_current->guid() == guid)
            setCurrent(neighbour);
        const QPointer<Editor> guarded(closed);
        closed->busyObject()->runWhenIdle([this, guarded] {
            if (!guarded)
                return;
            const int at = m_model->items().indexOf(guarded.data());
            if (at < 0)
                return;
            // Its changes go with it: the owner is clean once no open editor is dirty.
            guarded->dirtyObject()->clear();
            m_model->removeAt(at);
        });
        m_notices.closed(guid);
    }

    void closeUnmodified()
    {
        QStringList guids;
        for (const Editor* editor : m_model->items()) {
            if (editor != m_current && !editor->dirtyObject()->dirty())
                guids.append(editor->guid());
        }
        for (const QString& guid : qAsConst(guids))
            close(guid);
    }

    void clear()
    {
        if (m_current) {
            m_current = nullptr;
            m_notices.currentChanged();
        }
        m_dirtyObject->clear();
        m_model->clear();
    }

private:
    SessionObject* m_owner;
    Notices m_notices;
    DirtyObject* m_dirtyObject;
    GenericModel<Editor>* m_model;
    QSortFilterProxyModel* m_filter = nullptr;
    Editor* m_current = nullptr;
};
