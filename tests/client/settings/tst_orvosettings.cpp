// The local settings on a real store (a private configuration folder per test): what a first
// start finds, what survives loading and account updates, the masked account form as another
// program reads it, the window geometry, the login item and the default locale.

#include "settings/autostartentry.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "settings/passwordstore.h"

#include "foundation/cryptoutil.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QWindow>

#include <memory>

namespace {

// Drives the settings class through written stores and setter calls, then compares its getters,
// signal counts and the stored keys with fixed expectations. A typical test seeds the "Login"
// group, creates a settings object whose load reads it, and reads single keys back through a fresh
// QSettings. The test functions share the temporary home, which is replaced before each test
// function and each data row, so no stored value carries over. The organisation and application
// names must be set before the first store is opened, because they decide which file is used.
// Small JSON builders supply the accounts, and one precomputed hash stands for the password
// wherever it is expected back.
QJsonObject account(const QString& guid, const QString& user, const QString& accountName = QString())
{
    QJsonObject object;
    // A null argument leaves its key out, while an empty but non-null one stores an empty text.
    // The rows for a missing and for an empty user depend on that: QString() gives no "user" key,
    // QString("") gives one with no content.
    if (!guid.isNull())
        object.insert(QStringLiteral("guid"), guid);
    if (!user.isNull())
        object.insert(QStringLiteral("user"), user);
    if (!accountName.isNull())
        object.insert(QStringLiteral("account"), accountName);
    return object;
}

// Works on its own copy of the object, so the caller's account stays unchanged and can be used
// again in the same row. An existing key is overwritten.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// Keeps the given order and any duplicates. Both matter, since the tests check which of two equal
// guids survives and at which position.
QJsonArray array(std::initializer_list<QJsonObject> objects)
{
    QJsonArray result;
    for (const QJsonObject& object : objects)
        result.append(object);
    return result;
}

// Computed during static initialisation, before main. It comes from the same CryptoUtil function
// the tests rely on, so setPassword with the same text must lead to exactly this value.
const QString Hash = CryptoUtil::makePassHash(QStringLiteral("geheim"));

} // namespace

// Each private slot without a _data suffix is run by QTest as a test, once per row if a slot of
// the same name with _data exists. The three fixture slots are the exception: initTestCase runs
// once, init and cleanup around each row.
class tst_OrvoSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartDefaults();
    void windowDefaults_data();
    void windowDefaults();
    void storedValuesLoad();
    void windowOfARemovedMonitorFitsAgain();
    void loadedAccounts_data();
    void loadedAccounts();
    void undecodableAccountsAreEmpty_data();
    void undecodableAccountsAreEmpty();
    void setAccountsKeepsFirstOfEachGuid();
    void updateCurrentAccount_data();
    void updateCurrentAccount();
    void passNeverReachesStoreOrProperties();
    void passHashFollowsItsLogin_data();
    void passHashFollowsItsLogin();
    void storedPassLeavesTheStore();
    void anotherProgramReadsTheStore();
    void geometryOutsideScreensFallsBack();
    void saveWithWindow_data();
    void saveWithWindow();
    void setterSignals();
    void colorSchemeTexts_data();
    void colorSchemeTexts();
    void connectionMode_data();
    void connectionMode();
    void autostartFileFollowsSetting();
    void execArgument_data();
    void execArgument();
    void translatorLoadsBesideProgram();
    void defaultLocaleIsGerman();

private:
    // The folder and file name repeat the organisation and application names from initTestCase;
    // change one and the other must follow. Only the external reader needs the path, the tests
    // themselves go through QSettings.
    QString storePath() const { return m_home->path() + QStringLiteral("/config/HalvernQuay/Veltrane.conf"); }
    void writeStore(const QVariantMap& values);
    QVariant storedValue(const QString& key);
    std::unique_ptr<OrvoSettings> loaded();

    // Owns the folder that holds both the store and the autostart entry. It is empty outside init
    // and cleanup, so storePath may be called only within a test.
    std::unique_ptr<QTemporaryDir> m_home;
};

// A default-constructed QSettings takes its file from these two names, here and in the settings
// class. Without them the helpers and the class would not meet in the same store.
void tst_OrvoSettings::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("HalvernQuay"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
}

void tst_OrvoSettings::init()
{
    // Assigning a new folder here gives each data row a first start: no store and no autostart
    // file yet.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    const QString config = m_home->path() + QStringLiteral("/config");
    // QSettings keeps the folder it found first; the autostart folder follows the variable.
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    // setPath affects only QSettings objects created afterwards, so it has to run before a test
    // touches the store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
}

void tst_OrvoSettings::cleanup()
{
    // Destroying the QTemporaryDir removes the folder with everything the test wrote.
    m_home.reset();
}

// Adds to what is already stored: keys not named in the map keep their values, so a second call
// within a test changes only its own keys. The store is written out when the local QSettings is
// destroyed, before the caller loads.
void tst_OrvoSettings::writeStore(const QVariantMap& values)
{
    QSettings store;
    store.beginGroup(QStringLiteral("Login"));
    for (auto it = values.begin(); it != values.end(); ++it)
        store.setValue(it.key(), it.value());
}

// Reads through a new QSettings, not through the object under test, so it shows what was really
// stored. A missing key gives an invalid QVariant, which converts to an empty text, 0 or false.
QVariant tst_OrvoSettings::storedValue(const QString& key)
{
    QSettings store;
    return store.value(QStringLiteral("Login/") + key);
}

// Stands for the next program start: a fresh object that knows nothing but the store. Tests that
// need signals from loading build the object themselves, since a spy has to be attached before
// load.
std::unique_ptr<OrvoSettings> tst_OrvoSettings::loaded()
{
    auto settings = std::make_unique<OrvoSettings>();
    settings->load();
    return settings;
}

void tst_OrvoSettings::firstStartDefaults()
{
    OrvoSettings settings;
    QSignalSpy loadedSpy(&settings, &OrvoSettings::loaded);
    QSignalSpy autostartSpy(&settings, &OrvoSettings::autostartChanged);
    QSignalSpy geometrySpy(&settings, &OrvoSettings::geometryChanged);
    // The raw value 0.0 means that no scaling is set, and the effective value is then 1.0. Loading
    // an empty store must leave both as they are.
    QCOMPARE(settings.scaling(), 1.0);
    QCOMPARE(settings.rawScaling(), 0.0);
    settings.load();

    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    // The expectation comes from the same function the class offers, because the screen size
    // depends on the platform plugin. Its actual numbers are pinned down in the windowDefaults
    // rows.
    const OrvoSettings::WindowDefaults defaults = OrvoSettings::windowDefaults(available);
    QCOMPARE(settings.mainWndWidth(), defaults.width);
    QCOMPARE(settings.mainWndHeight(), defaults.height);
    QCOMPARE(settings.geometry(), defaults.geometry);
    QCOMPARE(settings.windowState(), Qt::WindowNoState);
    QCOMPARE(settings.screen(), 0);
    QCOMPARE(settings.scaling(), 1.0);
    QCOMPARE(settings.rawScaling(), 0.0);
    QVERIFY(settings.autostart());
    // Loading announces autostart once although nothing was stored, and the entry file checked
    // further down exists afterwards without any setter call.
    QCOMPARE(autostartSpy.count(), 1);
    QCOMPARE(geometrySpy.count(), 1);
    QCOMPARE(loadedSpy.count(), 1);
    // The suite runs under C.UTF-8: not German, so English.
    QCOMPARE(settings.language(), QStringLiteral("en"));
    QCOMPARE(settings.colorScheme(), OrvoSettings::systemColorScheme());
    QVERIFY(settings.followsSystemColorScheme());
    QCOMPARE(settings.connectionMode()->mode(), ConnectionMode::Cloud);
    QCOMPARE(settings.accounts(), QJsonArray());
    QCOMPARE(settings.currentAccount(), QJsonObject());
    QVERIFY(QFile::exists(AutostartEntry::filePath()));

    settings.save();
    // A scheme that merely follows the system is left out of the store. Writing it would turn the
    // system's present choice into a fixed one at the next start.
    QVERIFY(!QSettings().contains(QStringLiteral("Login/colorScheme")));
    QCOMPARE(storedValue(QStringLiteral("language")).toString(), QStringLiteral("en"));
    QCOMPARE(storedValue(QStringLiteral("autostart")).toBool(), true);
    QCOMPARE(storedValue(QStringLiteral("connectionMode")).toString(), QStringLiteral("cloud"));
}

void tst_OrvoSettings::windowDefaults_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QRect>("geometry");
    // Width and height are four fifths of the available size, cut to whole pixels, and the
    // position fits half of what is left. For 1366x768 that is 1092.8 and 614.4, so 1092 and 614,
    // then (1366 - 1092) / 2 = 137 and (768 - 614) / 2 = 77. With 801x601 the halves 80.5 and 60.5
    // are cut to 80 and 60.
    QTest::newRow("1440x900") << QSize(1440, 900) << QRect(144, 90, 1152, 720);
    QTest::newRow("1366x768 truncates") << QSize(1366, 768) << QRect(137, 77, 1092, 614);
    QTest::newRow("odd sides") << QSize(801, 601) << QRect(80, 60, 640, 480);
}

void tst_OrvoSettings::windowDefaults()
{
    QFETCH(QSize, available);
    QFETCH(QRect, geometry);
    const OrvoSettings::WindowDefaults defaults = OrvoSettings::windowDefaults(available);
    // The separate width and height must agree with the rectangle, since callers may use either.
    QCOMPARE(defaults.geometry, geometry);
    QCOMPARE(defaults.width, geometry.width());
    QCOMPARE(defaults.height, geometry.height());
}

void tst_OrvoSettings::storedValuesLoad()
{
    // The values differ from the defaults wherever possible, so a key that is not read shows up.
    // The main window size of 700x500 also differs from the 300x200 rectangle, which proves that
    // the two are stored and read independently.
    writeStore({ { QStringLiteral("mainWndHeight"), 500 },
                 { QStringLiteral("mainWndWidth"), 700 },
                 { QStringLiteral("geometry"), QRect(10, 20, 300, 200) },
                 { QStringLiteral("windowState"), int(Qt::WindowMaximized) },
                 { QStringLiteral("scaling"), 1.5 },
                 { QStringLiteral("autostart"), false },
                 { QStringLiteral("smallSidebar"), true },
                 { QStringLiteral("colorScheme"), QStringLiteral("light") },
                 { QStringLiteral("ssaa"), false },
                 { QStringLiteral("connectionMode"), QStringLiteral("local") },
                 { QStringLiteral("language"), QStringLiteral("de") },
                 { QStringLiteral("sortActiveTasksByModifiedTime"), true } });
    OrvoSettings settings;
    // The scaling has to be available after this call alone, before load has run. The names are
    // passed in explicitly.
    settings.loadEnvironment(QStringLiteral("Veltrane"), QStringLiteral("HalvernQuay"));
    QCOMPARE(settings.scaling(), 1.5);
    settings.load();
    QCOMPARE(settings.mainWndHeight(), 500);
    QCOMPARE(settings.mainWndWidth(), 700);
    QCOMPARE(settings.geometry(), QRect(10, 20, 300, 200));
    QCOMPARE(settings.windowState(), Qt::WindowMaximized);
    QVERIFY(!settings.autostart());
    // Loading applies the stored setting to the system too: with autostart off no entry file may
    // exist.
    QVERIFY(!QFile::exists(AutostartEntry::filePath()));
    // Written only: each run starts wide.
    QVERIFY(!settings.smallSidebar());
    QCOMPARE(settings.colorScheme(), OrvoSettings::Light);
    QVERIFY(!settings.followsSystemColorScheme());
    QVERIFY(!settings.ssaa());
    QCOMPARE(settings.connectionMode()->mode(), ConnectionMode::Local);
    QCOMPARE(settings.language(), QStringLiteral("de"));
    QVERIFY(settings.sortActiveTasksByModifiedTime());

    // A language this program does not have: the system decides and nothing is written back.
    writeStore({ { QStringLiteral("language"), QStringLiteral("DE") } });
    // Only the language was overwritten, the other keys are still those from above. The comparison
    // is case-sensitive, so "DE" does not count as "de".
    const auto again = loaded();
    QCOMPARE(again->language(), QStringLiteral("en"));
    QCOMPARE(storedValue(QStringLiteral("language")).toString(), QStringLiteral("DE"));
}

// A window saved on a larger monitor than any left opens at the default size and place: its old
// size would put the controls at its right beyond the screen.
void tst_OrvoSettings::windowOfARemovedMonitorFitsAgain()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const OrvoSettings::WindowDefaults defaults = OrvoSettings::windowDefaults(screen->availableSize());
    // QRect::right() is the last column inside the rectangle, so one more is the first column
    // outside. On a screen 800 wide at position 0 the window would start at 800 and have no pixel
    // in view.
    const QRect beyond(screen->geometry().right() + 1, 0, 1600, 1000);
    writeStore({ { QStringLiteral("mainWndWidth"), beyond.width() },
                 { QStringLiteral("mainWndHeight"), beyond.height() },
                 { QStringLiteral("geometry"), beyond } });
    const auto settings = loaded();
    QCOMPARE(settings->geometry(), defaults.geometry);
    // The separately stored width and height have to fall back together with the rectangle. If
    // only the position were corrected, the 1600x1000 size would survive.
    QCOMPARE(QSize(settings->mainWndWidth(), settings->mainWndHeight()), defaults.geometry.size());
}

void tst_OrvoSettings::loadedAccounts_data()
{
    QTest::addColumn<QJsonArray>("stored");
    QTest::addColumn<QJsonObject>("storedCurrent");
    QTest::addColumn<QJsonArray>("accounts");
    QTest::addColumn<QJsonObject>("current");

    const QJsonObject anna = account(QStringLiteral("{a}"), QStringLiteral("anna"));
    const QJsonObject annaAgain = account(QStringLiteral("{a}"), QStringLiteral("anna2"));
    const QJsonObject ben = account(QStringLiteral("{b}"), QStringLiteral("ben"));
    const QJsonObject resetting = with(ben, QStringLiteral("passwordResetPending"), true);
    const QJsonObject nameless = account(QStringLiteral("{c}"), QString(""));
    const QJsonObject userless = account(QStringLiteral("{d}"), QString());
    const QJsonObject noGuid1 = account(QString(), QStringLiteral("carl"));
    const QJsonObject noGuid2 = account(QString(), QStringLiteral("dora"));

    // The third entry repeats the guid {a} under another user name. The guid alone decides, and
    // the order of the remaining entries is kept.
    QTest::newRow("same guid twice: first stays") << array({ anna, ben, annaAgain }) << anna
                                                  << array({ anna, ben }) << anna;
    // The list and the current account are filtered by the same rule, but a dropped current
    // account becomes an empty object; no other entry takes its place.
    QTest::newRow("reset pending dropped, also as current") << array({ anna, resetting }) << resetting
                                                            << array({ anna }) << QJsonObject();
    // The value counts, not the presence of the key: an entry with false stays and even keeps the
    // key.
    QTest::newRow("reset pending false stays") << array({ with(ben, QStringLiteral("passwordResetPending"), false) })
                                               << QJsonObject()
                                               << array({ with(ben, QStringLiteral("passwordResetPending"), false) })
                                               << QJsonObject();
    QTest::newRow("empty or missing user dropped") << array({ nameless, anna, userless }) << nameless
                                                   << array({ anna }) << QJsonObject();
    // A missing guid is treated as a value like any other, so carl and dora count as duplicates
    // and only carl stays. The current account is not matched against the list, which is why dora
    // remains current without being in it.
    QTest::newRow("without guid only the first") << array({ noGuid1, noGuid2 }) << noGuid2 << array({ noGuid1 })
                                                 << noGuid2;
    // Unknown keys pass through untouched. The "demo" key exists only in the current account, so
    // the current account is not rebuilt from the list entry with the same guid.
    QTest::newRow("other keys kept") << array({ with(anna, QStringLiteral("photo"), QStringLiteral("iVBOR")) })
                                     << with(anna, QStringLiteral("demo"), true)
                                     << array({ with(anna, QStringLiteral("photo"), QStringLiteral("iVBOR")) })
                                     << with(anna, QStringLiteral("demo"), true);
}

void tst_OrvoSettings::loadedAccounts()
{
    QFETCH(QJsonArray, stored);
    QFETCH(QJsonObject, storedCurrent);
    QFETCH(QJsonArray, accounts);
    QFETCH(QJsonObject, current);
    writeStore({ { QStringLiteral("accounts"), OrvoSettings::encodeJson(QJsonDocument(stored)) },
                 { QStringLiteral("currentAccount"), OrvoSettings::encodeJson(QJsonDocument(storedCurrent)) } });
    const auto settings = loaded();
    QCOMPARE(settings->accounts(), accounts);
    QCOMPARE(settings->currentAccount(), current);
}

void tst_OrvoSettings::undecodableAccountsAreEmpty_data()
{
    QTest::addColumn<QString>("text");
    // toBinaryData is deprecated in Qt, but the stored form is built on that binary JSON. The
    // macros silence the warning for this one statement.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QByteArray qbjs = QJsonDocument(array({ account(QStringLiteral("{a}"), QStringLiteral("anna")) })).toBinaryData();
    QT_WARNING_POP
    QTest::newRow("not base64") << QStringLiteral("!!!");
    // The rows fail one layer further in each time. A valid text is binary JSON, masked, then
    // written as hex, then as base64; here the base64 is correct but its content is not hex.
    QTest::newRow("not hex") << QString::fromLatin1(QByteArray("zz-not-hex").toBase64());
    QTest::newRow("short") << QString::fromLatin1(QByteArray("0011").toBase64());
    // Hex and base64 are right and only the masking is missing, so removing the mask must not
    // yield a usable document.
    QTest::newRow("unmasked qbjs") << QString::fromLatin1(qbjs.toHex().toBase64());
    QByteArray broken = CryptoUtil::encryptXORShuffle(qbjs);
    // The bytes are cut after masking, so the outer layers still decode and the damage appears
    // only in the innermost step.
    broken.chop(3);
    QTest::newRow("cut short") << QString::fromLatin1(broken.toHex().toBase64());
    // All outer layers are right, but the content is textual JSON. Decoding accepts the binary
    // form only.
    QTest::newRow("text json masked")
        << QString::fromLatin1(CryptoUtil::encryptXORShuffle(QByteArray("[{\"user\":\"anna\"}]")).toHex().toBase64());
}

void tst_OrvoSettings::undecodableAccountsAreEmpty()
{
    QFETCH(QString, text);
    // The same text goes under both keys. Each has to end up as its own empty type, an array and
    // an object, and loading must carry on.
    writeStore({ { QStringLiteral("accounts"), text }, { QStringLiteral("currentAccount"), text } });
    const auto settings = loaded();
    QCOMPARE(settings->accounts(), QJsonArray());
    QCOMPARE(settings->currentAccount(), QJsonObject());
}

void tst_OrvoSettings::setAccountsKeepsFirstOfEachGuid()
{
    OrvoSettings settings;
    QSignalSpy spy(&settings, &OrvoSettings::accountsChanged);
    const QJsonObject anna = account(QStringLiteral("{a}"), QStringLiteral("anna"));
    const QJsonObject ben = account(QStringLiteral("{b}"), QStringLiteral("ben"));
    settings.setAccounts(array({ anna, ben, account(QStringLiteral("{a}"), QStringLiteral("x")) }));
    QCOMPARE(settings.accounts(), array({ anna, ben }));
    QCOMPARE(spy.count(), 1);
    settings.setAccounts(array({ anna, ben }));
    // Duplicates are removed before the comparison with the present list: anna, ben, anna shrinks
    // to anna, ben, which is already held, so no signal follows.
    settings.setAccounts(array({ anna, ben, anna }));
    QCOMPARE(spy.count(), 1);
    settings.setAccounts(array({ ben }));
    QCOMPARE(spy.count(), 2);
}

void tst_OrvoSettings::updateCurrentAccount_data()
{
    QTest::addColumn<QJsonArray>("before");
    QTest::addColumn<QJsonObject>("updated");
    QTest::addColumn<QJsonObject>("replaced");
    QTest::addColumn<QJsonArray>("after");

    const QString current = QStringLiteral("current");
    const QJsonObject anna = account(QStringLiteral("{a}"), QStringLiteral("anna"), QStringLiteral("acme"));
    const QJsonObject ben = account(QStringLiteral("{b}"), QStringLiteral("ben"), QStringLiteral("acme"));
    const QJsonObject annaRenamed = account(QStringLiteral("{a}"), QStringLiteral("anna-maria"), QStringLiteral("acme"));
    const QJsonObject carlNew = account(QString(), QStringLiteral("carl"), QStringLiteral("acme"));
    const QJsonObject carlOld = with(account(QString(), QStringLiteral("carl"), QStringLiteral("acme")),
                                     QStringLiteral("photo"), QStringLiteral("x"));
    const QJsonObject carlElsewhere = account(QStringLiteral("{c}"), QStringLiteral("carl"), QStringLiteral("other"));

    // The updated object has no "account" key, so it does not enter the list. It still becomes the
    // current account, and therefore ben and anna lose their marks.
    QTest::newRow("no account: marks go, list stays")
        << array({ with(anna, current, true), ben }) << account(QStringLiteral("{z}"), QStringLiteral("zoe"))
        << QJsonObject() << array({ anna, ben });
    QTest::newRow("same guid replaced in place")
        << array({ anna, with(ben, current, true) }) << annaRenamed << QJsonObject()
        << array({ with(annaRenamed, current, true), ben });
    // The guid {n} is not in the list, but the replaced account's guid {a} is. The new entry takes
    // over anna's place at index 1 instead of being appended.
    QTest::newRow("replaced account's guid matches")
        << array({ ben, anna }) << account(QStringLiteral("{n}"), QStringLiteral("anna"), QStringLiteral("acme"))
        << anna
        << array({ ben, with(account(QStringLiteral("{n}"), QStringLiteral("anna"), QStringLiteral("acme")), current, true) });
    // Without a guid, user and account name must both match. The entry at "other" shares only the
    // user and stays. The match is replaced as a whole, so the old "photo" is gone afterwards.
    QTest::newRow("no guid: same user and account replaced")
        << array({ anna, carlOld, carlElsewhere }) << carlNew << QJsonObject()
        << array({ anna, with(carlNew, current, true), carlElsewhere });
    QTest::newRow("no guid and no match: appended")
        << array({ anna }) << carlNew << QJsonObject() << array({ anna, with(carlNew, current, true) });
    // The replaced account is an empty object, so its guid reads as empty and equals that of an
    // entry without one. This is how a typed login turns into its stored entry once the server has
    // supplied the guid.
    QTest::newRow("new guid: entries without guid match the empty replaced guid")
        << array({ anna, carlOld, ben }) << account(QStringLiteral("{c2}"), QStringLiteral("carl"), QStringLiteral("acme"))
        << QJsonObject()
        << array({ anna, with(account(QStringLiteral("{c2}"), QStringLiteral("carl"), QStringLiteral("acme")), current, true), ben });
    // The updated guid {a} matches the first entry and the replaced guid {b} the second. Both
    // would be the same account now, so one entry remains, at the earlier position.
    QTest::newRow("two matches collapse to the first")
        << array({ anna, ben }) << account(QStringLiteral("{a}"), QStringLiteral("x"), QStringLiteral("acme")) << ben
        << array({ with(account(QStringLiteral("{a}"), QStringLiteral("x"), QStringLiteral("acme")), current, true) });
}

void tst_OrvoSettings::updateCurrentAccount()
{
    QFETCH(QJsonArray, before);
    QFETCH(QJsonObject, updated);
    QFETCH(QJsonObject, replaced);
    QFETCH(QJsonArray, after);

    OrvoSettings settings;
    settings.setAccounts(before);
    QSignalSpy currentSpy(&settings, &OrvoSettings::currentAccountChanged);
    settings.updateCurrentAccount(updated, replaced);
    QCOMPARE(settings.accounts(), after);
    QCOMPARE(settings.currentAccount(), updated);
    QCOMPARE(currentSpy.count(), 1);
    // Repeating the call must change nothing. The first call has already put the updated account
    // in place, so the current account is equal and no second signal is sent.
    settings.updateCurrentAccount(updated, replaced);
    QCOMPARE(currentSpy.count(), 1);

    // Saved at once, and read back the same way.
    const auto reloaded = loaded();
    QCOMPARE(reloaded->accounts(), after);
    QCOMPARE(reloaded->currentAccount(), updated);
}

void tst_OrvoSettings::passNeverReachesStoreOrProperties()
{
    OrvoSettings settings;
    QSignalSpy passwords(&settings, &OrvoSettings::passwordsChanged);
    const QJsonObject anna = account(QStringLiteral("{a}"), QStringLiteral("anna"), QStringLiteral("acme"));
    const QJsonObject ben = account(QStringLiteral("{b}"), QStringLiteral("ben"), QStringLiteral("acme"));
    const QJsonObject carl = account(QStringLiteral("{c}"), QStringLiteral("carl"));
    // The hash can enter by three routes: the update, the account list and the current account.
    // Each one has to split it off into the password store and announce that once, hence the count
    // of three below.
    settings.updateCurrentAccount(with(anna, QStringLiteral("pass"), Hash));
    settings.setAccounts(array({ anna, with(ben, QStringLiteral("pass"), QStringLiteral("ben-hash")) }));
    settings.setCurrentAccount(with(carl, QStringLiteral("pass"), QStringLiteral("carl-hash")));
    settings.save();

    // The list set afterwards contains anna without "pass", and her hash is still there. A missing
    // key means that nothing is said about the password, not that it is to be cleared.
    QCOMPARE(settings.passHash(anna), Hash);
    QCOMPARE(settings.passHash(ben), QStringLiteral("ben-hash"));
    QCOMPARE(settings.passHash(carl), QStringLiteral("carl-hash"));
    QVERIFY(settings.hasPassword(anna));
    QCOMPARE(passwords.count(), 3);
    // Reads through the meta-object, the way QML sees the values. The plain hashes chosen above
    // contain the word "hash", so a leaked value is found even under another key.
    for (const QByteArray& property : { QByteArray("accounts"), QByteArray("currentAccount") }) {
        const QByteArray json = QJsonDocument::fromVariant(settings.property(property).toJsonValue().toVariant()).toJson();
        QVERIFY2(!json.contains("pass") && !json.contains("hash"), json.constData());
    }
    const QJsonArray storedAccounts = OrvoSettings::decodeJson(storedValue(QStringLiteral("accounts")).toString()).array();
    // Carl is missing because setCurrentAccount does not add to the list. Anna carries no
    // "current" mark because setAccounts replaced the entry that the update had marked.
    QCOMPARE(storedAccounts, array({ anna, ben }));
    QCOMPARE(OrvoSettings::decodeJson(storedValue(QStringLiteral("currentAccount")).toString()).object(), carl);

    // QML hands the password over, never the hash.
    settings.setPassword(ben, QStringLiteral("geheim"));
    QCOMPARE(settings.passHash(ben), Hash);
    // An empty hash removes the password and counts as a change. Together with setPassword before
    // it, that brings the count from three to five.
    settings.setPassHash(ben, QString());
    QVERIFY(!settings.hasPassword(ben));
    QCOMPARE(passwords.count(), 5);

    // Without a secret store nothing of it outlives the run.
    QTRY_COMPARE(settings.passwordStore()->pendingJobs(), 0);
    const auto next = loaded();
    QTRY_COMPARE(next->passwordStore()->pendingJobs(), 0);
    QVERIFY(!next->hasPassword(anna));
}

void tst_OrvoSettings::passHashFollowsItsLogin_data()
{
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("after");
    QTest::addColumn<bool>("keeps");

    const QString url = QStringLiteral("url");
    const QJsonObject typed = with(account(QString(), QStringLiteral("Anna")), url, QStringLiteral("https://srv:1337"));
    // The typed login has no guid and spells the user "Anna". Server and user agree if case is
    // ignored, so the hash passes to the entry that now has a guid.
    QTest::newRow("server names the user at login")
        << typed << with(account(QStringLiteral("{a}"), QStringLiteral("anna")), url, QStringLiteral("https://srv:1337"))
        << true;
    // An equal guid on the same server outweighs a different user name.
    QTest::newRow("renamed on the server")
        << with(account(QStringLiteral("{a}"), QStringLiteral("anna")), url, QStringLiteral("https://srv:1337"))
        << with(account(QStringLiteral("{a}"), QStringLiteral("anna-maria")), url, QStringLiteral("https://srv:1337"))
        << true;
    QTest::newRow("another user of the server")
        << typed << with(account(QStringLiteral("{b}"), QStringLiteral("ben")), url, QStringLiteral("https://srv:1337"))
        << false;
    // The user matches the typed one, but the url differs. A hash must not be carried over to
    // another server.
    QTest::newRow("another server")
        << typed << with(account(QStringLiteral("{a}"), QStringLiteral("anna")), url, QStringLiteral("https://other:1337"))
        << false;
    // Both sides have a guid and the two differ, so these are separate accounts although the
    // server is the same.
    QTest::newRow("another stored account")
        << with(account(QStringLiteral("{a}"), QStringLiteral("anna")), url, QStringLiteral("https://srv:1337"))
        << with(account(QStringLiteral("{b}"), QStringLiteral("anna2")), url, QStringLiteral("https://srv:1337"))
        << false;
    QTest::newRow("a new account has no guid yet")
        << with(account(QStringLiteral("{a}"), QStringLiteral("anna")), url, QStringLiteral("https://srv:1337"))
        << with(account(QString(), QStringLiteral("ben")), url, QStringLiteral("https://srv:1337")) << false;
}

void tst_OrvoSettings::passHashFollowsItsLogin()
{
    QFETCH(QJsonObject, before);
    QFETCH(QJsonObject, after);
    QFETCH(bool, keeps);
    OrvoSettings settings;
    settings.updateCurrentAccount(with(before, QStringLiteral("pass"), Hash));
    // This update carries no "pass". Whether a hash is found for the new account depends only on
    // the comparison of the two logins.
    settings.updateCurrentAccount(after);
    QCOMPARE(settings.passHash(after), keeps ? Hash : QString());
    // The hash is still found under the old login in every row, so carrying it over copies it and
    // refusing to do so does not delete it.
    QCOMPARE(settings.passHash(before), Hash);
}

void tst_OrvoSettings::storedPassLeavesTheStore()
{
    const QJsonObject anna = account(QStringLiteral("{a}"), QStringLiteral("anna"));
    writeStore({ { QStringLiteral("accounts"),
                   OrvoSettings::encodeJson(QJsonDocument(array({ with(anna, QStringLiteral("pass"), Hash) }))) },
                 { QStringLiteral("currentAccount"),
                   OrvoSettings::encodeJson(QJsonDocument(with(anna, QStringLiteral("pass"), Hash))) } });
    // Loading alone does the clean-up: it moves the hash to the password store and writes both
    // accounts back without it. No save is called here.
    const auto settings = loaded();
    QCOMPARE(settings->accounts(), array({ anna }));
    QCOMPARE(settings->currentAccount(), anna);
    QCOMPARE(settings->passHash(anna), Hash);
    QCOMPARE(OrvoSettings::decodeJson(storedValue(QStringLiteral("accounts")).toString()).array(), array({ anna }));
    QCOMPARE(OrvoSettings::decodeJson(storedValue(QStringLiteral("currentAccount")).toString()).object(), anna);
}

void tst_OrvoSettings::anotherProgramReadsTheStore()
{
    OrvoSettings settings;
    settings.load();
    // Switching to the other scheme makes it an explicit choice. Otherwise the key would be left
    // out of the store and the reader would find nothing to report.
    settings.setColorScheme(settings.colorScheme() == OrvoSettings::Dark ? OrvoSettings::Light : OrvoSettings::Dark);
    const QJsonObject anna = with(account(QStringLiteral("{a}"), QStringLiteral("anna"), QStringLiteral("acme")),
                                  QStringLiteral("url"), QStringLiteral("https://srv"));
    // The umlauts check that the text encoding survives the masked form when another language
    // decodes it.
    const QJsonObject jorg = account(QStringLiteral("{j}"), QStringLiteral("Jörg Müller"), QStringLiteral("acme"));
    settings.updateCurrentAccount(with(anna, QStringLiteral("pass"), Hash));
    // The second update makes this account current and leaves anna in the list, which is why the
    // report names two accounts but one current user. The update also writes the store, so the
    // reader can start without a save.
    settings.updateCurrentAccount(with(jorg, QStringLiteral("pass"), Hash));

    QProcess python;
    python.start(QStringLiteral("python3"),
                 { QFINDTESTDATA("read_store.py"), storePath(), Hash, QStringLiteral("anna"), QStringLiteral("Jörg Müller") });
    // Also returns false if the interpreter could not be started, so a missing python3 fails here
    // and not with an empty report.
    QVERIFY(python.waitForFinished(30000));
    const QByteArray output = python.readAllStandardOutput();
    QVERIFY2(python.exitCode() == 0, (output + python.readAllStandardError()).constData());
    const QJsonObject report = QJsonDocument::fromJson(output).object();
    QCOMPARE(report.value(QStringLiteral("colorScheme")).toString(), settings.colorSchemeToString(settings.colorScheme()));
    QCOMPARE(report.value(QStringLiteral("connectionMode")).toString(), QStringLiteral("cloud"));
    QCOMPARE(report.value(QStringLiteral("accounts")).toArray(), QJsonArray({ QStringLiteral("anna"), QStringLiteral("Jörg Müller") }));
    QCOMPARE(report.value(QStringLiteral("currentAccount")).toArray(), QJsonArray({ QStringLiteral("Jörg Müller") }));
}

void tst_OrvoSettings::geometryOutsideScreensFallsBack()
{
    const QRect screens = QGuiApplication::primaryScreen()->geometry();
    // The window starts 50 pixels left of the last column and is 200 wide, so on a screen 800 wide
    // it would reach from 749 to 948. Being partly visible is not enough to keep a stored
    // position.
    writeStore({ { QStringLiteral("geometry"), QRect(screens.right() - 50, 0, 200, 200) } });
    const auto settings = loaded();
    QCOMPARE(settings->geometry(),
             OrvoSettings::windowDefaults(QGuiApplication::primaryScreen()->availableSize()).geometry);
    writeStore({ { QStringLiteral("geometry"), QRect(10, 10, 200, 200) } });
    QCOMPARE(loaded()->geometry(), QRect(10, 10, 200, 200));
}

void tst_OrvoSettings::saveWithWindow_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("keepsSize");
    // Only a normal window has a size worth storing. In the other two states the size last set is
    // kept, so that restoring the window later has something to return to.
    QTest::newRow("normal") << Qt::WindowNoState << false;
    QTest::newRow("maximised") << Qt::WindowMaximized << true;
    QTest::newRow("minimised") << Qt::WindowMinimized << true;
}

void tst_OrvoSettings::saveWithWindow()
{
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, keepsSize);
    OrvoSettings settings;
    settings.load();
    // This size must differ from the window's own 300x200, or the rows could not tell which of the
    // two was stored.
    settings.setGeometry(QRect(5, 6, 321, 234));
    QWindow window;
    window.setGeometry(QRect(40, 50, 300, 200));
    window.show();
    window.setWindowState(state);
    // The state change may arrive later through the event loop. The geometry is read only after
    // that, since maximising changes it.
    QTRY_COMPARE(window.windowState(), state);
    const QRect shown = window.geometry();
    settings.save(&window);

    QCOMPARE(storedValue(QStringLiteral("windowState")).toInt(), int(state));
    // In the maximised and minimised rows the stored rectangle is mixed: the position comes from
    // the window, the size from the settings.
    QCOMPARE(storedValue(QStringLiteral("geometry")).toRect(),
             keepsSize ? QRect(shown.topLeft(), QSize(321, 234)) : shown);
    QCOMPARE(storedValue(QStringLiteral("screen")).toInt(), 0);

    // Without a window the window's values stay as they are.
    settings.setGeometry(QRect(1, 1, 10, 10));
    // The settings now hold another rectangle, and still the stored one must not change: geometry
    // and state are written only when a window is passed.
    settings.save();
    QCOMPARE(storedValue(QStringLiteral("windowState")).toInt(), int(state));
    QVERIFY(storedValue(QStringLiteral("geometry")).toRect() != QRect(1, 1, 10, 10));
}

void tst_OrvoSettings::setterSignals()
{
    OrvoSettings settings;
    QSignalSpy scaling(&settings, &OrvoSettings::scalingChanged);
    QSignalSpy geometry(&settings, &OrvoSettings::geometryChanged);
    QSignalSpy state(&settings, &OrvoSettings::windowStateChanged);
    QSignalSpy scheme(&settings, &OrvoSettings::colorSchemeChanged);
    QSignalSpy autostart(&settings, &OrvoSettings::autostartChanged);
    QSignalSpy language(&settings, &OrvoSettings::languageChanged);

    settings.setScaling(0.0);
    settings.setScaling(1.25);
    // Scaling is compared with a tolerance. 0.0 equals the unset value and the last call differs
    // from 1.25 by a tiny fraction, so only the middle call counts.
    settings.setScaling(1.25 + 1e-15);
    QCOMPARE(scaling.count(), 1);
    QCOMPARE(settings.scaling(), 1.25);

    settings.setGeometry(QRect());
    settings.setGeometry(QRect());
    settings.setWindowState(Qt::WindowNoState);
    // Unlike the scaling, geometry and window state are announced on every call here, even if the
    // same null rectangle is set twice.
    QCOMPARE(geometry.count(), 2);
    QCOMPARE(state.count(), 1);

    QVERIFY(settings.followsSystemColorScheme());
    // Setting the scheme that is already in effect is not a choice: no signal follows and the
    // settings keep following the system. Only a different scheme ends that.
    settings.setColorScheme(settings.colorScheme());
    QVERIFY(settings.followsSystemColorScheme());
    settings.setColorScheme(settings.colorScheme() == OrvoSettings::Dark ? OrvoSettings::Light : OrvoSettings::Dark);
    QVERIFY(!settings.followsSystemColorScheme());
    QCOMPARE(scheme.count(), 1);

    settings.setAutostart(false);
    settings.setAutostart(false);
    QCOMPARE(autostart.count(), 1);
    QVERIFY(!settings.autostart());

    // Nothing has been loaded, so no language is set yet and the first "en" is a change; the
    // repetition is not.
    settings.setLanguage(QStringLiteral("en"));
    settings.setLanguage(QStringLiteral("en"));
    QCOMPARE(language.count(), 1);
    QCOMPARE(settings.supportedLanguages(), QStringList({ QStringLiteral("de"), QStringLiteral("en") }));
}

void tst_OrvoSettings::colorSchemeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("back");
    const int system = OrvoSettings::systemColorScheme();
    QTest::newRow("dark") << QStringLiteral("dark") << int(OrvoSettings::Dark) << QStringLiteral("dark");
    QTest::newRow("light") << QStringLiteral("light") << int(OrvoSettings::Light) << QStringLiteral("light");
    // The texts are matched exactly, and anything else yields the system's scheme. The null third
    // column marks rows whose text cannot come back from the conversion.
    QTest::newRow("Dark is not dark") << QStringLiteral("Dark") << system << QString();
    QTest::newRow("empty") << QString() << system << QString();
}

void tst_OrvoSettings::colorSchemeTexts()
{
    QFETCH(QString, text);
    QFETCH(int, scheme);
    QFETCH(QString, back);
    OrvoSettings settings;
    QCOMPARE(int(settings.colorSchemeFromString(text)), scheme);
    if (!back.isNull())
        QCOMPARE(settings.colorSchemeToString(OrvoSettings::ColorScheme(scheme)), back);
    // A number outside the enumeration still gives a usable text, "dark", even where the system's
    // scheme is light.
    QCOMPARE(settings.colorSchemeToString(OrvoSettings::ColorScheme(7)), QStringLiteral("dark"));
    // Offscreen's palette has a light window colour.
    QCOMPARE(OrvoSettings::systemColorScheme(), OrvoSettings::Light);
}

void tst_OrvoSettings::connectionMode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::newRow("network") << QStringLiteral("network") << int(ConnectionMode::Network);
    QTest::newRow("local") << QStringLiteral("local") << int(ConnectionMode::Local);
    QTest::newRow("cloud") << QStringLiteral("cloud") << int(ConnectionMode::Cloud);
    QTest::newRow("Local is not local") << QStringLiteral("Local") << int(ConnectionMode::Cloud);
    QTest::newRow("empty") << QString() << int(ConnectionMode::Cloud);
}

void tst_OrvoSettings::connectionMode()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    ConnectionMode connection;
    // Starts at Local so that the signal count means something: only the "local" row leaves the
    // mode as it is and expects 0, all others expect 1.
    connection.setMode(ConnectionMode::Local);
    QSignalSpy spy(&connection, &ConnectionMode::modeChanged);
    connection.setModeFromString(text);
    QCOMPARE(int(connection.mode()), mode);
    QCOMPARE(spy.count(), mode == ConnectionMode::Local ? 0 : 1);
    // Unknown texts end up as Cloud and cannot be converted back to themselves, so the way back is
    // checked only for the three real names.
    if (mode != ConnectionMode::Cloud || text == QLatin1String("cloud"))
        QCOMPARE(ConnectionMode::toString(ConnectionMode::Mode(mode)), text);
    // A mode outside the enumeration gives a null text, unlike the colour scheme, which falls back
    // to a valid one.
    QVERIFY(ConnectionMode::toString(ConnectionMode::Mode(3)).isNull());
}

void tst_OrvoSettings::autostartFileFollowsSetting()
{
    const QString path = AutostartEntry::filePath();
    // The path follows XDG_CONFIG_HOME as set in init, and the file name is the application name
    // in lower case.
    QCOMPARE(path, m_home->path() + QStringLiteral("/config/autostart/veltrane.desktop"));
    OrvoSettings settings;
    settings.load();
    QVERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    // The line breaks on both sides pin down the whole line, so nothing may follow the argument.
    // The comparison expects the path unquoted and therefore holds only while the test program's
    // own path needs no quoting.
    QVERIFY2(contents.contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + " --autostart\n"),
             contents.constData());

    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), { path });
    QVERIFY(validate.waitForFinished(30000));
    // The exit code alone is not enough: a remark printed to standard output fails the test as
    // well.
    QVERIFY2(validate.exitCode() == 0 && validate.readAll().isEmpty(), validate.readAllStandardError().constData());

    settings.setAutostart(false);
    QVERIFY(!QFile::exists(path));
    // Changing the minimised start rewrites nothing while autostart is off; otherwise this setter
    // would bring the removed entry back.
    settings.setStartMinimized(true);
    QVERIFY(!QFile::exists(path));
    settings.setAutostart(true);
    QVERIFY(QFile::exists(path));
    settings.save();
    QCOMPARE(storedValue(QStringLiteral("autostart")).toBool(), true);

    // A program path with spaces and quotes stays one valid argument.
    const QString odd = m_home->path() + QStringLiteral("/my \"apps\"/$HOME/Veltrane");
    QVERIFY(AutostartEntry::apply(true, odd));
    validate.start(QStringLiteral("desktop-file-validate"), { path });
    QVERIFY(validate.waitForFinished(30000));
    QVERIFY2(validate.exitCode() == 0 && validate.readAll().isEmpty(), validate.readAllStandardError().constData());
}

void tst_OrvoSettings::execArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringLiteral("/opt/veltrane/Veltrane") << QStringLiteral("/opt/veltrane/Veltrane");
    QTest::newRow("space") << QStringLiteral("/opt/my apps/Veltrane") << QStringLiteral("\"/opt/my apps/Veltrane\"");
    // Two escapes follow each other. Quoting puts a backslash before the quote and the dollar
    // sign, then the desktop file's own text rule doubles each backslash, so the file has two in
    // front of either character.
    QTest::newRow("quote and dollar") << QStringLiteral("/a\"b$c") << QStringLiteral("\"/a\\\\\"b\\\\$c\"");
    // By the same two steps a single backslash becomes two and then four.
    QTest::newRow("backslash") << QStringLiteral("/a\\b") << QStringLiteral("\"/a\\\\\\\\b\"");
    // A percent sign starts a field code in an Exec line and must be doubled. It does not call for
    // quotes.
    QTest::newRow("percent") << QStringLiteral("/100%/x") << QStringLiteral("/100%%/x");
}

void tst_OrvoSettings::execArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, exec);
    QCOMPARE(AutostartEntry::execArgument(argument), exec);
}

void tst_OrvoSettings::translatorLoadsBesideProgram()
{
    // The build puts the compiled translation into tr/ beside this test as beside the program.
    writeStore({ { QStringLiteral("language"), QStringLiteral("en") } });
    const auto english = loaded();
    QCOMPARE(english->translator()->filePath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/tr/veltrane_en.qm"));
    QCOMPARE(english->translator()->language(), QStringLiteral("en"));
    // The source texts are German, so the English translation is looked up by the German word.
    QCOMPARE(english->translator()->translate("Shell", "Abmelden"), QStringLiteral("Log out"));

    // No German file: the translator stays empty and the texts stay as written.
    writeStore({ { QStringLiteral("language"), QStringLiteral("de") } });
    const auto german = loaded();
    QVERIFY(german->translator()->filePath().isEmpty());
    QVERIFY(german->translator()->isEmpty());
    // Qt's own texts are German too (the system's Qt translations), in English they stay Qt's.
    QCOMPARE(german->qtTranslator()->translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    QCOMPARE(german->qtTranslator()->translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    QVERIFY(english->qtTranslator()->isEmpty());

    // A headless run loads none.
    writeStore({ { QStringLiteral("language"), QStringLiteral("en") } });
    OrvoSettings headless;
    // Has to be set before load, which decides by it whether translations and window values are
    // prepared. The width of -1 shows that no window default was worked out.
    headless.serverOnly = true;
    headless.load();
    QVERIFY(headless.translator()->filePath().isEmpty());
    QCOMPARE(headless.mainWndWidth(), -1);
}

void tst_OrvoSettings::defaultLocaleIsGerman()
{
    // CTest runs this under C.UTF-8 and under en_US.UTF-8.
    QVERIFY(QLocale::system().language() != QLocale::German);
    // The default locale belongs to the whole process, so it is kept here and put back at the end
    // for whatever runs afterwards.
    const QLocale before;
    writeStore({ { QStringLiteral("language"), QStringLiteral("de") } });
    // The settings object is gone after this statement. The locale has to stay in force without
    // it.
    loaded()->applyDefaultLocale();
    QCOMPARE(QLocale().name(), QStringLiteral("de_DE"));
    QCOMPARE(QLocale().toString(1234.5), QStringLiteral("1.234,5"));

    // English texts keep the German formats.
    writeStore({ { QStringLiteral("language"), QStringLiteral("en") } });
    loaded()->applyDefaultLocale();
    QCOMPARE(QLocale().language(), QLocale::English);
    // The language is English, yet the point groups the thousands and the comma starts the
    // decimals, just as in the German case above.
    QCOMPARE(QLocale().toString(1234.5), QStringLiteral("1.234,5"));
    QLocale::setDefault(before);
}

// Creates the application object before the first slot runs; the screen queries and the window
// test depend on it.
QTEST_MAIN(tst_OrvoSettings)
#include "tst_orvosettings.moc"
