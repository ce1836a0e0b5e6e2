#include "orvosettings.h"

#include <QLocale>
#include <QSettings>

namespace {

const QString Group = QStringLiteral("Login");

} // namespace

OrvoSettings::OrvoSettings(QObject* parent)
    : QObject(parent)
{
}

QStringList OrvoSettings::supportedLanguages()
{
    return { QStringLiteral("de"), QStringLiteral("en") };
}

void OrvoSettings::loadEnvironment(const QString& applicationName, const QString& organisationName)
{
    QSettings store(QSettings::UserScope, organisationName, applicationName);
    store.beginGroup(Group);
    const double scaling = store.value(QStringLiteral("scaling"), 0.0).toDouble();
    if (!qFuzzyCompare(scaling, m_rawScaling)) {
        m_rawScaling = scaling;
        Q_EMIT scalingChanged();
    }
    const int screen = store.value(QStringLiteral("screen"), 0).toInt();
    if (screen != m_screen) {
        m_screen = screen;
        Q_EMIT screenChanged();
    }
}

void OrvoSettings::load()
{
    QSettings store;
    store.beginGroup(Group);

    const QString ssaaKey = QStringLiteral("ssaa");
    if (store.contains(ssaaKey))
        m_ssaa = store.value(ssaaKey).toBool();

    QString language = store.value(QStringLiteral("language")).toString();
    if (!supportedLanguages().contains(language))
        language = QLocale().language() == QLocale::German ? QStringLiteral("de") : QStringLiteral("en");
    if (language != m_language) {
        m_language = language;
        Q_EMIT languageChanged();
    }

    const bool sortByModified = store.value(QStringLiteral("sortActiveTasksByModifiedTime"), false).toBool();
    if (sortByModified != m_sortActiveTasksByModifiedTime) {
        m_sortActiveTasksByModifiedTime = sortByModified;
        Q_EMIT sortActiveTasksByModifiedTimeChanged();
    }

    store.endGroup();
    Q_EMIT loaded();
}
