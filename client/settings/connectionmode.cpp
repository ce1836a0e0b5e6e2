/*
 * Holds the chosen connection mode, announces its changes and converts it to and from the text the
 * settings store.
 */
#include "connectionmode.h"

ConnectionMode::ConnectionMode(QObject* parent)
    : QObject(parent)
{
}

void ConnectionMode::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

QString ConnectionMode::toString(Mode mode)
{
    switch (mode) {
    case Cloud:
        return QStringLiteral("cloud");
    case Network:
        return QStringLiteral("network");
    case Local:
        return QStringLiteral("local");
    }
    // Reached only by a number outside the enumerators; without a default label, compilers can
    // warn about an enumerator that has no case.
    return QString();
}

ConnectionMode::Mode ConnectionMode::fromString(const QString& text)
{
    if (text == QLatin1String("network"))
        return Network;
    if (text == QLatin1String("local"))
        return Local;
    return Cloud;
}

void ConnectionMode::setModeFromString(const QString& text)
{
    setMode(fromString(text));
}
