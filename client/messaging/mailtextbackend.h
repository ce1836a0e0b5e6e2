#pragma once

#include "messaging/mailsyntaxhighlighter.h"
#include "session/orvosession.h"
#include "tags/activetagsbackend.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QStringList>

class AsyncResult;

// The text of an internal message, for two uses a view makes separately:
//
// Sending (sendMail): text, answered message, related object and recipients go to the server in
// one "MailCreate"; the outcome is mailSentOk with the new guid or mailSentError with a German
// text, and the composer is idle again either way (also after a refusal, a lost connection or a
// time-out). The composer never clears itself: the view clears its input on mailSentOk, so a
// text that could not be sent stays to be sent again. With the tag editor on, the text's tags are
// saved onto the new message before mailSentOk; a failed tag save still gives mailSentOk (the
// message exists) and then reports "Fehler: Tags konnten nicht gespeichert werden.".
//
// Watching a text control (textDocument): the document gets one MailSyntaxHighlighter, which
// colours mentions and tags and checks the spelling of the rest; the composer records each
// mention and tag as an entry of its text block, tells which one lies under the cursor
// (currentFilter, for completion), rewrites the text to complete or close it (contentUpdate,
// which the control applies), and mirrors the text's tags in the tag editor.
//
// QML creates and owns it. GUI thread only; the message client module answers queued.
class MailTextBackend : public QObject
{
    Q_OBJECT
    /// The client session; nothing is sent without one.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    /// The document of the text control whose text is watched and highlighted.
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged FINAL)
    /// The name of the mention or tag under the cursor; empty when there is none.
    Q_PROPERTY(QString currentFilter READ currentFilter NOTIFY currentFilterChanged FINAL)
    /// Whether the text mentions a user.
    Q_PROPERTY(bool hasUsernameBlocks READ hasUsernameBlocks NOTIFY hasUsernameBlocksChanged FINAL)
    /// True from sendMail until its outcome.
    Q_PROPERTY(bool sendingMail READ sendingMail NOTIFY sendingMailChanged FINAL)
    /// The cursor is on a mention of a user.
    Q_PROPERTY(bool cursorOverUser READ cursorOverUser NOTIFY hoverTypeChanged FINAL)
    /// The cursor is on a tag.
    Q_PROPERTY(bool cursorOverTag READ cursorOverTag NOTIFY hoverTypeChanged FINAL)
    /// Whether the text's tags are kept in a tag editor and saved onto a sent message.
    Q_PROPERTY(bool hasActiveTagsBackend READ hasActiveTagsBackend WRITE setHasActiveTagsBackend NOTIFY
                   hasActiveTagsBackendChanged FINAL)
    /// The tag editor; null unless hasActiveTagsBackend.
    Q_PROPERTY(ActiveTagsBackend* activeTags READ activeTags NOTIFY activeTagsChanged FINAL)

public:
    enum State {
        StateIdle = 0,
        StateSending = 1,
    };
    Q_ENUM(State)

    enum HoverType {
        HoverNone = 0,
        HoverUser = 1,
        HoverTag = 2,
    };
    Q_ENUM(HoverType)

    explicit MailTextBackend(QObject* parent = nullptr);

    OrvoSession* session() const { return m_session; }
    void setSession(OrvoSession* session);
    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    // The highlighter of the current document; null without one.
    MailSyntaxHighlighter* highlighter() const { return m_highlighter; }

    QString currentFilter() const { return m_currentFilter; }
    void setCurrentFilter(const QString& filter);
    bool hasUsernameBlocks() const;
    bool sendingMail() const { return m_state == StateSending; }
    void setState(State state);
    bool cursorOverUser() const { return m_hoverType == HoverUser; }
    bool cursorOverTag() const { return m_hoverType == HoverTag; }
    void setHoverType(HoverType type);
    bool hasActiveTagsBackend() const { return m_activeTags != nullptr; }
    void setHasActiveTagsBackend(bool on);
    ActiveTagsBackend* activeTags() const { return m_activeTags; }
    // The document's text as of the last highlighting pass (blocks joined by U+000A).
    QString text() const { return m_text; }
    int cursorPosition() const { return m_cursorPosition; }

    // The first entry whose name range holds the cursor (both ends included); null without a
    // document. Valid until the next highlighting pass.
    const MailSyntaxHighlighter::Block* blockUnderCursor() const;

    Q_INVOKABLE void setCursorPosition(int position);
    // Replaces the name under the cursor by userName and one blank (the sign stays) and puts the
    // cursor after the blank, through contentUpdate; nothing when no entry is under the cursor.
    Q_INVOKABLE void setCurrentBlockToText(const QString& userName);
    // Puts one blank after the entry under the cursor and the cursor after it; nothing when none.
    Q_INVOKABLE void closeCurrentBlock();
    // Sends text (the document's text when empty) as a new message. The result succeeds once the
    // server created the message; it finishes at once, unsuccessful, without a session or while a
    // message is being sent, and with the error text when there is nothing to send.
    Q_INVOKABLE AsyncResult* sendMail(const QString& sourceMailGuid, const QString& relatedObjectGuid,
                                      const QString& text, const QStringList& receiverGuids);

public Q_SLOTS:
    // Empties text, cursor position and filter and asks the control for an empty text.
    void clear();
    // The block entry rule: appends the entry of the match at index (length characters of
    // *text) to data, its name and kind as AppServer::MailMention reads the match.
    void addBlockHighlights(MailSyntaxHighlighter::BlockList* data, int index, int length, const QString* text);

Q_SIGNALS:
    void sessionChanged();
    void textDocumentChanged();
    void textChanged();
    void currentFilterChanged();
    // Asks the control to show text with the cursor at cursorPosition.
    void contentUpdate(QString text, int cursorPosition);
    void hasUsernameBlocksChanged();
    void mailSentOk(QString mailGuid);
    void mailSentError(QString errorText);
    void sendingMailChanged();
    void hoverTypeChanged();
    void hasActiveTagsBackendChanged();
    void activeTagsChanged();

protected Q_SLOTS:
    void onBeginHighlight(const QString& text);
    void onEndHighlight();
    void onClientMailCreated(bool created, const QString& guid);
    void onSendTimeout(int functionId);
    // The composer follows no pushes.
    void subscribePushEvents();

private:
    // Ends a send that produced no message: the error text, and idle again.
    void failSending();
    // Calls visit for every entry of every block of the document, in document order, until it
    // returns false.
    void visitEntries(const std::function<bool(const MailSyntaxHighlighter::Block&)>& visit) const;

    QPointer<OrvoSession> m_session;
    QPointer<MailSyntaxHighlighter> m_highlighter;
    QPointer<QQuickTextDocument> m_textDocument;
    ActiveTagsBackend* m_activeTags = nullptr;
    QString m_currentFilter;
    QString m_text;
    int m_cursorPosition = 0;
    State m_state = StateIdle;
    HoverType m_hoverType = HoverNone;
    // Counts the sends, so that a module gone late is not taken for the current send's.
    int m_sendSerial = 0;
};
