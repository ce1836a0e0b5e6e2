#include "benchmain.h"

#include "framework/imagepainter.h"
#include "framework/imageptr.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

// A 4000 × 3000 photo (as a camera's portrait upload arrives) shown by the image painter at 64,
// 256 and 1024 px wide, plain and round: the time from setImage(ImagePtr) until imageChanged,
// that is the job on the pool, its hand-over to the GUI thread and the signal. Beside it
// QImage::scaled alone (keeping the aspect, smooth) to the same size on the calling thread.

namespace
{

const QSize Photo(4000, 3000);

// A picture with detail in it, so that smooth scaling has something to average.
QSharedPointer<QImage> photo()
{
    auto image = QSharedPointer<QImage>::create(Photo, QImage::Format_ARGB32);
    QPainter painter(image.data());
    QLinearGradient gradient(0, 0, Photo.width(), Photo.height());
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(0.5, Qt::yellow);
    gradient.setColorAt(1, Qt::darkRed);
    painter.fillRect(image->rect(), gradient);
    painter.setPen(Qt::white);
    for (int x = 0; x < Photo.width(); x += 16)
        painter.drawLine(x, 0, Photo.width() - x, Photo.height());
    return image;
}

const QSharedPointer<QImage>& sharedPhoto()
{
    static const QSharedPointer<QImage> image = photo();
    return image;
}

QSize target(int width)
{
    return QSize(width, width * Photo.height() / Photo.width());
}

void throughPainter(benchmark::State& state, bool round)
{
    const ImagePtr source(sharedPhoto());
    ImagePainter painter;
    painter.setSize(target(int(state.range(0))));
    painter.setRound(round);
    QEventLoop loop;
    QObject::connect(&painter, &ImagePainter::imageChanged, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        painter.setImage(source);
        loop.exec();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["base64 bytes"] = painter.asBase64().size();
}

void BM_Painter(benchmark::State& state)
{
    throughPainter(state, false);
}

void BM_PainterRound(benchmark::State& state)
{
    throughPainter(state, true);
}

void BM_ScaledAlone(benchmark::State& state)
{
    const QImage& source = *sharedPhoto();
    const QSize size = target(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QImage scaled = source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

void printSummary(const BenchSummary& summary)
{
    std::printf("\nMilliseconds from setImage to imageChanged beside QImage::scaled alone:\n");
    for (const char* width : { "64", "256", "1024" }) {
        const std::string label = std::string(width) + " px";
        summary.printPair(label, { "painter", std::string("BM_Painter/") + width },
                          { "scaled", std::string("BM_ScaledAlone/") + width }, BenchSummary::Measure::Milliseconds);
        summary.printPair(label + " round", { "painter", std::string("BM_PainterRound/") + width },
                          { "scaled", std::string("BM_ScaledAlone/") + width }, BenchSummary::Measure::Milliseconds);
    }
}

} // namespace

BENCHMARK(BM_Painter)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PainterRound)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaledAlone)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    quietQtLog();
    return runBenchmarks(argc, argv, printSummary);
}
