#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// The password hashes of the stored accounts: held in memory for the run and kept in the
// desktop's secret store (the Secret Service, through qtkeychain) between runs, one entry per
// key under the service name given at construction. The hash is what the protocol sends as the
// password, so it is never written to a file: without a reachable secret store (no session bus)
// a hash lasts for the run only, and the keychain's plain-text fallback stays off.
//
// Reads and writes of the secret store are asynchronous; the store runs its jobs one after the
// other in the order they were started, so a later write or removal of a key wins over an
// earlier one. A job belongs to no object and ends on its own: one still running when this
// object goes is completed (a hash set just before the end is still written) without reporting
// back. Nothing here logs a hash.
//
// Main thread only.
class PasswordStore : public QObject
{
    Q_OBJECT

public:
    explicit PasswordStore(const QString& service, QObject* parent = nullptr);

    // The hash known for key this run; empty when none is.
    QString hash(const QString& key) const;
    // Keeps hash for key in memory at once and writes it to the secret store; an empty hash
    // forgets the key and removes its entry. A read of key still under way no longer counts.
    void setHash(const QString& key, const QString& hash);
    // Asks the secret store for key; when it answers with a hash and nothing was set for key
    // in the meantime, hashKnown(key) is emitted. A key known already is not read again.
    void fetch(const QString& key);

    // Jobs started and not finished yet (tests wait for 0).
    int pendingJobs() const { return m_pendingJobs; }

Q_SIGNALS:
    void hashKnown(const QString& key);
    // A secret-store job ended; pendingJobs() has been updated.
    void jobFinished();

private:
    void startWrite(const QString& key, const QString& hash);
    void startRemoval(const QString& key);
    void onJobDone();

    QString m_service;
    QHash<QString, QString> m_hashes;
    // Keys set during the run: a read answering later must not bring back an older hash.
    QSet<QString> m_setThisRun;
    QSet<QString> m_reading;
    int m_pendingJobs = 0;
};
