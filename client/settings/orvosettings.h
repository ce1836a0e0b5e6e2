#pragma once

#include "connectionmode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

class PasswordStore;
class QJsonDocument;
class QLocale;
class QSettings;
class QWindow;

// What the client remembers on this machine between runs, in the platform's settings store of
// the organisation and application (user scope), group "Login": the main window's size,
// position, state and screen, scaling, colour scheme, language and its translator, a few user
// interface switches, the login item, the connection mode, and the accounts the user logged in
// with together with the current one. Program start-up owns the one object of the process; the
// client session reads and updates mode and accounts through it, QML binds to its properties.
//
// "accounts" and "currentAccount" are stored masked (binary JSON, XOR-masked with a random key,
// hexadecimal, Base64); the masking hides them from a glance only. The password hash ("pass",
// what the protocol sends as the password) therefore never enters them: every way in takes
// "pass" out of the account objects it is given and keeps it through setPassHash(), which
// holds it for the run and in the desktop's secret store (see PasswordStore). The properties,
// the store and the log never carry it.
//
// The login item is an XDG autostart file (AutostartEntry) present exactly while "autostart" is
// on; it follows the property from the first load on.
//
// Main thread only.
class OrvoSettings : public QObject
{
    Q_OBJECT
    /// The user's display scale; 1.0 while none is set. Takes effect at the next start.
    Q_PROPERTY(double scaling READ scaling WRITE setScaling NOTIFY scalingChanged)
    /// The stored scale; 0 or less while none is set.
    Q_PROPERTY(double rawScaling READ rawScaling NOTIFY scalingChanged)
    /// Height of the main window.
    Q_PROPERTY(int mainWndHeight READ mainWndHeight WRITE setMainWndHeight NOTIFY mainWndHeightChanged)
    /// Width of the main window.
    Q_PROPERTY(int mainWndWidth READ mainWndWidth WRITE setMainWndWidth NOTIFY mainWndWidthChanged)
    /// Narrow sidebar; this run only.
    Q_PROPERTY(bool smallSidebar READ smallSidebar WRITE setSmallSidebar NOTIFY smallSidebarChanged)
    /// Light or dark user interface.
    Q_PROPERTY(ColorScheme colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
    /// Supersampling of the user interface.
    Q_PROPERTY(bool ssaa READ ssaa WRITE setSsaa NOTIFY ssaaChanged)
    /// Last normal geometry of the main window.
    Q_PROPERTY(QRect geometry READ geometry WRITE setGeometry NOTIFY geometryChanged)
    /// Last state of the main window.
    Q_PROPERTY(Qt::WindowState windowState READ windowState WRITE setWindowState NOTIFY windowStateChanged)
    /// Index of the main window's screen in QGuiApplication::screens().
    Q_PROPERTY(int screen READ screen WRITE setScreen NOTIFY screenChanged)
    /// The connection mode object owned by the settings.
    Q_PROPERTY(ConnectionMode* connectionMode READ connectionMode CONSTANT)
    /// Known accounts, first occurrence of each "guid" only; never with a "pass".
    Q_PROPERTY(QJsonArray accounts READ accounts WRITE setAccounts NOTIFY accountsChanged)
    /// The account in use; never with a "pass".
    Q_PROPERTY(QJsonObject currentAccount READ currentAccount WRITE setCurrentAccount NOTIFY currentAccountChanged)
    /// The program starts with the user's desktop session.
    Q_PROPERTY(bool autostart READ autostart WRITE setAutostart NOTIFY autostartChanged)
    /// This run started minimised; not stored.
    Q_PROPERTY(bool startMinimized READ startMinimized WRITE setStartMinimized NOTIFY startMinimizedChanged)
    /// "de" or "en" once loaded; a change takes effect at the next start.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    /// Sort order of the active-task list.
    Q_PROPERTY(bool sortActiveTasksByModifiedTime READ sortActiveTasksByModifiedTime WRITE
                   setSortActiveTasksByModifiedTime NOTIFY sortActiveTasksByModifiedTimeChanged)
    /// ["de", "en"].
    Q_PROPERTY(QStringList supportedLanguages READ supportedLanguages CONSTANT)
    /// The user interface translation; empty when the language's file is missing.
    Q_PROPERTY(QTranslator* translator READ translator CONSTANT)

public:
    enum ColorScheme {
        Light = 0,
        Dark = 1,
    };
    Q_ENUM(ColorScheme)

    // Width, height and centred geometry of a first start on a screen of the given available
    // size: 80 % of each side (truncated), centred with integer division.
    struct WindowDefaults
    {
        int width = 0;
        int height = 0;
        QRect geometry;
    };

    explicit OrvoSettings(QObject* parent = nullptr);
    ~OrvoSettings() override;

    // Reads "scaling" and "screen" from the store of the given names. Meant to run before any
    // Qt application object exists, so it names the store itself.
    void loadEnvironment(const QString& applicationName, const QString& organisationName);
    // Reads the settings from the store of the application's names (set on the application
    // object before); emits loaded() at the end. A client run (serverOnly false) also reads the
    // window settings and autostart, and loads the translator; it needs a QGuiApplication. The
    // password hashes of the loaded accounts are then read from the secret store; each one that
    // arrives emits passwordsChanged().
    void load();
    // Writes every setting; with a window also its state, normal geometry and screen (a
    // maximised or minimised window keeps the stored size and moves only its corner).
    void save(QWindow* window);
    Q_INVOKABLE void save();

    // Makes the process's default locale follow language(): German (Germany) for "de", English
    // with German formats for "en", so that numbers, money and dates never follow the system
    // locale. Program start-up calls it after load(), before any view or locale is made.
    void applyDefaultLocale() const;
    static QLocale localeForLanguage(const QString& language);

    static WindowDefaults windowDefaults(const QSize& availableSize);

    double scaling() const { return m_rawScaling > 0 ? m_rawScaling : 1.0; }
    double rawScaling() const { return m_rawScaling; }
    int mainWndHeight() const { return m_mainWndHeight; }
    int mainWndWidth() const { return m_mainWndWidth; }
    bool smallSidebar() const { return m_smallSidebar; }
    ColorScheme colorScheme() const { return m_colorScheme; }
    bool followsSystemColorScheme() const { return m_followsSystemColorScheme; }
    bool ssaa() const { return m_ssaa; }
    QRect geometry() const { return m_geometry; }
    Qt::WindowState windowState() const { return m_windowState; }
    int screen() const { return m_screen; }
    ConnectionMode* connectionMode() const { return m_connectionMode.get(); }
    QJsonArray accounts() const { return m_accounts; }
    QJsonObject currentAccount() const { return m_currentAccount; }
    bool autostart() const { return m_autostart == 2; }
    bool startMinimized() const { return m_startMinimized; }
    QString language() const { return m_language; }
    bool sortActiveTasksByModifiedTime() const { return m_sortActiveTasksByModifiedTime; }
    static QStringList supportedLanguages();
    QTranslator* translator() const { return m_translator.get(); }
    // Qt's own texts in the language; empty for English, in which Qt writes them.
    QTranslator* qtTranslator() const { return m_qtTranslator.get(); }

    // Each setter stores and emits only on a change, except setGeometry and setWindowState,
    // which always emit. setScaling compares fuzzily; setColorScheme, on a change, stops
    // following the system's scheme.
    void setScaling(double scaling);
    void setMainWndHeight(int height);
    void setMainWndWidth(int width);
    void setSmallSidebar(bool small);
    void setColorScheme(ColorScheme scheme);
    void setSsaa(bool ssaa);
    void setGeometry(const QRect& geometry);
    void setWindowState(Qt::WindowState state);
    void setScreen(int screen);
    void setAutostart(bool on);
    void setStartMinimized(bool minimized);
    void setLanguage(const QString& language);
    void setSortActiveTasksByModifiedTime(bool sort);

    // Keeps the first element of each "guid" (all elements without one count as one); emits
    // accountsChanged() when the result differs. A "pass" in an element goes to setPassHash().
    void setAccounts(const QJsonArray& accounts);
    // Replaces the current account as given (a "pass" goes to setPassHash()); emits
    // currentAccountChanged() on a change. Does not save and leaves the list alone.
    void setCurrentAccount(const QJsonObject& account);
    // Records that updated is the account in use: it replaces the stored entry of the same
    // "guid" as updated or oldReplace (or, while updated has no "guid", of the same "user" and
    // "account"), marked "current"; without a match it is appended. An updated account without
    // "account" only clears the "current" marks. Then it becomes the current account and all is
    // saved. A "pass" in updated goes to setPassHash(). Without one, an updated account whose
    // key changed keeps the hash of the account it continues (see sameLogin), so that a user
    // renamed on the server or named by the server at login is not asked again.
    Q_INVOKABLE void updateCurrentAccount(const QJsonObject& updated, const QJsonObject& oldReplace);
    Q_INVOKABLE void updateCurrentAccount(const QJsonObject& updated);

    // The key under which an account's password hash is kept: the compact JSON array of its
    // "url" (the network server; empty otherwise), its cloud account ("accountGuid", else
    // "account"; empty otherwise) and its "user". Other keys ("guid", "current", names, photo)
    // change during a login and take no part.
    static QString accountKey(const QJsonObject& account);
    // The hash known for account this run (set, or read back from the secret store); empty
    // when none is.
    QString passHash(const QJsonObject& account) const;
    // Keeps hash for the run and stores it in the secret store under accountKey(account); an
    // empty hash forgets it. Emits passwordsChanged() when the known hash changed.
    void setPassHash(const QJsonObject& account, const QString& hash);
    // setPassHash(account, makePassHash(password)): the login page hands the password over
    // here, so the hash never reaches QML.
    Q_INVOKABLE void setPassword(const QJsonObject& account, const QString& password);
    Q_INVOKABLE bool hasPassword(const QJsonObject& account) const;
    // The secret-store jobs still running (tests wait for 0).
    PasswordStore* passwordStore() const { return m_passwords.get(); }

    // Lightness of the application palette's active window colour above 0.5: Light.
    static ColorScheme systemColorScheme();
    ColorScheme defaultColorScheme() const { return systemColorScheme(); }
    // "dark" and "light"; any other text gives the system's scheme.
    Q_INVOKABLE ColorScheme colorSchemeFromString(const QString& text) const;
    // Light gives "light", every other value "dark".
    Q_INVOKABLE QString colorSchemeToString(ColorScheme scheme) const;
    Q_INVOKABLE QString makePassHash(const QString& pass) const;

    // Masked form of "accounts" and "currentAccount" in the store, and back; a text that does
    // not decode gives an empty document.
    static QString encodeJson(const QJsonDocument& document);
    static QJsonDocument decodeJson(const QString& text);

    // Set by program start-up before load(): a headless run skips window and translation
    // settings.
    bool serverOnly = false;

Q_SIGNALS:
    void loaded();
    void mainWndWidthChanged();
    void mainWndHeightChanged();
    void geometryChanged();
    void windowStateChanged();
    void screenChanged();
    void scalingChanged();
    void smallSidebarChanged();
    void colorSchemeChanged();
    void accountsChanged();
    void currentAccountChanged();
    void autostartChanged();
    void startMinimizedChanged();
    void languageChanged();
    void ssaaChanged();
    void sortActiveTasksByModifiedTimeChanged();
    // A password hash became known or changed (hasPassword() may answer differently).
    void passwordsChanged();

private:
    void loadWindow(QSettings& store);
    // True when the store still held a "pass".
    bool loadAccounts(QSettings& store);
    void loadTranslator();
    void fetchPassHashes();
    void applyLoginItem();
    // Copy of account without "pass"; a non-empty "pass" is kept through setPassHash().
    QJsonObject takePass(const QJsonObject& account);
    QJsonArray takePasses(const QJsonArray& accounts);
    static bool usableAccount(const QJsonObject& account);
    // later continues the login of earlier: later has a "guid" and earlier has the same one,
    // or earlier has none yet and names the same server, cloud account and user (in any case).
    static bool sameLogin(const QJsonObject& earlier, const QJsonObject& later);
    void storeCurrentAccount(const QJsonObject& account);

    double m_rawScaling = 0;
    int m_mainWndWidth = -1;
    int m_mainWndHeight = -1;
    QRect m_geometry;
    Qt::WindowState m_windowState = Qt::WindowNoState;
    int m_screen = 0;
    bool m_smallSidebar = false;
    ColorScheme m_colorScheme = Dark;
    std::unique_ptr<ConnectionMode> m_connectionMode;
    QJsonArray m_accounts;
    QJsonObject m_currentAccount;
    bool m_followsSystemColorScheme = true;
    bool m_ssaa = true;
    // 0 not known yet, 1 off, 2 on.
    int m_autostart = 0;
    bool m_startMinimized = false;
    QString m_language;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<QTranslator> m_qtTranslator;
    bool m_sortActiveTasksByModifiedTime = false;
    std::unique_ptr<PasswordStore> m_passwords;
};
