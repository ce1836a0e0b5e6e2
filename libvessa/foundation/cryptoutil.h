#pragma once

#include "vessa_export.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct evp_pkey_st;

// Password hashes, RSA signature check, XOR masking and password strength.
//
// The two hashes are part of the stored data and of the wire protocol: a client sends
// makePassHash(password); the server stores and compares
// bigShuffleHash(user guid, makePassHash(password)). Both must stay bit-exact.
//
// An instance holds one RSA public key for signature checks and owns it (freed by release(),
// by the next setKey() and by the destructor); it is not copyable and not locked, so one
// instance must not be used from two threads at once. The static functions keep no shared
// state and may run on any thread.
class VESSA_EXPORT CryptoUtil
{
public:
    // Stored as int by callers; only RsaPublicKey is loaded and used, every other value
    // leaves the instance without a key.
    enum KeyType : int {
        RsaPublicKey = 0,
    };

    CryptoUtil() = default;
    ~CryptoUtil();

    void release();

    // Stores type and drops the old key. For RsaPublicKey reads a SubjectPublicKeyInfo PEM
    // ("BEGIN PUBLIC KEY") from the bytes up to the first zero byte; a text without an RSA
    // public key (including keys of other algorithms) leaves the key null.
    void setKey(const QByteArray& pem, KeyType type);
    // False only when the file cannot be opened (the old key is dropped then too). Otherwise
    // the type becomes RsaPublicKey and the file's PEM is read as above; true even when it
    // held no usable key.
    bool setKey(const QString& fileName);

    // Public-key recovery of data cut into blocks of the key's modulus size, each one carrying
    // PKCS #1 v1.5 type 1 padding; the recovered bytes of all blocks are concatenated.
    // Empty when no RSA key is loaded, when data is empty or not a whole number of blocks,
    // or when any block fails.
    QByteArray decryptRSA(const QByteArray& data) const;
    // True exactly when signature recovers to the raw 64-byte SHA-512 digest of data (the
    // signer encrypts the bare digest, without a DigestInfo wrapper).
    bool verifySignature(const QByteArray& signature, const QByteArray& data) const;

    // Base64 of SHA-512 applied 128 times to the UTF-8 form: always 88 characters.
    static QString makePassHash(const QString& password);
    // 128 lower-case hex characters; order matters. Both texts are taken in Latin-1 form,
    // so characters outside Latin-1 all count as "?".
    static QString bigShuffleHash(const QString& first, const QString& second);

    // XOR masking keeps stored values from being readable at a glance. It is obfuscation,
    // not encryption: anyone holding the data (or, for encryptXORShuffle, the data alone)
    // can undo it.

    // Random, never 0.
    static quint64 nextMaskingKey();
    // Byte i is XORed with byte (i mod 8) of key in big-endian order; applying it twice with
    // the same key restores data.
    static void mask(QByteArray& data, quint64 key);
    // Eight random key bytes (not all zero) followed by data masked with them: 8 bytes longer
    // than data.
    static QByteArray encryptXORShuffle(const QByteArray& data);
    // Inverse of encryptXORShuffle; input of 8 bytes or fewer comes back unchanged.
    static QByteArray decryptXORShuffle(const QByteArray& data);

    // zxcvbn estimate in bits of the Latin-1 form (characters outside Latin-1 count as "?";
    // the text ends at the first NUL character).
    static double passwordEntropy(const QString& password);

private:
    Q_DISABLE_COPY(CryptoUtil)

    KeyType m_keyType = RsaPublicKey;
    evp_pkey_st* m_key = nullptr;
};
