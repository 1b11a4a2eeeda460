// Writes the program's icon into a hicolor tree, one PNG picture a size:
//   make-icons DIR 16 32  gives DIR/16x16/apps/ID.png and DIR/32x32/apps/ID.png
// Run at build time, so that the installed icon is the one the windows show.
#include "AppIdentity.h"

#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-icons DIR SIZE...\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size < 1) {
            std::fprintf(stderr, "make-icons: %s is no size in pixels\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString path = QStringLiteral("%1/%2.png").arg(folder, applicationId());
        const QImage icon = applicationIconImage(size);
        if (!QDir().mkpath(folder) || icon.isNull() || !icon.save(path, "PNG")) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
