// What the program says about itself (version, platform description, portrait tracking, the
// network-mode switch) and the developer switches, all off.

#include "app/applicationinfo.h"
#include "app/devoptions.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QLocale>
#include <QMetaMethod>
#include <QOperatingSystemVersion>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QSysInfo>
#include <QTest>

// Checks the facts the program reports about itself and its platform, the change signals for
// portrait and network mode, and that the developer switches give their neutral answers.
// ApplicationInfo and DevOptions are single shared instances, so state carries over from one test
// to the next. The portrait tests therefore set a starting value first, and networkModeSwitch()
// expects the mode to be off and leaves it off. Many values are compared with what Qt reports,
// because they differ between machines.
class tst_ApplicationInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionText_data();
    void versionText();
    void constantFacts();
    void platformDescription();
    void portraitFollowsOrientation_data();
    void portraitFollowsOrientation();
    void guiAppFollowsPrimaryScreen();
    void networkModeSwitch();
    void developerSwitchesAreOff_data();
    void developerSwitchesAreOff();
};

void tst_ApplicationInfo::versionText_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.7.5") << 0x01070500 << QStringLiteral("1.7.5");
    // A patch of zero is left out, while the minor number is shown even when it is zero.
    QTest::newRow("no patch") << 0x02000000 << QStringLiteral("2.0");
    // One byte for each part: 0x0A, 0x0B and 0x0C give 10, 11 and 12, and the last byte, 0xFF, is
    // dropped.
    QTest::newRow("low byte never shows") << 0x0A0B0CFF << QStringLiteral("10.11.12");
    QTest::newRow("patch only") << 0x00000100 << QStringLiteral("0.0.1");
    // As an int this value is negative, so shifting it without a mask would give -1 instead of
    // 255.
    QTest::newRow("high bit") << int(0xFF000000) << QStringLiteral("255.0");
}

void tst_ApplicationInfo::versionText()
{
    QFETCH(int, version);
    QFETCH(QString, text);
    QCOMPARE(ApplicationInfo::versionText(version), text);
}

void tst_ApplicationInfo::constantFacts()
{
    const ApplicationInfo* info = ApplicationInfo::instance();
    QCOMPARE(info, ApplicationInfo::instance());
    QCOMPARE(info->version(), 0x01070500);
    QCOMPARE(info->versionString(), QStringLiteral("1.7.5"));
    // The value must also be readable as a property by name, not only through the getter.
    QCOMPARE(info->property("versionString").toString(), QStringLiteral("1.7.5"));
    QVERIFY(!info->isMobile());
    QVERIFY(info->supportsFileDialog());
    QVERIFY(!info->supportsSendMail());
    QVERIFY(!info->isDebug());
    QVERIFY(!info->isWindows());
    QVERIFY(!info->isDevelopmentBuild());
    QCOMPARE(info->applicationDirectory(), QCoreApplication::applicationDirPath());
    // Compared with the style hints rather than a fixed number, since the interval depends on the
    // platform.
    QCOMPARE(info->mouseDoubleClickInterval(), QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void tst_ApplicationInfo::platformDescription()
{
    // A default-constructed QLocale is a copy of the current default. It is put back before the
    // first check, because a failing QCOMPARE returns at once and would leave later tests with the
    // German locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QJsonObject platform = ApplicationInfo::instance()->platform(QStringLiteral("de"));
    QLocale::setDefault(before);

    // QJsonObject returns its keys sorted, so the expected list is alphabetical; an extra or
    // missing key fails.
    QCOMPARE(platform.keys(), QStringList({ QStringLiteral("clientLanguage"), QStringLiteral("clientVersion"),
                                            QStringLiteral("country"), QStringLiteral("language"),
                                            QStringLiteral("operatingSystem"), QStringLiteral("sysinfo") }));
    QCOMPARE(platform.value(QStringLiteral("clientLanguage")).toString(), QStringLiteral("de"));
    QCOMPARE(platform.value(QStringLiteral("clientVersion")).toString(), QStringLiteral("1.7.5"));
    QCOMPARE(platform.value(QStringLiteral("language")).toString(), QStringLiteral("German"));
    QCOMPARE(platform.value(QStringLiteral("country")).toString(), QStringLiteral("Germany"));

    const QJsonObject system = platform.value(QStringLiteral("operatingSystem")).toObject();
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    QCOMPARE(system.value(QStringLiteral("majorVersion")), QJsonValue(current.majorVersion()));
    QCOMPARE(system.value(QStringLiteral("minorVersion")), QJsonValue(current.minorVersion()));
    QCOMPARE(system.value(QStringLiteral("microVersion")), QJsonValue(current.microVersion()));

    const QJsonObject sysinfo = platform.value(QStringLiteral("sysinfo")).toObject();
    QCOMPARE(sysinfo.value(QStringLiteral("cpuArchitecture")).toString(), QSysInfo::currentCpuArchitecture());
    QCOMPARE(sysinfo.value(QStringLiteral("kernelType")).toString(), QStringLiteral("linux"));
    // The kernel type stands in for the distribution's name.
    QCOMPARE(sysinfo.value(QStringLiteral("productType")).toString(), QStringLiteral("linux"));
    // The id is carried as Base64 text in the JSON; decoding it must give back the exact bytes.
    QCOMPARE(QByteArray::fromBase64(sysinfo.value(QStringLiteral("machineUniqueId")).toString().toLatin1()),
             QSysInfo::machineUniqueId());
}

void tst_ApplicationInfo::portraitFollowsOrientation_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("after");
    QTest::newRow("portrait sets") << false << int(Qt::PortraitOrientation) << true;
    QTest::newRow("inverted portrait sets") << false << int(Qt::InvertedPortraitOrientation) << true;
    QTest::newRow("portrait again") << true << int(Qt::PortraitOrientation) << true;
    QTest::newRow("landscape clears") << true << int(Qt::LandscapeOrientation) << false;
    QTest::newRow("inverted landscape clears") << true << int(Qt::InvertedLandscapeOrientation) << false;
    // Qt::PrimaryOrientation names no actual direction, so the mode stays as it was, whichever it
    // was.
    QTest::newRow("primary keeps portrait") << true << int(Qt::PrimaryOrientation) << true;
    QTest::newRow("primary keeps landscape") << false << int(Qt::PrimaryOrientation) << false;
}

void tst_ApplicationInfo::portraitFollowsOrientation()
{
    QFETCH(bool, before);
    QFETCH(int, orientation);
    QFETCH(bool, after);
    ApplicationInfo* info = ApplicationInfo::instance();
    // Set before the spy exists, so that a change made here is not counted.
    info->setIsPortraitMode(before);
    QSignalSpy spy(info, &ApplicationInfo::portraitModeChanged);
    // An expected message that never comes fails the test, so it is announced only for rows in
    // which the mode changes.
    if (before != after)
        QTest::ignoreMessage(QtDebugMsg, after ? "portrait mode changed to true" : "portrait mode changed to false");
    // A protected slot: reached the way the screen's signal reaches it.
    QVERIFY(QMetaObject::invokeMethod(info, "notifyPortraitMode", Q_ARG(Qt::ScreenOrientation,
                                                                        Qt::ScreenOrientation(orientation))));
    QCOMPARE(info->isPortraitMode(), after);
    // The signal reports changes, not calls: "portrait again" goes from true to true and must emit
    // nothing.
    QCOMPARE(spy.count(), before == after ? 0 : 1);
}

void tst_ApplicationInfo::guiAppFollowsPrimaryScreen()
{
    ApplicationInfo* info = ApplicationInfo::instance();
    // Needs the mode to be false at this point, which is how the last row of
    // portraitFollowsOrientation() leaves it; without a change the expected message would be
    // missing.
    QTest::ignoreMessage(QtDebugMsg, "portrait mode changed to true");
    info->setIsPortraitMode(true);
    // A null application is accepted and leaves the mode untouched.
    info->setGuiApp(nullptr);
    QVERIFY(info->isPortraitMode());
    // Offscreen's screen is wider than high.
    QTest::ignoreMessage(QtDebugMsg, "portrait mode changed to false");
    info->setGuiApp(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    QVERIFY(!info->isPortraitMode());
    QScreen* screen = QGuiApplication::primaryScreen();
    QTest::ignoreMessage(QtDebugMsg, "portrait mode changed to true");
    // Emits the screen's signal by hand in place of a real rotation, which shows that setGuiApp()
    // connected the screen to the mode.
    Q_EMIT screen->primaryOrientationChanged(Qt::PortraitOrientation);
    QVERIFY(info->isPortraitMode());
}

void tst_ApplicationInfo::networkModeSwitch()
{
    ApplicationInfo* info = ApplicationInfo::instance();
    QSignalSpy spy(info, &ApplicationInfo::enableNetworkModeChanged);
    QVERIFY(!info->isNetworkModeEnabled());
    // setProperty() returns true because the property is writable, yet writing the value it
    // already has emits no signal.
    QVERIFY(info->setProperty("isNetworkModeEnabled", false));
    QCOMPARE(spy.count(), 0);
    QVERIFY(info->setProperty("isNetworkModeEnabled", true));
    QVERIFY(info->isNetworkModeEnabled());
    QCOMPARE(spy.count(), 1);
    // The setter follows the same rule as the property: repeating true keeps the count at 1, and
    // only the change to false raises it to 2.
    info->setEnableNetworkMode(true);
    QCOMPARE(spy.count(), 1);
    info->setEnableNetworkMode(false);
    QCOMPARE(spy.count(), 2);
}

void tst_ApplicationInfo::developerSwitchesAreOff_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariant>("answer");
    for (const char* name : { "useLocalCloudProxy", "useLocalUpdater", "alwaysTriggerUpdate", "alwaysFailUpdate",
                              "alwaysPassUpdate", "disableDpiScaling" })
        QTest::newRow(name) << QByteArray(name) << QVariant(false);
    QTest::newRow("overrideServicePort") << QByteArray("overrideServicePort") << QVariant(0);
    QTest::newRow("overrideCloudAccountId") << QByteArray("overrideCloudAccountId") << QVariant(QString());
}

void tst_ApplicationInfo::developerSwitchesAreOff()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariant, answer);
    DevOptions* options = DevOptions::instance();
    QCOMPARE(options, DevOptions::instance());
    const QMetaObject* meta = options->metaObject();
    // indexOfMethod() wants the full signature, hence the "()". It returns -1 for a method that is
    // missing or not known to the meta-object system.
    const int index = meta->indexOfMethod(method + "()");
    QVERIFY(index >= 0);
    const QMetaMethod invokable = meta->method(index);
    // Distinguishes an invokable method from a slot or a signal, which the lookup would find as
    // well.
    QCOMPARE(invokable.methodType(), QMetaMethod::Method);
    // Builds an empty value of the method's own return type; invoke() writes the result straight
    // into its storage, so the type names must match.
    QVariant result(QMetaType::type(invokable.typeName()), nullptr);
    QVERIFY(invokable.invoke(options, Qt::DirectConnection, QGenericReturnArgument(invokable.typeName(), result.data())));
    QCOMPARE(result, answer);
    // A string answer must be null as well, which the comparison above cannot tell, since Qt
    // treats null and empty strings as equal.
    QVERIFY(result.toString().isNull() || answer.type() != QVariant::String);
    // Switches only: no properties or signals of its own.
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());
}

// Creates a GUI application, which the style hints, the primary screen and the cast in
// guiAppFollowsPrimaryScreen() depend on.
QTEST_MAIN(tst_ApplicationInfo)
#include "tst_applicationinfo.moc"
