/*
 * Checks RSA signatures through OpenSSL, derives the password hashes, masks byte arrays with XOR
 * and rates passwords with zxcvbn. setKey() must have loaded a key before decryptRSA() gives
 * anything but an empty array, and verifySignature() is that recovery followed by a comparison
 * with a digest calculated here. The hashes and the masking do not touch the key.
 * encryptXORShuffle() and decryptXORShuffle() both rest on mask() and differ in whether they put
 * the key bytes in front or take them off.
 */
#include "cryptoutil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator64>
#include <QtEndian>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <zxcvbn.h>

#include <memory>

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// The rounds, the half size and the repetitions all enter into the hash results, so hashes made
// with other values would no longer match stored ones.
constexpr int passHashRounds = 128;
constexpr int shuffleHalf = 256;
constexpr int shuffleRepetitions = 50;
// Must equal sizeof(quint64), because qToBigEndian() writes that many bytes into buffers of this
// size.
constexpr int maskingKeySize = 8;

// Only plain RSA keys can recover PKCS #1 v1.5 blocks; anything else is dropped at load time.
EVP_PKEY* readRsaPublicKey(const QByteArray& pem)
{
    // -1: the buffer ends at the first zero byte; QByteArray always provides one.
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), -1));
    if (!bio)
        return nullptr;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    if (key && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        // The key read from the PEM belongs to this function until it is returned, so a rejected
        // one has to be freed here.
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

QByteArray sha3Hex(const QString& text)
{
    // RealSha3_512 rather than Sha3_512: the latter turns into Keccak under Qt's compat switch.
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::RealSha3_512).toHex();
}

bool isOdd(char c)
{
    // Goes by the character code, not the hex digit's value: 'a' (0x61) is odd although it stands
    // for ten, and 'b' (0x62) is even.
    return (static_cast<unsigned char>(c) & 1) != 0;
}

} // namespace

CryptoUtil::~CryptoUtil()
{
    release();
}

void CryptoUtil::release()
{
    // EVP_PKEY_free() accepts null, and clearing the pointer afterwards makes a second release()
    // harmless.
    EVP_PKEY_free(m_key);
    m_key = nullptr;
}

void CryptoUtil::setKey(const QByteArray& pem, KeyType type)
{
    m_keyType = type;
    release();
    if (type == RsaPublicKey)
        m_key = readRsaPublicKey(pem);
}

bool CryptoUtil::setKey(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        release();
        return false;
    }
    setKey(file.readAll(), RsaPublicKey);
    return true;
}

QByteArray CryptoUtil::decryptRSA(const QByteArray& data) const
{
    if (m_keyType != RsaPublicKey || !m_key)
        return {};
    const int blockSize = EVP_PKEY_get_size(m_key);
    // A 2048-bit key has blocks of 256 bytes, so 512 bytes of data take two rounds of the loop
    // below and 300 bytes are refused.
    if (blockSize <= 0 || data.isEmpty() || data.size() % blockSize != 0)
        return {};

    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new(m_key, nullptr));
    // No signature digest is set, so recovery yields the bare padded payload.
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return {};

    QByteArray result;
    QByteArray block(blockSize, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    for (int offset = 0; offset < data.size(); offset += blockSize) {
        // Goes in as the capacity of block and comes back as the number of recovered bytes, so it
        // must be set afresh for each block.
        size_t length = static_cast<size_t>(blockSize);
        if (EVP_PKEY_verify_recover(ctx.get(), reinterpret_cast<unsigned char*>(block.data()),
                                    &length, in + offset, static_cast<size_t>(blockSize))
            <= 0)
            return {};
        result.append(block.constData(), static_cast<int>(length));
    }
    return result;
}

bool CryptoUtil::verifySignature(const QByteArray& signature, const QByteArray& data) const
{
    // A failed recovery yields an empty array, which cannot equal a 64-byte digest, so errors come
    // out as false without a test of their own.
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha512);
    return decryptRSA(signature) == digest;
}

QString CryptoUtil::makePassHash(const QString& password)
{
    QByteArray digest = password.toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha512);
    for (int round = 0; round < passHashRounds; ++round) {
        // The hash object is shared by the rounds; without the reset each digest would also cover
        // the input of the earlier rounds. What goes into the next round is the raw 64 bytes, not
        // their text form.
        hash.reset();
        hash.addData(digest);
        digest = hash.result();
    }
    return QString::fromLatin1(digest.toBase64());
}

QString CryptoUtil::bigShuffleHash(const QString& first, const QString& second)
{
    const QByteArray x = sha3Hex(first);
    const QByteArray y = sha3Hex(second);
    const int half = x.size(); // 128 hex characters

    // One repetition: A in the first 256 bytes, B in the next 256.
    QByteArray round(2 * shuffleHalf, Qt::Uninitialized);
    char* a = round.data();
    char* b = a + shuffleHalf;
    for (int i = 0; i < half; ++i) {
        const int n = half - 1 - i;
        // The parity of one text's character decides the placing of the other's, with opposite
        // sense for x and y. For i = 0, n is 127: an odd y[0] puts x[127] into a[0] and x[0] into
        // b[0], while an odd x[0] leaves y[0] in a[1]. The 128 steps write all 256 bytes of each
        // half, which the uninitialised buffer relies on.
        const bool swapX = isOdd(y[i]);
        a[2 * i] = swapX ? x[n] : x[i];
        b[2 * i] = swapX ? x[i] : x[n];
        const bool keepY = isOdd(x[i]);
        a[2 * i + 1] = keepY ? y[i] : y[n];
        b[2 * i + 1] = keepY ? y[n] : y[i];
    }

    // Hashing the repetitions one by one gives the digest of their concatenation.
    QCryptographicHash hash(QCryptographicHash::RealSha3_512);
    for (int k = 0; k < shuffleRepetitions; ++k)
        hash.addData(round);
    return QString::fromLatin1(hash.result().toHex());
}

quint64 CryptoUtil::nextMaskingKey()
{
    quint64 key = 0;
    // A zero key would leave masked data unchanged, so it is drawn again.
    while (key == 0)
        key = QRandomGenerator64::global()->generate64();
    return key;
}

void CryptoUtil::mask(QByteArray& data, quint64 key)
{
    if (data.isEmpty())
        return;
    char keyBytes[maskingKeySize];
    qToBigEndian(key, keyBytes);
    // data() detaches from arrays sharing the buffer, which is why encryptXORShuffle() can mask
    // its copy without changing the caller's data.
    char* bytes = data.data();
    for (int i = 0; i < data.size(); ++i)
        bytes[i] ^= keyBytes[i % maskingKeySize];
}

QByteArray CryptoUtil::encryptXORShuffle(const QByteArray& data)
{
    const quint64 key = nextMaskingKey();
    char keyBytes[maskingKeySize];
    qToBigEndian(key, keyBytes);
    QByteArray payload = data;
    mask(payload, key);
    return QByteArray(keyBytes, maskingKeySize) + payload;
}

QByteArray CryptoUtil::decryptXORShuffle(const QByteArray& data)
{
    if (data.size() <= maskingKeySize)
        return data;
    const quint64 key = qFromBigEndian<quint64>(data.constData());
    QByteArray payload = data.mid(maskingKeySize);
    mask(payload, key);
    return payload;
}

double CryptoUtil::passwordEntropy(const QString& password)
{
    const QByteArray latin1 = password.toLatin1();
    // The null arguments stand for no extra dictionary and no match details, so there is nothing
    // to free afterwards.
    return ZxcvbnMatch(latin1.constData(), nullptr, nullptr);
}
