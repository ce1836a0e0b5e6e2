#pragma once

#include <QFutureWatcher>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

// The German and the English Hunspell dictionary, in this order, with their labels "DE" and "EN".
//
// shared() is the process-wide pair every highlighter uses, loaded from defaultFolder() and kept
// until the process ends. Loading parses megabytes of word lists (a tenth of a second or more), so
// load() hands it to a pool thread and returns at once; loaded() follows on the GUI thread. Until
// then, and for as long as either file set failed to load, no word counts as unknown: spell
// checking never stands in the user's way. Suggestions come from whichever dictionaries loaded.
//
// A folder holds "de/index.aff", "de/index.dic", "en/index.aff" and "en/index.dic". A missing or
// unreadable file gives one warning naming its path.
//
// GUI thread only; the dictionaries are touched by the pool thread only before loaded().
class SpellcheckDictionaries : public QObject
{
    Q_OBJECT

public:
    // Words are handed to Hunspell as UTF-8; both Debian dictionaries are UTF-8 ("SET UTF-8").
    explicit SpellcheckDictionaries(const QString& folder, QObject* parent = nullptr);

    // Created on first use with defaultFolder(); lives until the application object ends.
    static SpellcheckDictionaries* shared();
    // The application directory's "dictionaries" folder unless setDefaultFolder() chose another.
    static QString defaultFolder();
    // For programs whose binary lies elsewhere (tests); takes effect only before shared() is first
    // called.
    static void setDefaultFolder(const QString& folder);

    QString folder() const { return m_folder; }

    // Starts loading on the global thread pool; later calls do nothing.
    void load();
    // Both dictionaries loaded: only now may words be marked.
    bool isComplete() const;
    // Loading has ended, with or without both dictionaries.
    bool isLoaded() const { return m_loaded; }

    // True when either dictionary accepts the word unchanged; also true until isComplete().
    bool isWordOk(const QString& word) const;
    // At most limit new suggestions per dictionary (at least one when it has any), German first,
    // each {"text", "lang"}; a suggestion already taken is skipped without being counted.
    QJsonArray suggestions(const QString& text, int limit) const;

Q_SIGNALS:
    void loaded();

private:
    struct Entry
    {
        std::shared_ptr<Hunspell> dictionary;
        QString label;
    };
    struct LoadResult
    {
        std::shared_ptr<Hunspell> german;
        std::shared_ptr<Hunspell> english;
        QStringList missing;
    };

    static LoadResult loadFiles(const QString& folder);
    static std::shared_ptr<Hunspell> loadLanguage(const QString& folder, const QString& language,
                                                  QStringList& missing);
    void takeResult();

    QString m_folder;
    Entry m_entries[2];
    bool m_started = false;
    bool m_loaded = false;
    QFutureWatcher<LoadResult> m_watcher;
};
