// Pictures handed to QML by value, and the item that scales them on a pool thread: copies share
// one picture, a picture arriving while a scaling runs waits in one pending slot, and what the
// item gives back is the item-sized picture. In a window the scene graph paints on its render
// thread (the test runs with the threaded loop), and every job is still started on the GUI
// thread and runs on neither.

#include "framework/imagepainter.h"
#include "framework/imageptr.h"

#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// Which thread started each scaling job and which one ran it, in order of running.
struct Job
{
    QThread* starter;
    QThread* worker;
};
QMutex jobsMutex;
QList<Job> jobs;

void recordJob(QThread* starter, QThread* worker)
{
    QMutexLocker locker(&jobsMutex);
    jobs.append(Job{ starter, worker });
}

QList<Job> recordedJobs()
{
    QMutexLocker locker(&jobsMutex);
    return jobs;
}

ImagePtr picture(QSize size, QColor colour)
{
    auto image = QSharedPointer<QImage>::create(size, QImage::Format_ARGB32);
    image->fill(colour);
    return ImagePtr(image);
}

QImage decoded(const QString& base64)
{
    return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG");
}

} // namespace

class TestImagePainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pointerSharesOnePicture();
    void contentAlwaysSignals();
    void scalesToTheItemOffTheGuiThread();
    void pictureWithoutPointerIsIgnored();
    void picturesDuringAScalingCollapseIntoTheLast();
    void zeroSizeGivesNothingUntilARealSize();
    void roundTakesEffectAtTheNextScaling();
    void asBase64IsAPngOfTheItemsSize_data();
    void asBase64IsAPngOfTheItemsSize();
    void scalingRunsOffTheGuiAndRenderThreads();
};

void TestImagePainter::init()
{
    QMutexLocker locker(&jobsMutex);
    jobs.clear();
    ImagePainter::setScalingObserver(&recordJob);
}

void TestImagePainter::cleanup()
{
    ImagePainter::setScalingObserver(nullptr);
}

void TestImagePainter::pointerSharesOnePicture()
{
    const ImagePtr empty;
    QVERIFY(empty.isNull());
    QCOMPARE(empty.imageWidth(), 0.0);
    QCOMPARE(empty.imageHeight(), 0.0);

    QObject owner;
    ImagePtr original(&owner);
    original.setContent(picture({40, 30}, Qt::red));
    const ImagePtr copy = original;
    QCOMPARE(copy.parent(), nullptr);
    QCOMPARE(copy.sharedPtr(), original.sharedPtr());
    QCOMPARE(copy.imageWidth(), 40.0);
    QCOMPARE(copy.imageHeight(), 30.0);

    // New content moved into the shared picture reaches every copy.
    *original.sharedPtr() = QImage(8, 6, QImage::Format_ARGB32);
    QCOMPARE(copy.imageWidth(), 8.0);

    // A pointer to an empty picture is a slot, not "no picture".
    const ImagePtr slot(QSharedPointer<QImage>::create());
    QVERIFY(!slot.isNull());
    QCOMPARE(slot.imageWidth(), 0.0);
    QCOMPARE(QVariant::fromValue(copy).value<ImagePtr>().sharedPtr(), original.sharedPtr());
}

void TestImagePainter::contentAlwaysSignals()
{
    ImagePtr holder;
    QSignalSpy changed(&holder, &ImagePtr::contentChanged);
    const ImagePtr value = picture({4, 4}, Qt::blue);
    holder.setContent(value);
    holder.setContent(value);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(holder.content().sharedPtr(), value.sharedPtr());
}

void TestImagePainter::scalesToTheItemOffTheGuiThread()
{
    ImagePainter painter;
    painter.setSize({100, 100});
    QSignalSpy ready(&painter, &ImagePainter::imageChanged);
    const ImagePtr source = picture({400, 200}, Qt::green);
    painter.setImage(source);
    QCOMPARE(painter.implicitWidth(), 400.0);
    QCOMPARE(painter.implicitHeight(), 200.0);
    QCOMPARE(painter.image().sharedPtr(), source.sharedPtr());

    // Nothing is ready while the job runs.
    QCOMPARE(painter.asBase64(), QString());
    QVERIFY(ready.wait());
    QCOMPARE(ready.count(), 1);
    const QImage scaled = decoded(painter.asBase64());
    QCOMPARE(scaled.size(), QSize(100, 50));
    QCOMPARE(scaled.pixelColor(50, 25), QColor(Qt::green));

    // One matching side is enough: a taller item keeps the picture.
    painter.setSize({100, 300});
    QVERIFY(!painter.asBase64().isEmpty());
    QVERIFY(!ready.wait(200));
    // Neither side matching scales again.
    painter.setSize({60, 300});
    QCOMPARE(painter.asBase64(), QString());
    QVERIFY(ready.wait());
    QCOMPARE(decoded(painter.asBase64()).size(), QSize(60, 30));
}

void TestImagePainter::pictureWithoutPointerIsIgnored()
{
    ImagePainter painter;
    painter.setSize({20, 20});
    QSignalSpy ready(&painter, &ImagePainter::imageChanged);
    const ImagePtr shown = picture({20, 20}, Qt::red);
    painter.setImage(shown);
    QVERIFY(ready.wait());
    painter.setImage(ImagePtr());
    QCOMPARE(painter.image().sharedPtr(), shown.sharedPtr());
    QCOMPARE(decoded(painter.asBase64()).pixelColor(10, 10), QColor(Qt::red));
}

void TestImagePainter::picturesDuringAScalingCollapseIntoTheLast()
{
    ImagePainter painter;
    painter.setSize({32, 32});
    QSignalSpy ready(&painter, &ImagePainter::imageChanged);
    painter.setImage(picture({64, 64}, Qt::red));
    // The job's end is delivered to this thread, so these three all arrive while it runs.
    painter.setImage(picture({64, 64}, Qt::green));
    painter.setImage(picture({64, 64}, Qt::blue));
    const ImagePtr last = picture({64, 64}, Qt::yellow);
    painter.setImage(last);
    QVERIFY(ready.wait());
    QVERIFY(!ready.wait(300));
    QCOMPARE(ready.count(), 1);
    // The first job and exactly one further one, for the last picture.
    QCOMPARE(recordedJobs().size(), 2);
    QCOMPARE(painter.image().sharedPtr(), last.sharedPtr());
    QCOMPARE(decoded(painter.asBase64()).pixelColor(16, 16), QColor(Qt::yellow));
}

void TestImagePainter::zeroSizeGivesNothingUntilARealSize()
{
    ImagePainter painter;
    QSignalSpy ready(&painter, &ImagePainter::imageChanged);
    painter.setImage(picture({10, 10}, Qt::red));
    QVERIFY(ready.wait());
    QCOMPARE(painter.asBase64(), QString());
    QVERIFY(ready.wait());
    painter.setSize({5, 5});
    QCOMPARE(painter.asBase64(), QString());
    QVERIFY(ready.wait());
    QCOMPARE(decoded(painter.asBase64()).size(), QSize(5, 5));
}

void TestImagePainter::roundTakesEffectAtTheNextScaling()
{
    ImagePainter painter;
    painter.setSize({40, 20});
    QSignalSpy ready(&painter, &ImagePainter::imageChanged);
    QSignalSpy roundChanged(&painter, &ImagePainter::roundChanged);
    painter.setImage(picture({10, 30}, Qt::red));
    QVERIFY(ready.wait());
    painter.setRound(true);
    painter.setRound(true);
    QCOMPARE(roundChanged.count(), 1);
    QCOMPARE(decoded(painter.asBase64()).pixelColor(0, 0).alpha(), 255);

    painter.setSize({40, 40});
    painter.setSize({80, 40});
    QCOMPARE(painter.asBase64(), QString());
    QVERIFY(ready.wait());
    // Stretched to the item's proportions, then clipped: corners clear, centre filled.
    const QImage round = decoded(painter.asBase64());
    QCOMPARE(round.size(), QSize(80, 40));
    QCOMPARE(round.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(round.pixelColor(40, 20), QColor(Qt::red));
    QCOMPARE(round.pixelColor(2, 20).alpha(), 255);
}

void TestImagePainter::asBase64IsAPngOfTheItemsSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("item");
    QTest::addColumn<bool>("round");

    QTest::newRow("plain, same proportions") << QSize(400, 300) << QSize(80, 60) << false;
    QTest::newRow("plain, enlarged") << QSize(30, 20) << QSize(90, 60) << false;
    QTest::newRow("round portrait") << QSize(300, 300) << QSize(64, 64) << true;
    QTest::newRow("round, stretched to the item") << QSize(10, 30) << QSize(80, 40) << true;
}

void TestImagePainter::asBase64IsAPngOfTheItemsSize()
{
    QFETCH(QSize, source);
    QFETCH(QSize, item);
    QFETCH(bool, round);
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        QSKIP("ImageMagick's identify reads the encoded picture");

    ImagePainter painter;
    painter.setSize(item);
    painter.setRound(round);
    QSignalSpy ready(&painter, &ImagePainter::imageChanged);
    painter.setImage(picture(source, Qt::blue));
    QVERIFY(ready.wait());

    QTemporaryDir work;
    QFile file(work.filePath(QStringLiteral("scaled")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromBase64(painter.asBase64().toLatin1()));
    file.close();
    QProcess identify;
    identify.start(QStringLiteral("identify"), { QStringLiteral("-format"), QStringLiteral("%m %wx%h"), file.fileName() });
    QVERIFY(identify.waitForFinished());
    QCOMPARE(QString::fromLatin1(identify.readAllStandardOutput()),
             QStringLiteral("PNG %1x%2").arg(item.width()).arg(item.height()));

    // A round picture leaves its corners clear and fills its centre.
    const QImage scaled = decoded(painter.asBase64());
    const int cornerAlpha = round ? 0 : 255;
    for (const QPoint corner : { QPoint(0, 0), QPoint(item.width() - 1, 0), QPoint(0, item.height() - 1),
                                 QPoint(item.width() - 1, item.height() - 1) })
        QCOMPARE(scaled.pixelColor(corner).alpha(), cornerAlpha);
    QCOMPARE(scaled.pixelColor(item.width() / 2, item.height() / 2), QColor(Qt::blue));
}

void TestImagePainter::scalingRunsOffTheGuiAndRenderThreads()
{
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(120, 90);
    ImagePainter painter(window.contentItem());
    painter.setSize({ 40, 30 });
    // Written on the render thread while the GUI thread waits for it.
    std::atomic<QThread*> renderThread{ nullptr };
    connect(&painter, &ImagePainter::drawn, &painter, [&renderThread] { renderThread = QThread::currentThread(); },
            Qt::DirectConnection);
    painter.setImage(picture({ 400, 300 }, Qt::green));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(renderThread.load());
    QVERIFY2(renderThread.load() != qApp->thread(), "the scene graph should paint on a render thread");

    // A new size reaches the painter in paint(), on the render thread: it asks for the scaling
    // and draws the bigger picture once the job is done.
    painter.setSize({ 120, 90 });
    QTRY_COMPARE(QColor(window.grabWindow().pixel(110, 80)), QColor(Qt::green));

    const QList<Job> run = recordedJobs();
    QCOMPARE(run.size(), 2);
    for (const Job& job : run) {
        QCOMPARE(job.starter, qApp->thread());
        QVERIFY(job.worker != qApp->thread());
        QVERIFY(job.worker != renderThread.load());
    }
}

QTEST_MAIN(TestImagePainter)
#include "tst_imagepainter.moc"
