/*
 * Connects a message composer to its highlighter, tags and server requests. Each highlighting pass
 * caches the whole text and stores entries for mentions and tags in the text blocks; cursor
 * queries, completion and the tag list all read those entries. Completion does not edit the
 * document but proposes new content and a cursor position through contentUpdate. Sending moves the
 * state from idle to sending and back, and the state lets only one send run at a time.
 */
#include "mailtextbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "framework/modulefailurerelay.h"
#include "framework/responsetext.h"
#include "messaging/mailclient.h"
#include "messaging/mailmention.h"
#include "session/orvosession.h"
#include "tags/activetagsbackend.h"

#include <QTextBlock>
#include <QTextDocument>

using AppServer::MailClient;
using AppServer::MailMention;

MailTextBackend::MailTextBackend(QObject* parent)
    : QObject(parent)
{
}

void MailTextBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    // Only the two connections made below are removed. They must go before the pointer changes, or
    // a user change in the old session would still clear this composer.
    if (m_session) {
        disconnect(m_session, &OrvoSession::sigLoggedIn, this, &MailTextBackend::subscribePushEvents);
        disconnect(m_session, &OrvoSession::loggedInUserGuidChanged, this, &MailTextBackend::clear);
    }
    m_session = session;
    if (m_activeTags)
        m_activeTags->setSession(session);
    if (session) {
        connect(session, &OrvoSession::sigLoggedIn, this, &MailTextBackend::subscribePushEvents);
        connect(session, &OrvoSession::loggedInUserGuidChanged, this, &MailTextBackend::clear);
    }
    Q_EMIT sessionChanged();
}

void MailTextBackend::setTextDocument(QQuickTextDocument* document)
{
    if (document == m_textDocument)
        return;
    // The old highlighter is deleted from the event loop, while the pointer is nulled right away
    // so that visitEntries() stops reading through it.
    if (m_highlighter)
        m_highlighter->deleteLater();
    m_highlighter = nullptr;
    m_textDocument = document;
    if (document && document->textDocument()) {
        m_highlighter = new MailSyntaxHighlighter(document->textDocument());
        connect(m_highlighter, &MailSyntaxHighlighter::beginHighlight, this, &MailTextBackend::onBeginHighlight);
        // Must stay direct: the highlighter looks for the new entry as soon as its signal returns,
        // and the list and text pointers are passed for that moment.
        connect(m_highlighter, &MailSyntaxHighlighter::addBlockHighlights, this,
                &MailTextBackend::addBlockHighlights, Qt::DirectConnection);
        connect(m_highlighter, &MailSyntaxHighlighter::endHighlight, this, &MailTextBackend::onEndHighlight);
    }
    Q_EMIT textDocumentChanged();
}

void MailTextBackend::setCurrentFilter(const QString& filter)
{
    if (filter == m_currentFilter)
        return;
    m_currentFilter = filter;
    Q_EMIT currentFilterChanged();
}

void MailTextBackend::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT sendingMailChanged();
}

void MailTextBackend::setHoverType(HoverType type)
{
    if (type == m_hoverType)
        return;
    m_hoverType = type;
    Q_EMIT hoverTypeChanged();
}

void MailTextBackend::setHasActiveTagsBackend(bool on)
{
    if (on == hasActiveTagsBackend())
        return;
    if (on) {
        // Gets the current session at once, since setSession() reaches a tags backend only while
        // one exists. Its tags come from onEndHighlight().
        m_activeTags = new ActiveTagsBackend(this);
        m_activeTags->setSession(m_session);
    } else {
        m_activeTags->deleteLater();
        m_activeTags = nullptr;
    }
    Q_EMIT activeTagsChanged();
    Q_EMIT hasActiveTagsBackendChanged();
}

// --- the highlighting cycle ------------------------------------------------------------------

void MailTextBackend::onBeginHighlight(const QString& text)
{
    m_text = text;
}

void MailTextBackend::addBlockHighlights(MailSyntaxHighlighter::BlockList* data, int index, int length,
                                         const QString* text)
{
    if (!data || !text)
        return;
    // For "hi @anna" the match has index 2 and length 6, blank included. The entry then gets
    // blockStart 2, start 4 (the first letter of the name) and end 8.
    const MailMention mention = MailMention::fromMatch(*text, index, length);
    MailSyntaxHighlighter::Block block;
    block.start = mention.nameStart;
    block.end = index + length;
    block.blockStart = index;
    block.blockEnd = index + length;
    block.name = mention.name;
    block.kind = mention.kind == MailMention::Tag ? MailSyntaxHighlighter::Block::Tag : MailSyntaxHighlighter::Block::Mention;
    data->blocks.append(block);
}

// Runs after every text block, not once per document. The tags are therefore rebuilt from the
// entries of all blocks, and clearing first drops tags that have left the text.
void MailTextBackend::onEndHighlight()
{
    if (m_activeTags && m_highlighter && m_highlighter->document()) {
        m_activeTags->clear();
        visitEntries([this](const MailSyntaxHighlighter::Block& block) {
            if (block.kind == MailSyntaxHighlighter::Block::Tag)
                m_activeTags->addTag(block.name);
            return true;
        });
    }
    Q_EMIT hasUsernameBlocksChanged();
}

// Walks the entries in document order until visit returns false. Blocks without a list, such as
// those not highlighted yet, are skipped.
void MailTextBackend::visitEntries(const std::function<bool(const MailSyntaxHighlighter::Block&)>& visit) const
{
    const QTextDocument* doc = m_highlighter ? m_highlighter->document() : nullptr;
    if (!doc)
        return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const auto* list = dynamic_cast<const MailSyntaxHighlighter::BlockList*>(block.userData());
        if (!list)
            continue;
        for (const MailSyntaxHighlighter::Block& entry : list->blocks) {
            if (!visit(entry))
                return;
        }
    }
}

// --- cursor and completion -------------------------------------------------------------------

const MailSyntaxHighlighter::Block* MailTextBackend::blockUnderCursor() const
{
    const MailSyntaxHighlighter::Block* found = nullptr;
    visitEntries([this, &found](const MailSyntaxHighlighter::Block& entry) {
        // Both ends count, so a cursor right behind the last letter still belongs to the name
        // being typed. In "hi @anna" positions 4 to 8 match, while 3, before the sign, does not.
        // The returned pointer leads into a block's list and holds only until that block is
        // highlighted again.
        if (entry.start <= m_cursorPosition && m_cursorPosition <= entry.end)
            found = &entry;
        return found == nullptr;
    });
    return found;
}

bool MailTextBackend::hasUsernameBlocks() const
{
    bool mentions = false;
    visitEntries([&mentions](const MailSyntaxHighlighter::Block& entry) {
        // The visit ends at the first mention, so the flag keeps true; tags before it leave it
        // false.
        mentions = entry.kind == MailSyntaxHighlighter::Block::Mention;
        return !mentions;
    });
    return mentions;
}

void MailTextBackend::setCursorPosition(int position)
{
    // Evaluated even for an unchanged position, because the entries around it may have changed
    // since the last call.
    m_cursorPosition = position;
    const MailSyntaxHighlighter::Block* block = blockUnderCursor();
    setCurrentFilter(block ? block->name : QString());
    setHoverType(!block ? HoverNone : block->kind == MailSyntaxHighlighter::Block::Tag ? HoverTag : HoverUser);
}

void MailTextBackend::setCurrentBlockToText(const QString& userName)
{
    const MailSyntaxHighlighter::Block* block = blockUnderCursor();
    if (!block)
        return;
    // The sign lies before start and is kept; only the name is replaced. With "hi @anna", the
    // cursor in the name and userName "annabel", head is "hi @annabel " and the new cursor
    // position 12.
    const QString head = m_text.left(block->start) + userName + QLatin1Char(' ');
    Q_EMIT contentUpdate(head + m_text.mid(block->end), head.size());
}

void MailTextBackend::closeCurrentBlock()
{
    const MailSyntaxHighlighter::Block* block = blockUnderCursor();
    if (!block)
        return;
    // Keeps the name as typed and moves the cursor past an added blank: "hi @anna" gives position
    // 9, beyond the entry's end at 8, so the cursor has left the name.
    const QString head = m_text.left(block->end) + QLatin1Char(' ');
    Q_EMIT contentUpdate(head + m_text.mid(block->end), head.size());
}

// Runs when the logged-in user changes. It emits its signals even if nothing was set, so the
// composer is told to empty itself in any case. The sending state is not touched.
void MailTextBackend::clear()
{
    m_text.clear();
    m_cursorPosition = 0;
    m_currentFilter.clear();
    Q_EMIT textChanged();
    Q_EMIT currentFilterChanged();
    Q_EMIT contentUpdate(QString(), 0);
    Q_EMIT hasUsernameBlocksChanged();
}

// --- sending ---------------------------------------------------------------------------------

AsyncResult* MailTextBackend::sendMail(const QString& sourceMailGuid, const QString& relatedObjectGuid,
                                       const QString& text, const QStringList& receiverGuids)
{
    auto* result = new AsyncResult(this);
    // Without a session or during another send the result comes back already finished, with
    // neither success nor error set and no mailSentError.
    if (!m_session || m_state == StateSending) {
        result->setFinished();
        return result;
    }
    // An empty argument means the text cached by the last highlighting pass.
    const QString toSend = text.isEmpty() ? m_text : text;
    if (toSend.isEmpty()) {
        const QString error = tr("Fehler: Nachricht ohne Text kann nicht erstellt werden.");
        Q_EMIT mailSentError(error);
        result->setError(error);
        result->setFinished();
        return result;
    }
    // Set before the client is created, so a second call from a handler of this change is turned
    // away above.
    setState(StateSending);
    auto* client = m_session->createClient<MailClient>(OrvoSession::Main);
    if (!client) {
        result->setFinished();
        failSending();
        return result;
    }
    // The result finishes when the client goes, not when the answer comes; success or an error is
    // set before that. If the client goes without an answer, the result finishes with neither.
    connect(client, &QObject::destroyed, result, [result] { result->setFinished(); });
    connect(client, &MailClient::sigTimeout, this, &MailTextBackend::onSendTimeout);
    connect(client, &MailClient::sigMailCreated, this, [this, result](bool created, const QString& guid) {
        if (created)
            result->setSuccess();
        onClientMailCreated(created, guid);
    });
    // A refusal (its code becomes the result's error) or a request that could not leave: no
    // message, and the composer must not stay in the sending state.
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this, [this, result](int code) {
        // onSendTimeout() reports a timeout with its own message; handling it here as well would
        // show a second error.
        if (code == ResponseText::Timeout)
            return;
        result->setError(code);
        failSending();
    });
    connect(client, &MailClient::sigNotConnected, this, &MailTextBackend::failSending);
    // A connection lost with the request under way ends it without any answer. The module goes
    // after its answer, when a later send may be under way already: only this send counts.
    const int send = ++m_sendSerial;
    // If send 1 is answered and send 2 starts before the first client is destroyed, the serial is
    // 2 and the late notice of send 1 is ignored. After a normal answer with no new send, the idle
    // state alone stops it.
    connect(client, &QObject::destroyed, this, [this, send] {
        if (m_state == StateSending && send == m_sendSerial)
            failSending();
    });
    // Comes after all connections, so a failure reported during the call itself is not missed.
    client->createMail(toSend, sourceMailGuid, relatedObjectGuid, receiverGuids);
    client->setDone();
    return result;
}

void MailTextBackend::failSending()
{
    // Emitted while the state is still sending: a sendMail() called directly from a handler is
    // refused, so a retry has to wait for sendingMailChanged.
    Q_EMIT mailSentError(tr("Fehler: Mail konnte nicht erstellt werden."));
    setState(StateIdle);
}

void MailTextBackend::onClientMailCreated(bool created, const QString& guid)
{
    if (created && m_activeTags) {
        // The tags can be saved only now, since they need the guid the server gave the new
        // message.
        m_activeTags->setSrcObjGuid(guid);
        AsyncResult* saved = m_activeTags->save();
        BusyObject* busy = m_activeTags->busyObject();
        connect(saved, &AsyncResult::finished, this, [this, saved, busy, guid] {
            // Read here and passed on as a plain value, because the result no longer exists when
            // the inner function runs.
            const bool tagsSaved = saved->isSuccess();
            // After the save's module and result are gone: the tags are on the message by then.
            busy->runWhenIdle([this, guid, tagsSaved] {
                // The message exists even if its tags failed, so success is reported first and the
                // tag error follows as a second signal.
                Q_EMIT mailSentOk(guid);
                if (!tagsSaved)
                    Q_EMIT mailSentError(tr("Fehler: Tags konnten nicht gespeichert werden."));
            });
        });
    } else if (created) {
        Q_EMIT mailSentOk(guid);
    } else {
        Q_EMIT mailSentError(tr("Fehler: Mail konnte nicht erstellt werden."));
    }
    // Returns to idle without waiting for the tags, so with tags mailSentOk can arrive when the
    // composer is idle again.
    setState(StateIdle);
}

void MailTextBackend::onSendTimeout(int functionId)
{
    Q_UNUSED(functionId)
    Q_EMIT mailSentError(tr("Fehler: Server reagiert nicht."));
    // Being idle also keeps the client's later destruction from being reported as another failure.
    setState(StateIdle);
}

void MailTextBackend::subscribePushEvents()
{
}
