// The reference for start-up and memory: the least a Qt Widgets program does to show a window,
// one empty window of the setup window's size. Built a second time with one line of text in
// the window, which shows what the first text costs the toolkit (its font database, a font
// and the shaping of the line).
#include "ShownProbe.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    bench::TShownProbe<QApplication> application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(246, 208);
#ifdef XO_BENCH_WITH_TEXT
    QLabel label(QStringLiteral("Ваше имя:"), &window);
    label.move(40, 80);
#endif
    window.show();
    return QApplication::exec();
}
