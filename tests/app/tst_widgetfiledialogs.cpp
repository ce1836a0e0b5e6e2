// The program's file dialogs: where they start, the name they propose, what they answer, and
// Qt's own texts in German.

#include "settings/orvosettings.h"
#include "widgetfiledialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Drives the file dialogs as a user would: ask() opens one, openDialog() finds it among the
// application's windows, and simulated input or reject() closes it. The callback's result is kept
// in an optional, which tells an empty answer from none at all. Only one dialog may be open at a
// time, so each test waits until its dialog is destroyed. initTestCase() must run first, as it
// redirects the settings and installs the dialogs.
class tst_WidgetFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savingProposesANameAndRemembersTheFolder();
    void cancelledAnswersNothing();
    void textsAreGerman();

private:
    // The dialog the last ask() opened, once it shows.
    static QFileDialog* openDialog();
    QTemporaryDir m_config;
};

void tst_WidgetFileDialogs::initTestCase()
{
    QVERIFY(m_config.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("HalvernQuay"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    // Keeps the user's real settings out of the test. It affects only QSettings objects created
    // afterwards, so it has to come before any are used.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    WidgetFileDialogs::install();
}

// Polls the top-level widgets while the event loop runs and returns null if no dialog shows within
// qWaitFor()'s default five seconds.
QFileDialog* tst_WidgetFileDialogs::openDialog()
{
    QFileDialog* found = nullptr;
    (void)QTest::qWaitFor([&found] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // A closed dialog can exist for a while until it is deleted; the visibility check
            // passes over it.
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

void tst_WidgetFileDialogs::savingProposesANameAndRemembersTheFolder()
{
    // The folder must exist, because a name is typed into it below.
    QVERIFY(QDir::home().mkpath(QStringLiteral("Belege")));
    QObject asker;
    std::optional<QStringList> answered;
    FileDialogs::Request request;
    request.save = true;
    request.suggestedName = QStringLiteral("Angebot März.pdf");
    request.defaultSuffix = QStringLiteral("pdf");
    FileDialogs::ask(&asker, request, [&answered](const QStringList& paths) { answered = paths; });

    // QPointer turns null when the dialog is deleted, which is how the test sees that it is gone
    // and not merely hidden.
    QPointer<QFileDialog> dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The user's home, not the working folder, with the name proposed.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir::home().canonicalPath());
    // The object name belongs to Qt's own dialog, so this lookup works only while no native dialog
    // is used.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QCOMPARE(name->text(), request.suggestedName);

    // A name typed into a folder, without the suffix: the suffix is added.
    name->setText(QStringLiteral("Belege/Angebot"));
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(answered);
    QCOMPARE(*answered, QStringList{ QDir::home().filePath(QStringLiteral("Belege/Angebot.pdf")) });
    QTRY_VERIFY(!dialog);

    // The next dialog starts where the last file was chosen.
    FileDialogs::ask(&asker, {}, [](const QStringList&) {});
    dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // Canonical paths resolve symbolic links, so a linked home folder still compares equal.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(),
             QDir(QDir::home().filePath(QStringLiteral("Belege"))).canonicalPath());
    dialog->reject();
    QTRY_VERIFY(!dialog);
}

void tst_WidgetFileDialogs::cancelledAnswersNothing()
{
    std::optional<QStringList> answered;
    {
        QObject asker;
        FileDialogs::ask(&asker, {}, [&answered](const QStringList& paths) { answered = paths; });
        QPointer<QFileDialog> dialog = openDialog();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(answered);
        QVERIFY(answered->isEmpty());
        QTRY_VERIFY(!dialog);
    }

    // An asker gone while its dialog was open hears nothing.
    answered.reset();
    // Held by pointer so that it can be destroyed while the dialog is still open.
    auto asker = std::make_unique<QObject>();
    FileDialogs::ask(asker.get(), {}, [&answered](const QStringList& paths) { answered = paths; });
    QPointer<QFileDialog> dialog = openDialog();
    QVERIFY(dialog);
    asker.reset();
    dialog->reject();
    QTRY_VERIFY(!dialog);
    // Checked only after the dialog is gone, when an answer would already have arrived.
    QVERIFY(!answered);
}

void tst_WidgetFileDialogs::textsAreGerman()
{
    {
        OrvoSettings chosen;
        chosen.load();
        chosen.setLanguage(QStringLiteral("de"));
        chosen.save();
    }
    OrvoSettings settings;
    settings.load();
    // Must be installed before the dialog is built, since the labels and buttons get their texts
    // then.
    QCoreApplication::installTranslator(settings.qtTranslator());
    QObject asker;
    FileDialogs::ask(&asker, {}, [](const QStringList&) {});
    QPointer<QFileDialog> dialog = openDialog();
    QVERIFY(dialog);
    auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    QCOMPARE(lookIn->text(), QStringLiteral("Suchen in:"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    dialog->reject();
    QTRY_VERIFY(!dialog);
    QCoreApplication::removeTranslator(settings.qtTranslator());
}

// Widgets need the QApplication that this macro creates.
QTEST_MAIN(tst_WidgetFileDialogs)
#include "tst_widgetfiledialogs.moc"
