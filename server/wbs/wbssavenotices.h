#pragma once

#include "wbs/wbstreesave.h"

#include <QHash>
#include <QList>
#include <QString>

namespace AppServer {

class Session;

// The German notices of one committed work-breakdown save, sent through
// MailServer::SharedFunctionality::notifySubscribedUsers to the subscribers of the objects
// concerned (never to the acting user, described as "%1 %2 (@%3)"):
//
// - a child taken from one parent and put under another (one "add", or "remove" plus "add"):
//   "%1 hat %2 aus %3 in %4 verschoben." to the new parent's subscribers, then to those of the
//   old parent who were not told yet; a child put back under the parent it had gets none;
// - a child taken away only: "%1 hat %2 aus %3 entfernt." to the parent's subscribers;
// - a child added only: "%1 hat %2 zu %3 hinzugefügt." to the parent's subscribers.
//
// Each notice is created by the parent it concerns and is about the child. Tasks are named
// "die Aufgabe"/"der Aufgabe" "<name>", projects "das Projekt"/"dem Projekt" "<name>"; other
// types get no notice. A notice that cannot be sent writes a debug line and changes nothing
// else.
//
// Runs on the session's thread after the save's commit; the caller opens the transaction and
// the ServerFunction::PushBatch that carry the messages' own pushes. Not copyable.
class WbsSaveNotices
{
public:
    // session is not owned and must outlive the notices.
    WbsSaveNotices(Session* session, const QList<WbsTreeSave::Attachment>& attachments,
                   const QList<WbsTreeSave::Link>& detached);

    void send();

private:
    Q_DISABLE_COPY(WbsSaveNotices)

    void sendMove(const QString& child, const QString& from, const QString& to);
    void sendRemoval(const WbsTreeSave::Link& link);
    void sendAddition(const WbsTreeSave::Attachment& attachment);
    // text ("%1 hat %2 ... %3 ...") to the subscribers of parent about child; failure is logged.
    void sendToParent(const QString& parent, const QString& child, const QString& text, const char* failure);
    // "Firstname Lastname (@username)" of the session's user.
    QString actorText() const;
    // The article and quoted name of a task or project; empty for other types.
    QString accusative(const QString& guid) const;
    QString dative(const QString& guid) const;
    QString phrase(const QString& guid, const QString& taskArticle, const QString& projectArticle) const;

    Session* m_session;
    QList<WbsTreeSave::Attachment> m_attachments;
    QList<WbsTreeSave::Link> m_detached;
    QString m_actor;
};

} // namespace AppServer
