/*
 * Checks words and offers corrections using two Hunspell dictionaries that are read in the
 * background. load() starts loadFiles() on a pool thread, and the watcher's finished signal brings
 * the outcome to takeResult(), which fills m_entries and emits loaded(). The two loading functions
 * are static and return their outcome by value, so the pool thread touches no member. A null
 * dictionary pointer stands for both "not yet loaded" and "failed to load", and the query methods
 * test for it.
 */
#include "spellcheckdictionaries.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <hunspell.hxx>

namespace {

const QString GermanLabel = QStringLiteral("DE");
const QString EnglishLabel = QStringLiteral("EN");

// Holds the override for defaultFolder() and hands it out by reference, so setDefaultFolder()
// writes straight into it. An empty string means that no folder was chosen, so setting an empty
// one brings the application's own folder back.
QString& chosenDefaultFolder()
{
    static QString folder;
    return folder;
}

} // namespace

SpellcheckDictionaries::SpellcheckDictionaries(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder)
{
    // Slot 0 is German and slot 1 English; takeResult() fills them by the same numbers, and
    // suggestions() lists them in this order.
    m_entries[0].label = GermanLabel;
    m_entries[1].label = EnglishLabel;
    connect(&m_watcher, &QFutureWatcher<LoadResult>::finished, this, &SpellcheckDictionaries::takeResult);
}

SpellcheckDictionaries* SpellcheckDictionaries::shared()
{
    // The application object owns the instance. When it deletes the instance this pointer turns
    // null by itself, so a later call never returns a dangling object.
    static QPointer<SpellcheckDictionaries> instance;
    if (!instance)
        instance = new SpellcheckDictionaries(defaultFolder(), QCoreApplication::instance());
    return instance;
}

QString SpellcheckDictionaries::defaultFolder()
{
    if (!chosenDefaultFolder().isEmpty())
        return chosenDefaultFolder();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/dictionaries");
}

void SpellcheckDictionaries::setDefaultFolder(const QString& folder)
{
    chosenDefaultFolder() = folder;
}

void SpellcheckDictionaries::load()
{
    if (m_started)
        return;
    // Never reset: an object whose load failed stays incomplete, and a new attempt needs a new
    // object.
    m_started = true;
    // The folder is copied into the task, so the pool thread works on its own string.
    m_watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &SpellcheckDictionaries::loadFiles, m_folder));
}

bool SpellcheckDictionaries::isComplete() const
{
    return m_entries[0].dictionary && m_entries[1].dictionary;
}

bool SpellcheckDictionaries::isWordOk(const QString& word) const
{
    if (!isComplete())
        return true;
    const std::string utf8 = word.toStdString();
    return m_entries[0].dictionary->spell(utf8) || m_entries[1].dictionary->spell(utf8);
}

QJsonArray SpellcheckDictionaries::suggestions(const QString& text, int limit) const
{
    const std::string utf8 = text.toStdString();
    QJsonArray result;
    // Shared by both dictionaries: a word that both suggest is listed once, labelled "DE".
    QSet<QString> taken;
    for (const Entry& entry : m_entries) {
        if (!entry.dictionary)
            continue;
        int allowed = limit;
        for (const std::string& suggestion : entry.dictionary->suggest(utf8)) {
            const QString word = QString::fromStdString(suggestion);
            if (taken.contains(word))
                continue;
            taken.insert(word);
            result.append(QJsonObject{ { QStringLiteral("text"), word }, { QStringLiteral("lang"), entry.label } });
            // Tested after the append, so a limit of 0 still yields one word. With limit 2 the
            // first word lowers allowed to 1 and the second ends the loop.
            if (allowed <= 1)
                break;
            --allowed;
        }
    }
    return result;
}

SpellcheckDictionaries::LoadResult SpellcheckDictionaries::loadFiles(const QString& folder)
{
    LoadResult result;
    result.german = loadLanguage(folder, QStringLiteral("de"), result.missing);
    result.english = loadLanguage(folder, QStringLiteral("en"), result.missing);
    return result;
}

std::shared_ptr<Hunspell> SpellcheckDictionaries::loadLanguage(const QString& folder, const QString& language,
                                                               QStringList& missing)
{
    const QString base = folder + QLatin1Char('/') + language + QStringLiteral("/index.");
    const QString affix = base + QStringLiteral("aff");
    const QString words = base + QStringLiteral("dic");
    bool complete = true;
    // Hunspell itself only prints to stderr and leaves an empty dictionary that knows no word.
    for (const QString& path : { affix, words }) {
        // Both paths are tested even when the first one fails, so each missing file gets its own
        // warning.
        if (!QFileInfo(path).isReadable()) {
            missing.append(path);
            complete = false;
        }
    }
    if (!complete)
        return nullptr;
    // The temporary byte arrays live until the end of this statement, which keeps both char
    // pointers valid while the constructor runs.
    return std::make_shared<Hunspell>(affix.toUtf8().constData(), words.toUtf8().constData());
}

void SpellcheckDictionaries::takeResult()
{
    const LoadResult result = m_watcher.result();
    for (const QString& path : result.missing)
        qWarning("Spell checking: dictionary file %s is missing or unreadable", qUtf8Printable(path));
    m_entries[0].dictionary = result.german;
    m_entries[1].dictionary = result.english;
    // Set before the signal, so that slots of loaded() already see isLoaded() as true and the
    // dictionaries in place.
    m_loaded = true;
    Q_EMIT loaded();
}
