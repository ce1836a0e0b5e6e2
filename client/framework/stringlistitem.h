#pragma once

#include <QObject>
#include <QString>

// One row of a StringListModel. The text is written by the model only, which announces the
// row's change itself, so the item emits nothing.
class StringListItem : public QObject
{
    Q_OBJECT
    /// The row's text.
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    explicit StringListItem(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

private:
    QString m_text;
};
