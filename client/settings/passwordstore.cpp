/*
 * Answers lookups of password hashes from a map in memory and mirrors changes to the secret store
 * through asynchronous qtkeychain jobs. Setting a hash updates the map first and then starts a
 * write or removal, so callers see the new value without waiting. A fetch fills the map only when
 * its job reports back, unless the key was set during the run, and announces the key then.
 */
#include "passwordstore.h"

#include <QDebug>
#include <qt5keychain/keychain.h>

PasswordStore::PasswordStore(const QString& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
}

QString PasswordStore::hash(const QString& key) const
{
    return m_hashes.value(key);
}

void PasswordStore::setHash(const QString& key, const QString& hash)
{
    // Recorded before the early return below, so that setting the hash already known still bars a
    // later read from touching the key.
    m_setThisRun.insert(key);
    if (!hash.isEmpty() && m_hashes.value(key) == hash)
        return;
    if (hash.isEmpty()) {
        m_hashes.remove(key);
        // Started even when the map held nothing for the key, since an entry from an earlier run
        // may still lie in the secret store.
        startRemoval(key);
        return;
    }
    m_hashes.insert(key, hash);
    startWrite(key, hash);
}

void PasswordStore::fetch(const QString& key)
{
    if (key.isEmpty() || m_hashes.contains(key) || m_setThisRun.contains(key) || m_reading.contains(key))
        return;
    m_reading.insert(key);
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, key](QKeychain::Job* finished) {
        // Cleared whatever the outcome, so that a later fetch can try again after a failed or
        // empty read.
        m_reading.remove(key);
        const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        const QString stored = read->textData();
        // No entry is the usual answer for an account that never stored one.
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
            qDebug() << "FAIL PasswordStore::fetch(const QString&) error =" << finished->errorString();
        else if (!stored.isEmpty() && !m_setThisRun.contains(key)) {
            m_hashes.insert(key, stored);
            Q_EMIT hashKnown(key);
        }
        onJobDone();
    });
    // Counted before the start, so that the count cannot drop below zero however soon the job
    // ends.
    ++m_pendingJobs;
    job->start();
}

void PasswordStore::startWrite(const QString& key, const QString& hash)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(hash);
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError)
            qDebug() << "FAIL PasswordStore::setHash(const QString&, const QString&) kept for this run only:"
                     << finished->errorString();
        onJobDone();
    });
    ++m_pendingJobs;
    job->start();
}

void PasswordStore::startRemoval(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
            qDebug() << "FAIL PasswordStore::setHash(const QString&, const QString&) removal:"
                     << finished->errorString();
        onJobDone();
    });
    ++m_pendingJobs;
    job->start();
}

void PasswordStore::onJobDone()
{
    --m_pendingJobs;
    Q_EMIT jobFinished();
}
