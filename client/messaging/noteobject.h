#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>

// One sticky note of the logged-in user as the notes page shows it. A note without a guid is
// local: the server has not (yet) created it. NoteListBackend owns and fills it.
//
// GUI thread only.
class NoteObject : public QObject
{
    Q_OBJECT
    /// The server's guid; empty for a local note.
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    /// The text, exactly as typed.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// Transparent means the note has no colour of its own.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    /// When the note was made, in local time.
    Q_PROPERTY(QDateTime creationDate READ creationDate NOTIFY creationDateChanged)
    Q_PROPERTY(NoteObject* object READ object CONSTANT)

public:
    explicit NoteObject(QObject* parent = nullptr);

    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // Hex text as the server stores it, a leading "#" allowed.
    void setColorFromString(const QString& text);
    // The colour's ARGB value as bare hex text.
    QString colorAsString() const;
    QDateTime creationDate() const { return m_creationDate; }
    // Stored in local time, so that the page shows the user's clock.
    void setCreationDate(const QDateTime& date);
    NoteObject* object() { return this; }

Q_SIGNALS:
    void guidChanged();
    void textChanged();
    void colorChanged();
    void creationDateChanged();

private:
    QString m_guid;
    QString m_text;
    QColor m_color = Qt::transparent;
    QDateTime m_creationDate;
};
