#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What the client remembers on this machine between runs, in the platform's settings store of
// the organisation and application (user scope), group "Login". Program start-up owns the one
// object of the process; it outlives every other object of the start-up.
//
// So far what start-up needs before and right after the application object exists: the scale
// factor and the screen (loadEnvironment), the server-only flag, and load() for the switches
// that do not concern the window. Window geometry, colour scheme, connection mode, accounts,
// translator and save() come with the client session's work.
//
// Main thread only.
class OrvoSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double scaling READ scaling NOTIFY scalingChanged)
    Q_PROPERTY(double rawScaling READ rawScaling NOTIFY scalingChanged)
    Q_PROPERTY(int screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(bool ssaa READ ssaa NOTIFY ssaaChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool sortActiveTasksByModifiedTime READ sortActiveTasksByModifiedTime NOTIFY
                   sortActiveTasksByModifiedTimeChanged)
    Q_PROPERTY(QStringList supportedLanguages READ supportedLanguages CONSTANT)

public:
    explicit OrvoSettings(QObject* parent = nullptr);

    // Reads "scaling" and "screen" from the store of the given names. Meant to run before any
    // Qt application object exists, so it names the store itself.
    void loadEnvironment(const QString& applicationName, const QString& organisationName);
    // Reads the settings from the store of the application's names (set on the application
    // object before); emits loaded() at the end.
    void load();

    // The user's scale, 1.0 while none is stored.
    double scaling() const { return m_rawScaling > 0 ? m_rawScaling : 1.0; }
    // 0 or less: none stored.
    double rawScaling() const { return m_rawScaling; }
    int screen() const { return m_screen; }
    bool ssaa() const { return m_ssaa; }
    // "de" or "en" once loaded.
    QString language() const { return m_language; }
    bool sortActiveTasksByModifiedTime() const { return m_sortActiveTasksByModifiedTime; }
    static QStringList supportedLanguages();

    // Set by program start-up before load(): a headless run skips window and translation
    // settings.
    bool serverOnly = false;

Q_SIGNALS:
    void loaded();
    void screenChanged();
    void scalingChanged();
    void languageChanged();
    void ssaaChanged();
    void sortActiveTasksByModifiedTimeChanged();

private:
    double m_rawScaling = 0;
    int m_screen = 0;
    bool m_ssaa = true;
    QString m_language;
    bool m_sortActiveTasksByModifiedTime = false;
};
