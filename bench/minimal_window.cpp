// The references for start-up and memory: the least a Qt Widgets program does to show a window
// of the setup window's size. Built with one line of Cyrillic text in the window, it is the
// reference of the program's rows, since every window with text pays the toolkit for it (its
// font database, a font and the shaping of the line); built with the window empty, it shows
// what that first text costs.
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
