#pragma once

#include <QObject>
#include <QString>

// How the client reaches its server: the vendor's cloud, a company server on the network, or
// the embedded server of this process. Owned by the local settings (OrvoSettings), read and
// set by the client session and the login pages.
//
// Main thread only.
class ConnectionMode : public QObject
{
    Q_OBJECT
    /// The chosen mode; stored with the local settings.
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)

public:
    // The numbers are stored nowhere but QML compares them; keep them.
    // Fixed to int: toString() takes any number a caller hands it, and only an enumeration of a
    // fixed type holds a value outside its enumerators without undefined behaviour.
    enum Mode : int {
        Cloud = 0,
        Network = 1,
        Local = 2,
    };
    Q_ENUM(Mode)

    explicit ConnectionMode(QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    // Emits modeChanged() only when the mode changes.
    void setMode(Mode mode);

    // "cloud", "network", "local"; a null text for a value outside the enumeration.
    static QString toString(Mode mode);
    // "network" and "local" (exact case); every other text, the empty one included, is Cloud.
    static Mode fromString(const QString& text);
    // setMode(fromString(text)).
    void setModeFromString(const QString& text);

Q_SIGNALS:
    void modeChanged();

private:
    Mode m_mode = Cloud;
};
