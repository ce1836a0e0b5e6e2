/*
 * Loads, holds and saves the client's local settings, from window placement, colours and language
 * to the accounts offered at login. load() reads the store into the members, and save() writes
 * them back. Password hashes take another path: takePass() strips them from incoming account
 * objects and hands them to the PasswordStore under accountKey(), so neither the account list nor
 * the current account carries one. updateCurrentAccount() ties these together after a login: it
 * carries the hash over, re-marks the list and saves. A change of the autostart setting rewrites
 * the login item through a signal.
 */
#include "orvosettings.h"

#include "autostartentry.h"
#include "connectionmode.h"
#include "passwordstore.h"

#include "foundation/cryptoutil.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTranslator>
#include <QWindow>

namespace {

const QString Group = QStringLiteral("Login");
// Found only in account objects coming in; takePass() removes it before they are kept.
const QString PassKey = QStringLiteral("pass");
const QString SettingsGuidKey = QStringLiteral("guid");
const QString UserKey = QStringLiteral("user");
const QString AccountKey = QStringLiteral("account");
// Marks the list entry that is the current account; updateCurrentAccount() takes it off the
// others.
const QString CurrentKey = QStringLiteral("current");

// Null when there is no application object or only a QCoreApplication, as in a headless run.
QGuiApplication* guiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

QString text(const QJsonObject& object, const QString& key)
{
    // A missing key and a value that is not a string both read as empty, so callers test for
    // emptiness only.
    return object.value(key).toString();
}

} // namespace

OrvoSettings::OrvoSettings(QObject* parent)
    : QObject(parent)
    , m_connectionMode(std::make_unique<ConnectionMode>())
    , m_translator(std::make_unique<QTranslator>())
    , m_qtTranslator(std::make_unique<QTranslator>())
{
    QString service = QCoreApplication::applicationName();
    if (service.isEmpty())
        service = QStringLiteral("Veltrane");
    m_passwords = std::make_unique<PasswordStore>(service);
    // A hash that becomes known after fetchPassHashes() asked for it is announced like one set
    // here.
    connect(m_passwords.get(), &PasswordStore::hashKnown, this, &OrvoSettings::passwordsChanged);
    connect(this, &OrvoSettings::autostartChanged, this, &OrvoSettings::applyLoginItem);
    connect(this, &OrvoSettings::startMinimizedChanged, this, &OrvoSettings::applyLoginItem);
}

// Defined here, where the types behind the unique_ptr members are complete.
OrvoSettings::~OrvoSettings() = default;

QStringList OrvoSettings::supportedLanguages()
{
    return { QStringLiteral("de"), QStringLiteral("en") };
}

// ---------------------------------------------------------------------------------------------
// Loading

void OrvoSettings::loadEnvironment(const QString& applicationName, const QString& organisationName)
{
    // The names come as arguments, so this works without the application's own names, on which the
    // QSettings of load() and save() depends.
    QSettings store(QSettings::UserScope, organisationName, applicationName);
    store.beginGroup(Group);
    const double scaling = store.value(QStringLiteral("scaling"), 0.0).toDouble();
    // This comparison also holds for the 0 of a missing key: two zeros are equal, and zero differs
    // from every other value.
    if (!qFuzzyCompare(scaling, m_rawScaling)) {
        m_rawScaling = scaling;
        Q_EMIT scalingChanged();
    }
    setScreen(store.value(QStringLiteral("screen"), 0).toInt());
}

OrvoSettings::WindowDefaults OrvoSettings::windowDefaults(const QSize& availableSize)
{
    // A 1920 x 1080 area gives a window of 1536 x 864 at (192, 108), which leaves a tenth of the
    // area free on each side.
    WindowDefaults defaults;
    defaults.height = static_cast<int>(0.8 * availableSize.height());
    defaults.width = static_cast<int>(0.8 * availableSize.width());
    defaults.geometry = QRect((availableSize.width() - defaults.width) / 2,
                              (availableSize.height() - defaults.height) / 2, defaults.width, defaults.height);
    return defaults;
}

void OrvoSettings::load()
{
    // A server-only or headless run has no screens to place a window on and shows no texts, so it
    // skips the window settings and the translators.
    const bool clientRun = !serverOnly && guiApplication() != nullptr;
    QSettings store;
    store.beginGroup(Group);

    if (clientRun)
        loadWindow(store);

    setSmallSidebar(false);

    const QString schemeKey = QStringLiteral("colorScheme");
    ColorScheme scheme;
    // The absence of the key is what means "follow the system"; save() therefore leaves it out
    // while that holds.
    if (store.contains(schemeKey)) {
        scheme = colorSchemeFromString(store.value(schemeKey).toString());
        m_followsSystemColorScheme = false;
    } else {
        scheme = systemColorScheme();
        m_followsSystemColorScheme = true;
    }
    if (scheme != m_colorScheme) {
        m_colorScheme = scheme;
        Q_EMIT colorSchemeChanged();
    }

    const QString ssaaKey = QStringLiteral("ssaa");
    if (store.contains(ssaaKey))
        m_ssaa = store.value(ssaaKey).toBool();

    m_connectionMode->setModeFromString(store.value(QStringLiteral("connectionMode")).toString());

    const bool passStored = loadAccounts(store);

    QString language = store.value(QStringLiteral("language")).toString();
    // An absent or unsupported language falls back to that of the default locale: German gives
    // "de", everything else "en".
    if (!supportedLanguages().contains(language))
        language = QLocale().language() == QLocale::German ? QStringLiteral("de") : QStringLiteral("en");
    setLanguage(language);

    // Needs the language set above, which names the files to load.
    if (clientRun)
        loadTranslator();

    setSortActiveTasksByModifiedTime(store.value(QStringLiteral("sortActiveTasksByModifiedTime"), false).toBool());

    // save() opens a QSettings of its own and writes the members, so it may run only after they
    // have been read; earlier it would replace stored values with defaults.
    store.endGroup();
    // Hashes an earlier version wrote into the store leave it now; they moved to the secret
    // store on their way in.
    if (passStored)
        save();
    // Comes after loadAccounts(), since the keys to fetch are made from the loaded accounts.
    fetchPassHashes();
    Q_EMIT loaded();
}

void OrvoSettings::loadWindow(QSettings& store)
{
    QRect screensBounds;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        screensBounds = screensBounds.united(screen->geometry());

    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the invalid size of -1 x -1 yields a default window of 0 x 0 at (0,
    // 0).
    const WindowDefaults defaults = windowDefaults(primary ? primary->availableSize() : QSize());
    setMainWndHeight(store.value(QStringLiteral("mainWndHeight"), defaults.height).toInt());
    setMainWndWidth(store.value(QStringLiteral("mainWndWidth"), defaults.width).toInt());

    QRect geometry = store.value(QStringLiteral("geometry"), defaults.geometry).toRect();
    setScreen(store.value(QStringLiteral("screen"), 0).toInt());
    // A monitor that was removed must not leave the window out of sight, nor larger than the
    // screens left: its controls at the right or bottom would be out of reach.
    if (!screensBounds.contains(geometry)) {
        geometry = defaults.geometry;
        setMainWndWidth(defaults.width);
        setMainWndHeight(defaults.height);
    }
    setGeometry(geometry);

    setWindowState(static_cast<Qt::WindowState>(store.value(QStringLiteral("windowState"), 0).toInt()));
    // On unless the user turned it off. The change signal runs applyLoginItem(), so loading also
    // brings the login item in line with the setting.
    setAutostart(store.value(QStringLiteral("autostart"), true).toBool());
}

bool OrvoSettings::usableAccount(const QJsonObject& account)
{
    // An account without a user name cannot be offered for login, and one awaiting a password
    // reset is not kept across a restart.
    return !text(account, UserKey).isEmpty() && !account.value(QStringLiteral("passwordResetPending")).toBool();
}

bool OrvoSettings::loadAccounts(QSettings& store)
{
    const QJsonArray stored = decodeJson(store.value(QStringLiteral("accounts")).toString()).array();
    QJsonArray kept;
    bool passStored = false;
    for (const QJsonValue& value : stored) {
        // Looked at before the filter, so that a hash in a dropped account also makes load()
        // rewrite the store.
        passStored = passStored || value.toObject().contains(PassKey);
        if (usableAccount(value.toObject()))
            kept.append(value);
    }
    setAccounts(kept);

    const QJsonObject current = decodeJson(store.value(QStringLiteral("currentAccount")).toString()).object();
    passStored = passStored || current.contains(PassKey);
    // An unusable current account becomes an empty object, which stands for none.
    storeCurrentAccount(usableAccount(current) ? takePass(current) : QJsonObject());
    return passStored;
}

void OrvoSettings::loadTranslator()
{
    const QString file = QStringLiteral("veltrane_") + m_language;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/tr");
    qDebug() << "Loading language" << file << "from" << folder;
    // A missing file leaves the translator empty: the texts stay German.
    m_translator->load(file, folder);
    // Qt's own texts (the file dialog's, a text field's context menu) are written in English:
    // German needs the system's Qt translations, which pull in those of each Qt module.
    if (m_language != QLatin1String("en"))
        m_qtTranslator->load(QStringLiteral("qt_") + m_language, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

void OrvoSettings::fetchPassHashes()
{
    // With no current account the key would be made of three empty parts, so nothing is fetched
    // for it.
    if (usableAccount(m_currentAccount))
        m_passwords->fetch(accountKey(m_currentAccount));
    for (const QJsonValue& value : qAsConst(m_accounts))
        m_passwords->fetch(accountKey(value.toObject()));
}

// ---------------------------------------------------------------------------------------------
// Saving

void OrvoSettings::save()
{
    save(nullptr);
}

// Without a window the stored window state, geometry and screen stay as they are; the other values
// are written from the members.
void OrvoSettings::save(QWindow* window)
{
    QSettings store;
    store.beginGroup(Group);
    store.setValue(QStringLiteral("mainWndHeight"), m_mainWndHeight);
    store.setValue(QStringLiteral("mainWndWidth"), m_mainWndWidth);
    if (window) {
        const Qt::WindowState state = window->windowState();
        store.setValue(QStringLiteral("windowState"), static_cast<int>(state));
        // A maximised or minimised window must not overwrite the normal size.
        const QRect geometry = state == Qt::WindowNoState ? window->geometry()
                                                          : QRect(window->geometry().topLeft(), m_geometry.size());
        store.setValue(QStringLiteral("geometry"), geometry);
        store.setValue(QStringLiteral("screen"), QGuiApplication::screens().indexOf(window->screen()));
    }
    store.setValue(QStringLiteral("scaling"), m_rawScaling);
    store.setValue(QStringLiteral("autostart"), m_autostart == 2);
    store.setValue(QStringLiteral("smallSidebar"), m_smallSidebar);
    // Writing the scheme while following the system would pin it: the next load() would find the
    // key and stop following.
    if (!m_followsSystemColorScheme)
        store.setValue(QStringLiteral("colorScheme"), colorSchemeToString(m_colorScheme));
    store.setValue(QStringLiteral("ssaa"), m_ssaa);
    store.setValue(QStringLiteral("connectionMode"), ConnectionMode::toString(m_connectionMode->mode()));
    // A language outside the supported ones is not written, and the stored one remains.
    if (supportedLanguages().contains(m_language))
        store.setValue(QStringLiteral("language"), m_language);
    store.setValue(QStringLiteral("accounts"), encodeJson(QJsonDocument(m_accounts)));
    store.setValue(QStringLiteral("currentAccount"), encodeJson(QJsonDocument(m_currentAccount)));
    store.setValue(QStringLiteral("sortActiveTasksByModifiedTime"), m_sortActiveTasksByModifiedTime);
    store.endGroup();
}

// Qt's binary JSON is deprecated, but it is the stored format of these two keys.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

QString OrvoSettings::encodeJson(const QJsonDocument& document)
{
    // decodeJson() undoes these steps in reverse, so a change to one needs the same change in the
    // other. Two masked bytes become four hex digits and then eight Base64 characters.
    const QByteArray masked = CryptoUtil::encryptXORShuffle(document.toBinaryData());
    return QString::fromLatin1(masked.toHex().toBase64());
}

QJsonDocument OrvoSettings::decodeJson(const QString& text)
{
    const QByteArray masked = QByteArray::fromHex(QByteArray::fromBase64(text.toLatin1()));
    // Data that fails validation gives a null document, whose array() and object() are empty, so
    // damaged accounts load as none.
    return QJsonDocument::fromBinaryData(CryptoUtil::decryptXORShuffle(masked), QJsonDocument::Validate);
}

QT_WARNING_POP

// ---------------------------------------------------------------------------------------------
// Locale and colour scheme

QLocale OrvoSettings::localeForLanguage(const QString& language)
{
    // Both languages keep Germany as the country, so switching the language does not move the
    // formats to another region. Any language but "en" counts as German.
    if (language == QLatin1String("en"))
        return QLocale(QLocale::English, QLocale::Germany);
    return QLocale(QLocale::German, QLocale::Germany);
}

void OrvoSettings::applyDefaultLocale() const
{
    // load() takes its fallback language from the default locale, so a call before it changes what
    // that fallback sees.
    QLocale::setDefault(localeForLanguage(m_language));
}

OrvoSettings::ColorScheme OrvoSettings::systemColorScheme()
{
    // Without a GUI application (a headless run) there is no palette to follow.
    if (!guiApplication())
        return Dark;
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    // The background tells the scheme: a grey of 240 has a lightness of about 0.94 and means
    // Light, one of 48 about 0.19 and means Dark. Exactly 0.5 counts as Dark.
    return window.lightnessF() > 0.5 ? Light : Dark;
}

OrvoSettings::ColorScheme OrvoSettings::colorSchemeFromString(const QString& text) const
{
    if (text == QLatin1String("dark"))
        return Dark;
    if (text == QLatin1String("light"))
        return Light;
    // Unknown text falls back to what the system shows now.
    return systemColorScheme();
}

QString OrvoSettings::colorSchemeToString(ColorScheme scheme) const
{
    return scheme == Light ? QStringLiteral("light") : QStringLiteral("dark");
}

// ---------------------------------------------------------------------------------------------
// Accounts and password hashes

QString OrvoSettings::accountKey(const QJsonObject& account)
{
    // The guid is preferred to the account name as the cloud account's part of the key.
    QString cloudAccount = text(account, QStringLiteral("accountGuid"));
    if (cloudAccount.isEmpty())
        cloudAccount = text(account, AccountKey);
    // A JSON array keeps the parts apart: plain joining would give "ab" + "c" and "a" + "bc" the
    // same key. Url "u", account "acme" and user "admin" give ["u","acme","admin"]. Hashes are
    // filed under this exact text, so another order or format would no longer find them.
    const QJsonArray parts{ text(account, QStringLiteral("url")), cloudAccount, text(account, UserKey) };
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

// Tells whether two account objects belong to one login, so that a password hash may pass from the
// first to the second. The later one must have a guid. If the earlier has one too, the guids
// decide; otherwise url and cloud account must match exactly and the user name without regard to
// case, so "admin" and "Admin" are the same login. The arguments are not interchangeable.
bool OrvoSettings::sameLogin(const QJsonObject& earlier, const QJsonObject& later)
{
    const QString guid = text(later, SettingsGuidKey);
    if (guid.isEmpty())
        return false;
    const QString earlierGuid = text(earlier, SettingsGuidKey);
    if (!earlierGuid.isEmpty())
        return earlierGuid == guid;
    // The account a login began with: the server names its user, perhaps in another case.
    const QJsonArray a = QJsonDocument::fromJson(accountKey(earlier).toUtf8()).array();
    const QJsonArray b = QJsonDocument::fromJson(accountKey(later).toUtf8()).array();
    return a.at(0) == b.at(0) && a.at(1) == b.at(1)
        && a.at(2).toString().compare(b.at(2).toString(), Qt::CaseInsensitive) == 0;
}

QString OrvoSettings::passHash(const QJsonObject& account) const
{
    return m_passwords->hash(accountKey(account));
}

void OrvoSettings::setPassHash(const QJsonObject& account, const QString& hash)
{
    const QString key = accountKey(account);
    // An unchanged hash is neither stored again nor announced.
    if (m_passwords->hash(key) == hash)
        return;
    m_passwords->setHash(key, hash);
    Q_EMIT passwordsChanged();
}

void OrvoSettings::setPassword(const QJsonObject& account, const QString& password)
{
    setPassHash(account, CryptoUtil::makePassHash(password));
}

bool OrvoSettings::hasPassword(const QJsonObject& account) const
{
    return !passHash(account).isEmpty();
}

QString OrvoSettings::makePassHash(const QString& pass) const
{
    return CryptoUtil::makePassHash(pass);
}

// Returns the account without its hash, which goes to the password store. The key is the same with
// or without the hash, as accountKey() does not read it. An empty hash is removed but does not
// overwrite one already stored.
QJsonObject OrvoSettings::takePass(const QJsonObject& account)
{
    if (!account.contains(PassKey))
        return account;
    QJsonObject copy = account;
    const QString hash = copy.take(PassKey).toString();
    if (!hash.isEmpty())
        setPassHash(copy, hash);
    return copy;
}

QJsonArray OrvoSettings::takePasses(const QJsonArray& accounts)
{
    QJsonArray result;
    // A value that is not an object passes unchanged; toObject() would turn it into an empty
    // account.
    for (const QJsonValue& value : accounts)
        result.append(value.isObject() ? QJsonValue(takePass(value.toObject())) : value);
    return result;
}

void OrvoSettings::setAccounts(const QJsonArray& accounts)
{
    // Done before the comparison, so that a new hash is stored even when the accounts themselves
    // are unchanged.
    const QJsonArray given = takePasses(accounts);
    if (given == m_accounts)
        return;
    QJsonArray unique;
    QSet<QString> seen;
    for (const QJsonValue& value : given) {
        const QString guid = text(value.toObject(), SettingsGuidKey);
        // The first entry of a guid wins, and its place in the order is kept. Entries without a
        // guid share the empty one and count as duplicates of each other.
        if (seen.contains(guid))
            continue;
        seen.insert(guid);
        unique.append(value);
    }
    // Compared again because dropping duplicates can restore the present list: A, A, B over a
    // present A, B changes nothing and emits nothing.
    if (unique == m_accounts)
        return;
    m_accounts = unique;
    Q_EMIT accountsChanged();
}

void OrvoSettings::setCurrentAccount(const QJsonObject& account)
{
    storeCurrentAccount(takePass(account));
}

// Expects an account that has been through takePass(): it keeps what it gets, and save() writes
// that to the settings.
void OrvoSettings::storeCurrentAccount(const QJsonObject& account)
{
    if (account == m_currentAccount)
        return;
    m_currentAccount = account;
    Q_EMIT currentAccountChanged();
}

void OrvoSettings::updateCurrentAccount(const QJsonObject& updated)
{
    updateCurrentAccount(updated, QJsonObject());
}

// Makes the updated account current in three steps: it takes over a known password hash, rebuilds
// the list with the new entry marked, then stores and saves both. The second argument is the
// account being replaced, empty for none.
void OrvoSettings::updateCurrentAccount(const QJsonObject& updatedWithPass, const QJsonObject& oldReplaceWithPass)
{
    const QJsonObject updated = takePass(updatedWithPass);
    const QJsonObject oldReplace = takePass(oldReplaceWithPass);
    // A login can change the key, for instance when the server returns "Admin" for "admin", and
    // the hash would then no longer be found. It is copied from the replaced account or else from
    // the current one, before m_currentAccount is overwritten below. A hash the updated account
    // already has is kept.
    if (passHash(updated).isEmpty()) {
        for (const QJsonObject& source : { oldReplace, m_currentAccount }) {
            if (sameLogin(source, updated) && !passHash(source).isEmpty()) {
                setPassHash(updated, passHash(source));
                break;
            }
        }
    }

    QJsonArray list;
    // Without an account name nothing is added to the list; the entries only lose their mark,
    // though the updated object still becomes the current account.
    if (text(updated, AccountKey).isEmpty()) {
        for (const QJsonValue& value : qAsConst(m_accounts)) {
            QJsonObject entry = value.toObject();
            entry.remove(CurrentKey);
            list.append(entry);
        }
    } else {
        const QString user = text(updated, UserKey);
        const QString guid = text(updated, SettingsGuidKey);
        const QString account = text(updated, AccountKey);
        const QString oldGuid = text(oldReplace, SettingsGuidKey);
        // The mark goes into the list's copy only; m_currentAccount is stored without it.
        QJsonObject marked = updated;
        marked.insert(CurrentKey, true);
        bool matched = false;
        for (const QJsonValue& value : qAsConst(m_accounts)) {
            QJsonObject entry = value.toObject();
            const QString entryGuid = text(entry, SettingsGuidKey);
            // An entry is replaced when it has the new guid or the replaced one; user and account
            // name count only while the update has no guid. If two entries match, say one by each
            // guid, both become the marked account and setAccounts() drops the second.
            const bool matches = entryGuid == guid || entryGuid == oldGuid
                || (guid.isEmpty() && text(entry, UserKey) == user && text(entry, AccountKey) == account);
            if (matches) {
                list.append(marked);
                matched = true;
            } else {
                entry.remove(CurrentKey);
                list.append(entry);
            }
        }
        // A login not in the list yet goes to its end.
        if (!matched)
            list.append(marked);
    }
    // accountsChanged() is emitted before the current account is replaced, so its receivers still
    // read the previous one. Saving comes last, to write both.
    setAccounts(list);
    storeCurrentAccount(updated);
    save();
}

// ---------------------------------------------------------------------------------------------
// Login item

void OrvoSettings::applyLoginItem()
{
    // Zero means that autostart has been neither loaded nor chosen; the login item is then left as
    // it is.
    if (m_autostart == 0)
        return;
    AutostartEntry::apply(autostart(), QCoreApplication::applicationFilePath());
}

// ---------------------------------------------------------------------------------------------
// Setters

void OrvoSettings::setScaling(double scaling)
{
    if (qFuzzyCompare(scaling, m_rawScaling))
        return;
    m_rawScaling = scaling;
    Q_EMIT scalingChanged();
}

void OrvoSettings::setMainWndHeight(int height)
{
    if (height == m_mainWndHeight)
        return;
    m_mainWndHeight = height;
    Q_EMIT mainWndHeightChanged();
}

void OrvoSettings::setMainWndWidth(int width)
{
    if (width == m_mainWndWidth)
        return;
    m_mainWndWidth = width;
    Q_EMIT mainWndWidthChanged();
}

void OrvoSettings::setSmallSidebar(bool small)
{
    if (small == m_smallSidebar)
        return;
    m_smallSidebar = small;
    Q_EMIT smallSidebarChanged();
}

void OrvoSettings::setColorScheme(ColorScheme scheme)
{
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    // Cleared before the signal, so that a receiver that saves at once stores the chosen scheme.
    m_followsSystemColorScheme = false;
    Q_EMIT colorSchemeChanged();
}

void OrvoSettings::setSsaa(bool ssaa)
{
    if (ssaa == m_ssaa)
        return;
    m_ssaa = ssaa;
    Q_EMIT ssaaChanged();
}

// Emits on each call, even for an equal rectangle; a receiver that sets the geometry again would
// loop.
void OrvoSettings::setGeometry(const QRect& geometry)
{
    m_geometry = geometry;
    Q_EMIT geometryChanged();
}

void OrvoSettings::setWindowState(Qt::WindowState state)
{
    m_windowState = state;
    Q_EMIT windowStateChanged();
}

// The screen is an index into QGuiApplication::screens(), as save() writes it.
void OrvoSettings::setScreen(int screen)
{
    if (screen == m_screen)
        return;
    m_screen = screen;
    Q_EMIT screenChanged();
}

void OrvoSettings::setAutostart(bool on)
{
    // 2 is on and 1 is off, so a first "off" still differs from the unset 0 and reaches
    // applyLoginItem().
    const int value = on ? 2 : 1;
    if (value == m_autostart)
        return;
    m_autostart = value;
    Q_EMIT autostartChanged();
}

void OrvoSettings::setStartMinimized(bool minimized)
{
    if (minimized == m_startMinimized)
        return;
    m_startMinimized = minimized;
    Q_EMIT startMinimizedChanged();
}

// Takes any text and only announces it: the translators and the default locale change through
// loadTranslator() and applyDefaultLocale().
void OrvoSettings::setLanguage(const QString& language)
{
    if (language == m_language)
        return;
    m_language = language;
    Q_EMIT languageChanged();
}

void OrvoSettings::setSortActiveTasksByModifiedTime(bool sort)
{
    if (sort == m_sortActiveTasksByModifiedTime)
        return;
    m_sortActiveTasksByModifiedTime = sort;
    Q_EMIT sortActiveTasksByModifiedTimeChanged();
}
