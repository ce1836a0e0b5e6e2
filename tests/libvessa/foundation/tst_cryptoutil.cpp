/*
 * Checks the hashing, signature, masking and password-strength functions of CryptoUtil, mostly
 * against fixed known answers. Signatures are verified with an RSA public key: the signature is
 * decrypted and the result must be the bare SHA-512 digest of the data. The key is state kept in
 * the CryptoUtil object, so the key tests follow one object through loading, replacing and
 * releasing, and expect every unusable key to make verification fail. The masking tests cover a
 * reversible XOR with an eight-byte key, which the sealed format carries in front of the data.
 */
#include "foundation/cryptoutil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 1024-bit RSA key; the signatures below are the raw SHA-512 digests of the texts, encrypted
// with the matching private key under PKCS #1 v1.5 type 1 padding.
const char rsaPublicPem[] = "-----BEGIN PUBLIC KEY-----\n"
                            "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCqVUMqCssdSPLMLs3GrPh3byFW\n"
                            "bNadETLCyUE96cHNHxuN+GMzdbJ7sfB0/0zaaIzUcqldbHLlBwGbvVgRhc/sgRBN\n"
                            "II45dVlOQ1TxJ0EWzJXL5IOUBtHptMrHiG16r+7cT5KLYSnyYgd7EnwwXm9HQMsH\n"
                            "95SV7VKCeClJF9GwGwIDAQAB\n"
                            "-----END PUBLIC KEY-----\n";

// A well-formed public key of the wrong kind, used to show that being readable as PEM is not
// enough.
const char ecPublicPem[] = "-----BEGIN PUBLIC KEY-----\n"
                           "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEhSBWrOFhyQz11ajOSBi1eYJsXmy6\n"
                           "FnEzVRDcNT/Dq7aizlxZRUkWqNaFbhz/H5AzNiPL09euzDdRcvsjPq266A==\n"
                           "-----END PUBLIC KEY-----\n";

const char firstText[] = "payload to sign";
const char firstSignature[] =
    "n11XK2V5pdNOHCaimRzJuArgIdE8/QLR1EVVBPf3p9/YtWjrx8wZQB6iTf6hEKEMIgeTrcr9WZig5vhr/Cw+v6B3"
    "quE/9Ap8w0FgnAzNNENE6hgO8J4GKBO8KhpMWgeNtpffuJzX4PQwACzAssf3mSuTN+h9ZBJLVarfFfjthUs=";
// What decrypting firstSignature must give: 64 bytes, written as 128 hex digits.
const char firstDigestHex[] =
    "108699f683bd61a0b538a09a1420128d60001d0d7938b7392a55802f576f6b58"
    "9e6aba0a4c53298258031ebae251c4854bebd52e7cc4f1d248f020881a0a5f25";

// Signature of a different text by the same key. It decrypts properly, which makes it useful both
// as a wrong signature and as a second block.
const char secondSignature[] =
    "aIpeQbpMgQIROUnwy3rrcSZH/t8//fD4DgIoEP3Utvm+fCBYVODPxuYGjJABNm1T3BvdRV3KKRAsc+fccQlsVP4T"
    "ov/GEdwdhr5o+Bolh2KeksF/t5nDfQWtOCZdR+v8/4TzFAx8aqFRMxD0HetTjWV5bCs/JObVpoopd8b5vws=";
const char secondDigestHex[] =
    "6b93294efb07d4ca2bf002155650c090d85f12c3b21dd6f2202e890daa15c9a9"
    "ca1d040afffc1797f6e6f775753d657281d7cf0a058ac0ce88054c5735f651f8";

// The same text signed the conventional way (digest wrapped in a DigestInfo): not accepted.
const char firstDigestInfoSignature[] =
    "Hz19wC1Y/kw79ogo+pEyS+j4w1TDfKqHaMmtB2zoD9ddkecG4RqpoA4lRpvVg7UjqxYe+4wMNAQfA1KQ8zirho9X"
    "AbAjH0abeXLtr4GnJ3WpXdCHgaftHaGT53QSabgYeCWJRJSHR7GAVKsvbHSzZLY2VHAZb0v5qoaJOjedMQY=";

QByteArray fromBase64(const char* text)
{
    return QByteArray::fromBase64(QByteArray(text));
}

// Returns a copy with the lowest bit of one byte inverted. The argument is taken by value, so the
// caller's data stays as it was; index must lie within the data.
QByteArray flipped(QByteArray data, int index)
{
    data[index] = static_cast<char>(data.at(index) ^ 0x01);
    return data;
}

} // namespace

// QtTest calls the private slots in the order of declaration. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class TestCryptoUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void makePassHash_data();
    void makePassHash();
    void bigShuffleHash_data();
    void bigShuffleHash();

    void verifySignature_data();
    void verifySignature();
    void unusableKeysVerifyNothing_data();
    void unusableKeysVerifyNothing();
    void keyCanBeReplacedAndReleased();
    void setKeyFromFile();
    void decryptRSAConcatenatesWholeBlocksOnly();

    void maskKnownAnswer();
    void xorShuffleFormatAndRoundTrip_data();
    void xorShuffleFormatAndRoundTrip();
    void decryptXORShuffleKnownAnswer();
    void decryptXORShuffleLeavesShortInput_data();
    void decryptXORShuffleLeavesShortInput();

    void passwordEntropy();
};

void TestCryptoUtil::makePassHash_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString()
                           << QStringLiteral("fJ/vWwqIBFHhmdVYu8UjY3ffDhN2N6QxpiKff2QApchLCJn2co61rzp3KU6/"
                                             "aqvnwbJgvtH1Xu+QUjlWNgGxng==");
    QTest::newRow("ascii") << QStringLiteral("secret123")
                           << QStringLiteral("c0eCncX4UYUW5+Y8z3YP7Lpt3pPbtUYSFMLAkeRefsF9GvQttquYpn4LbBZ/"
                                             "jNlQZN0nVEkgXwNBm8dJ2eWSCw==");
    // UTF-8, not Latin-1: the euro sign must not collapse to "?".
    QTest::newRow("non-ascii") << QStringLiteral("Pässwörd€")
                               << QStringLiteral("ddE+6NcLnKdxkbzNS2VaiO2eY2nYtlV2YIF4f6N6vHyHTYFXC1YJcyuoNdM38"
                                                 "lYvOazXv3u8sHcAUyt4Bd8yaQ==");
}

void TestCryptoUtil::makePassHash()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);
    const QString hash = CryptoUtil::makePassHash(password);
    QCOMPARE(hash, expected);
    // 88 characters is the base64 length of 64 bytes: 21 full groups of three and one left-over
    // byte make 22 groups of four.
    QCOMPARE(hash.size(), 88);
}

void TestCryptoUtil::bigShuffleHash_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");

    // The second argument is itself the output of makePassHash(), so a change there breaks these
    // two rows as well.
    const QString guid = QStringLiteral("{6f1c2a3e-9b7d-4e21-8c5a-0d3f4b2e1a77}");
    const QString passHash = CryptoUtil::makePassHash(QStringLiteral("secret123"));
    QTest::newRow("guid, pass hash")
        << guid << passHash
        << QStringLiteral("12a739fea9750bc3de1236fa4b3831db60ca521a11c8b7ab785bb4df502184d0"
                          "0ecc8a5cfc3a2fa83a77a869d9178e03673a3c2c92b5a825ee5378d8fa15e5f0");
    // Exchanging the arguments must give another hash: the order is part of the input.
    QTest::newRow("swapped")
        << passHash << guid
        << QStringLiteral("18c93c707f5ca85bb9641399b0ea2e222d0706d7b9efe5bfb4265bac9172accb"
                          "78df9ae52254f6d040d9f2afcce3ab068f4de2e71bfdbb13da9505a9684d6764");

    // Latin-1 letters are kept as single bytes; everything beyond Latin-1 reads as "?".
    const QString sameForAll = QStringLiteral(
        "2b268c693e35cc875428c80f174d01bf41c98d221b752635087c685b10fa7071"
        "821ce1feaf04b94fcb1be5e01da8e3f803be9f62f28c06e04946a4e6fa0cd1be");
    // The reference row with real question marks. The rows after it differ from it only in
    // characters beyond Latin-1, each of which turns into one "?", so they must all collide with
    // it.
    QTest::newRow("question marks") << QStringLiteral("Grüße ? ?") << QStringLiteral("Zeta ?") << sameForAll;
    QTest::newRow("symbols") << QStringLiteral("Grüße ☃ €") << QStringLiteral("Zeta ✓") << sameForAll;
    QTest::newRow("cjk, cyrillic") << QStringLiteral("Grüße 漢 字") << QStringLiteral("Zeta Ж") << sameForAll;
}

void TestCryptoUtil::bigShuffleHash()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    QCOMPARE(CryptoUtil::bigShuffleHash(first, second), expected);
}

void TestCryptoUtil::verifySignature_data()
{
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("valid");

    const QByteArray signature = fromBase64(firstSignature);
    const QByteArray data(firstText);
    QTest::newRow("valid") << signature << data << true;
    // Index 3 turns "payload" into "paymoad", since 'l' (0x6c) becomes 'm' (0x6d).
    QTest::newRow("tampered data") << signature << flipped(data, 3) << false;
    QTest::newRow("tampered signature, first byte") << flipped(signature, 0) << data << false;
    // A 1024-bit signature has 128 bytes, so 127 is the last index.
    QTest::newRow("tampered signature, last byte") << flipped(signature, 127) << data << false;
    // Decryption succeeds here; the row fails because the digest belongs to another text.
    QTest::newRow("signature of other data") << fromBase64(secondSignature) << data << false;
    QTest::newRow("digest info signature") << fromBase64(firstDigestInfoSignature) << data << false;
    QTest::newRow("one byte short") << signature.left(127) << data << false;
    QTest::newRow("one byte long") << signature + '\0' << data << false;
    // Two whole blocks decrypt to two digests in a row. The result must equal the digest in full,
    // so a correct beginning is not enough.
    QTest::newRow("two blocks") << signature + signature << data << false;
    QTest::newRow("empty signature") << QByteArray() << data << false;
}

void TestCryptoUtil::verifySignature()
{
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);

    CryptoUtil crypto;
    crypto.setKey(QByteArray(rsaPublicPem), CryptoUtil::RsaPublicKey);
    QCOMPARE(crypto.verifySignature(signature, data), valid);
}

void TestCryptoUtil::unusableKeysVerifyNothing_data()
{
    QTest::addColumn<QByteArray>("pem");
    QTest::addColumn<int>("keyType");

    // The last column is the key type: 0 in the rows where the key itself is at fault, 1 where a
    // good key is given under another type.
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("garbage") << QByteArray("not a key at all") << 0;
    // 100 characters end inside the encoded body, so the closing line is missing.
    QTest::newRow("truncated pem") << QByteArray(rsaPublicPem).left(100) << 0;
    // The changed character is still valid base64, so the text decodes but its content no longer
    // describes a key.
    QTest::newRow("corrupted base64")
        << QByteArray(rsaPublicPem).replace("MIGfMA0G", "MIGfMA0X") << 0;
    QTest::newRow("ec key") << QByteArray(ecPublicPem) << 0;
    QTest::newRow("other key type") << QByteArray(rsaPublicPem) << 1;
}

void TestCryptoUtil::unusableKeysVerifyNothing()
{
    QFETCH(QByteArray, pem);
    QFETCH(int, keyType);

    CryptoUtil crypto;
    crypto.setKey(pem, static_cast<CryptoUtil::KeyType>(keyType));
    // An unusable key must not crash the call; decryption gives an empty array, and the
    // verification below gives false.
    QCOMPARE(crypto.decryptRSA(fromBase64(firstSignature)), QByteArray());
    QCOMPARE(crypto.verifySignature(fromBase64(firstSignature), QByteArray(firstText)), false);
}

void TestCryptoUtil::keyCanBeReplacedAndReleased()
{
    const QByteArray signature = fromBase64(firstSignature);
    const QByteArray data(firstText);
    CryptoUtil crypto;
    // Without a key the answer is false and not an error.
    QCOMPARE(crypto.verifySignature(signature, data), false); // no key yet

    crypto.setKey(QByteArray(rsaPublicPem), CryptoUtil::RsaPublicKey);
    QCOMPARE(crypto.verifySignature(signature, data), true);

    // A new key replaces the old one even when the new one is unusable.
    crypto.setKey(QByteArray("garbage"), CryptoUtil::RsaPublicKey);
    QCOMPARE(crypto.verifySignature(signature, data), false);

    // The same PEM text that worked above is refused under another key type.
    crypto.setKey(QByteArray(rsaPublicPem), static_cast<CryptoUtil::KeyType>(1));
    QCOMPARE(crypto.verifySignature(signature, data), false);

    crypto.setKey(QByteArray(rsaPublicPem), CryptoUtil::RsaPublicKey);
    QCOMPARE(crypto.verifySignature(signature, data), true);
    // Releasing drops the key, so a signature that verified just before is rejected.
    crypto.release();
    QCOMPARE(crypto.verifySignature(signature, data), false);
    crypto.release(); // twice is harmless
}

void TestCryptoUtil::setKeyFromFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString keyFile = dir.filePath(QStringLiteral("public.pem"));
    const QString junkFile = dir.filePath(QStringLiteral("junk.pem"));
    {
        // The files live in this inner scope so that they are closed, and their contents written
        // out, before setKey() reads them.
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(rsaPublicPem);
        QFile junk(junkFile);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("no key in here\n");
    }
    const QByteArray signature = fromBase64(firstSignature);
    const QByteArray data(firstText);

    CryptoUtil crypto;
    // Starts with another key type on purpose: the verification below can succeed only if loading
    // from a file sets the type again.
    crypto.setKey(QByteArray(rsaPublicPem), static_cast<CryptoUtil::KeyType>(1));
    QCOMPARE(crypto.setKey(keyFile), true); // also resets the key type to RSA
    QCOMPARE(crypto.verifySignature(signature, data), true);

    // A missing file drops the key that was loaded before.
    QCOMPARE(crypto.setKey(dir.filePath(QStringLiteral("missing.pem"))), false);
    QCOMPARE(crypto.verifySignature(signature, data), false);

    // Loads the good key again, so that the rejection after the junk file is caused by that file
    // and not by the missing one.
    QCOMPARE(crypto.setKey(keyFile), true);
    QCOMPARE(crypto.setKey(junkFile), true); // readable, but holds no key
    QCOMPARE(crypto.verifySignature(signature, data), false);
}

void TestCryptoUtil::decryptRSAConcatenatesWholeBlocksOnly()
{
    const QByteArray first = fromBase64(firstSignature);
    const QByteArray second = fromBase64(secondSignature);
    CryptoUtil crypto;
    crypto.setKey(QByteArray(rsaPublicPem), CryptoUtil::RsaPublicKey);

    QCOMPARE(crypto.decryptRSA(first).toHex(), QByteArray(firstDigestHex));
    // Each 128-byte block gives 64 bytes, and the results are joined in the order of the blocks;
    // the swapped call below confirms the order.
    QCOMPARE(crypto.decryptRSA(first + second).toHex(),
             QByteArray(firstDigestHex) + QByteArray(secondDigestHex));
    QCOMPARE(crypto.decryptRSA(second + first).toHex(),
             QByteArray(secondDigestHex) + QByteArray(firstDigestHex));

    // Any partial or failing block voids the whole result.
    QCOMPARE(crypto.decryptRSA(first + second.left(64)), QByteArray());
    // The length is right here, but the second block fails to decrypt, and the digest of the first
    // one is discarded with it.
    QCOMPARE(crypto.decryptRSA(first + flipped(second, 10)), QByteArray());
    QCOMPARE(crypto.decryptRSA(QByteArray()), QByteArray());
}

void TestCryptoUtil::maskKnownAnswer()
{
    QByteArray data("Veltrane settings");
    const quint64 key = Q_UINT64_C(0xf1e2d3c4b5a69788);
    // Works in place. The key is applied from its highest byte down: 'V' (0x56) ^ 0xf1 = 0xa7 is
    // the first byte, and the ninth, a blank (0x20), meets 0xf1 again and gives 0xd1.
    CryptoUtil::mask(data, key);
    QCOMPARE(data.toHex(), QByteArray("a787bfb0c7c7f9edd191b6b0c1cff9ef82"));
    // XOR with the same key undoes itself, so the second call restores the text.
    CryptoUtil::mask(data, key);
    QCOMPARE(data, QByteArray("Veltrane settings"));

    QByteArray empty;
    CryptoUtil::mask(empty, key);
    QCOMPARE(empty, QByteArray());
}

void TestCryptoUtil::xorShuffleFormatAndRoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // Eight and nine bytes lie on either side of the key length; in the ninth the key starts over.
    QTest::newRow("eight bytes") << QByteArray("12345678");
    QTest::newRow("nine bytes") << QByteArray("123456789");
    // Zero bytes and bytes above 0x7f show that the data is handled by length and not as text.
    QTest::newRow("binary") << QByteArray::fromHex("00ff80017f00fefd0000ff10203040");
}

void TestCryptoUtil::xorShuffleFormatAndRoundTrip()
{
    QFETCH(QByteArray, data);

    // The key is not an argument and is read from the result, so the check works for whatever key
    // was used.
    const QByteArray sealed = CryptoUtil::encryptXORShuffle(data);
    QCOMPARE(sealed.size(), data.size() + 8);
    const QByteArray key = sealed.left(8);
    QVERIFY(key != QByteArray(8, '\0'));
    // Recomputes the format by hand: after the eight key bytes, byte i is data[i] ^ key[i % 8].
    for (int i = 0; i < data.size(); ++i)
        QCOMPARE(sealed.at(8 + i), static_cast<char>(data.at(i) ^ key.at(i % 8)));

    // Empty data seals to the bare key, which decryption returns unchanged because it needs more
    // than eight bytes. An empty array therefore does not survive the round trip.
    if (data.isEmpty())
        QCOMPARE(CryptoUtil::decryptXORShuffle(sealed), sealed); // only the key: left as it is
    else
        QCOMPARE(CryptoUtil::decryptXORShuffle(sealed), data);
}

void TestCryptoUtil::decryptXORShuffleKnownAnswer()
{
    // The same key and bytes as in maskKnownAnswer(), with the key stored highest byte first, so
    // the two functions must agree on the byte order.
    const QByteArray sealed = QByteArray::fromHex("f1e2d3c4b5a69788"
                                                  "a787bfb0c7c7f9edd191b6b0c1cff9ef82");
    QCOMPARE(CryptoUtil::decryptXORShuffle(sealed), QByteArray("Veltrane settings"));
}

void TestCryptoUtil::decryptXORShuffleLeavesShortInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("a");
    // Exactly the length of a key with no data after it, the longest input that is handed back as
    // it came.
    QTest::newRow("eight bytes") << QByteArray::fromHex("f1e2d3c4b5a69788");
}

void TestCryptoUtil::decryptXORShuffleLeavesShortInput()
{
    QFETCH(QByteArray, data);
    QCOMPARE(CryptoUtil::decryptXORShuffle(data), data);
}

void TestCryptoUtil::passwordEntropy()
{
    QCOMPARE(CryptoUtil::passwordEntropy(QString()), 0.0);
    // Compares two results instead of fixing a number, so the scale of the measure may change as
    // long as the more varied password scores higher.
    QVERIFY(CryptoUtil::passwordEntropy(QStringLiteral("password"))
            < CryptoUtil::passwordEntropy(QStringLiteral("Vq7#pL2!xZ9$")));
    // Measured on the Latin-1 form: a character beyond Latin-1 counts exactly like "?".
    QCOMPARE(CryptoUtil::passwordEntropy(QStringLiteral("Pässwörd€")),
             CryptoUtil::passwordEntropy(QStringLiteral("Pässwörd?")));
}

QTEST_GUILESS_MAIN(TestCryptoUtil)
#include "tst_cryptoutil.moc"
