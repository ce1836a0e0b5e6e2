// Copies a file out of the resources of the Qt libraries it links into the build tree: Qt ships
// the WebChannel's JavaScript client only inside its library (":/qtwebchannel/qwebchannel.js").
//
// usage: copyresource <resource path> <output file>
#include <QCoreApplication>
#include <QFile>
#include <QWebChannel>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Keeps the library and with it its resources linked in.
    QWebChannel channel;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: copyresource <resource path> <output file>\n");
        return 2;
    }
    QFile source(arguments.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "copyresource: no resource %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    QFile target(arguments.at(2));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(source.readAll()) < 0) {
        std::fprintf(stderr, "copyresource: cannot write %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    return 0;
}
