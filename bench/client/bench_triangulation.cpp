#include "benchmain.h"

#include "framework/quickpolygon.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

// The polygon item's triangulation of a torn-paper divider (a strip whose lower edge zigzags)
// of 100, 1,000 and 10,000 corners, beside QPainter filling the same polygon into a picture of
// its size (aliased, winding rule) and, up to 1,000 corners, beside the ear test that
// intersects every candidate with the whole polygon. A star of 1,000 and 10,000 corners shows
// the triangulation where its triangles grow long.

namespace
{

QPolygonF zigzag(int points)
{
    const double tooth = 8, depth = 6;
    QPolygonF polygon;
    const int teeth = points - 2;
    polygon << QPointF(0, 0) << QPointF(tooth * (teeth - 1) / 2, 0);
    for (int i = teeth - 1; i >= 0; --i)
        polygon << QPointF(tooth * i / 2, 10 + (i % 2 ? depth : 0));
    return polygon;
}

// A star of `points` corners, the inner ones at a fifth of the outer radius.
QPolygonF star(int points)
{
    QPolygonF polygon;
    for (int i = 0; i < points; ++i) {
        const double radius = i % 2 ? 200 : 1000, angle = 2 * M_PI * i / points;
        polygon << QPointF(1000 + radius * std::cos(angle), 1000 + radius * std::sin(angle));
    }
    return polygon;
}

// The same loop with the ear test that intersects each candidate with the whole polygon.
QVector<QPointF> intersectingTriangulation(const QPolygonF& polygon)
{
    QVector<QPointF> triangles;
    const int n = polygon.size();
    QVector<int> corners(n);
    for (int i = 0; i < n; ++i)
        corners[i] = i;
    int count = n, attempts = 2 * n, v = n - 1;
    while (count >= 3 && attempts > 1) {
        const int u = v < count ? v : 0;
        v = u + 1 < count ? u + 1 : 0;
        const int w = v + 1 < count ? v + 1 : 0;
        const QPolygonF candidate(QVector<QPointF>{ polygon.at(corners.at(u)), polygon.at(corners.at(v)),
                                                    polygon.at(corners.at(w)) });
        QPolygonF result = candidate.intersected(polygon);
        if (!result.isEmpty() && result.first() == result.last())
            result.removeLast();
        if (result == candidate) {
            triangles << candidate.at(0) << candidate.at(1) << candidate.at(2);
            corners.remove(v);
            --count;
            attempts = 2 * count;
        } else {
            --attempts;
        }
    }
    return triangles;
}

// The item's triangulation of polygon, timed; the counter shows how many triangles it made.
void triangulateItems(benchmark::State& state, const QPolygonF& polygon)
{
    int triangles = 0;
    for (auto _ : state) {
        const QVector<QPointF> result = QuickPolygon::triangulate(polygon);
        triangles = result.size() / 3;
        benchmark::DoNotOptimize(result.constData());
    }
    state.counters["triangles"] = triangles;
}

void BM_Triangulate(benchmark::State& state)
{
    triangulateItems(state, zigzag(int(state.range(0))));
}

void BM_TriangulateStar(benchmark::State& state)
{
    triangulateItems(state, star(int(state.range(0))));
}

void BM_IntersectingEarTest(benchmark::State& state)
{
    const QPolygonF polygon = zigzag(int(state.range(0)));
    int triangles = 0;
    for (auto _ : state) {
        const QVector<QPointF> result = intersectingTriangulation(polygon);
        triangles = result.size() / 3;
        benchmark::DoNotOptimize(result.constData());
    }
    state.counters["triangles"] = triangles;
}

void BM_QPainterFill(benchmark::State& state)
{
    const QPolygonF polygon = zigzag(int(state.range(0)));
    QImage image(polygon.boundingRect().size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawPolygon(polygon, Qt::WindingFill);
    }
}

void printSummary(const BenchSummary& summary)
{
    std::printf("\nMilliseconds per zigzag: the item's triangulation beside QPainter's fill, and beside the\n"
                "whole-polygon intersection test:\n");
    for (const char* points : { "100", "1000", "10000" }) {
        const std::string label = std::string(points) + " corners";
        summary.printPair(label, { "triangulate", std::string("BM_Triangulate/") + points },
                          { "QPainter", std::string("BM_QPainterFill/") + points }, BenchSummary::Measure::Milliseconds);
        summary.printPair(label, { "intersecting", std::string("BM_IntersectingEarTest/") + points },
                          { "triangulate", std::string("BM_Triangulate/") + points },
                          BenchSummary::Measure::Milliseconds);
    }
}

} // namespace

BENCHMARK(BM_Triangulate)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterFill)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateStar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectingEarTest)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

VELTRANE_BENCHMARK_MAIN(printSummary)
