// ds-bench-gen <file> [scale]: writes a large source data sheet (scale 1: 200,000 products,
// 100,000 customers, 500,000 stock lines, 50,000 lending lines).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "BigSource.h"
#include "platform/AppError.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: ds-bench-gen <file> [scale]\n");
        return 2;
    }
    const double scale = args.size() > 2 ? args[2].toDouble() : 1.0;
    QFile::remove(args[1]);
    QElapsedTimer t;
    t.start();
    try {
        ds::bench::generateSource(args[1], ds::bench::SourceSize{}.scaled(scale));
    } catch (const ds::AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    std::printf("generated %s in %.1f s\n", qPrintable(args[1]), t.elapsed() / 1000.0);
    return 0;
}
