#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// One tag, as a row of an object's tags or of the tags offered for choosing. Its colour always
// follows its name, so the same name shows the same colour in every list and after every
// reload.
//
// GUI thread only.
class TagObject : public QObject
{
    Q_OBJECT
    /// Empty while the tag is not stored.
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    /// Transparent until a name is set.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    /// The tag itself, for delegates.
    Q_PROPERTY(TagObject* object READ object CONSTANT FINAL)

public:
    explicit TagObject(QObject* parent = nullptr);

    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    QColor color() const { return m_color; }
    TagObject* object() { return this; }

    void setGuid(const QString& guid);
    // Also colours the tag after the new name.
    void setName(const QString& name);
    void setColor(const QColor& color);

    // The colour in the system's text form, without "#".
    QString colorAsString() const;

Q_SIGNALS:
    void guidChanged();
    void nameChanged();
    void colorChanged();

private:
    QString m_guid;
    QString m_name;
    QColor m_color = Qt::transparent;
};
