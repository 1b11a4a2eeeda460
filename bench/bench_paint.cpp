// A full repaint of the 25 x 25 game field with a mark in every cell, on the offscreen
// platform, against filling the same area once.
#include "BenchBoards.h"
#include "GameField.h"
#include "MarkPictures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

// The reference: a widget whose whole paint is one fill of its area.
class TFillOnce : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
    }
};

bool WaitExposed(QWidget &Window)
{
    QElapsedTimer clock;
    clock.start();
    while (!(Window.windowHandle() && Window.windowHandle()->isExposed()) && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    return Window.windowHandle() && Window.windowHandle()->isExposed();
}

// The board the field shows, in the colours it is painted in: every cell of the full board.
int MarkedCells(TGameField &Field)
{
    QImage image(Field.size(), QImage::Format_RGB32);
    Field.render(&image);
    int marked = 0;
    for (int y = 0; y < Field.SectorsCount(); ++y)
        for (int x = 0; x < Field.SectorsCount(); ++x) {
            const int left = x * Field.SectorSize() + 1;
            const int top = y * Field.SectorSize() + 1;
            marked += image.pixelColor(left + 7, top + 7) == QColor(255, 0, 0) ||
                      image.pixelColor(left + 3, top + 7) == QColor(0, 0, 128);
        }
    return marked;
}

} // namespace

int main(int argc, char **argv)
{
    // The figures are for pixels at ratio 1; with no platform named, on a screen of no
    // window system.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication application(argc, argv);

    makeMarkPictures(loadImageList());
    const T_X0_Field board = bench::FullBoardWithoutRun();

    // A game window's field: white, navy lines of width 1, 15-pixel cells, 25 x 25, at the
    // window's top-left corner, each cell painted as the game windows paint it.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *field = new TGameField(&window);
    layout->addWidget(field);
    field->setColor(Qt::white);
    field->setLineColor(QColor(0, 0, 128));
    field->setSectorSize(15);
    field->setSectorsCount(bench::BoardSize);
    field->OnDrawSector = [field, &board](QObject *, int X, int Y, TRect ARect) {
        drawCellMark(*field, ARect, board[X][Y]);
    };
    window.move(39, 103);
    window.show();

    TFillOnce fill;
    fill.setFixedSize(field->sizeHint());
    fill.move(39, 103);
    fill.show();

    if (!WaitExposed(window) || !WaitExposed(fill)) {
        std::fprintf(stderr, "bench_paint: the windows were never exposed\n");
        return 2;
    }
    const int marked = MarkedCells(*field);
    if (field->size() != QSize(376, 376) || marked != bench::BoardSize * bench::BoardSize) {
        std::fprintf(stderr, "bench_paint: the field is %dx%d with %d marks shown\n",
                     field->width(), field->height(), marked);
        return 2;
    }

    // What a game window does after every move: DrawSectors outside a paint, a synchronous
    // repaint of the shown field.
    benchmark::RegisterBenchmark("Repaint/field_625_marks", [field](benchmark::State &State) {
        for (auto _ : State)
            field->DrawSectors();
    });
    benchmark::RegisterBenchmark("Repaint/fill_once", [&fill](benchmark::State &State) {
        for (auto _ : State)
            fill.repaint();
    });

    QImage image(field->size(), QImage::Format_RGB32);
    benchmark::RegisterBenchmark("Render/field_625_marks",
                                 [field, &image](benchmark::State &State) {
                                     for (auto _ : State) {
                                         field->render(&image);
                                         benchmark::DoNotOptimize(image.constBits());
                                     }
                                 });
    benchmark::RegisterBenchmark("Render/fill_once", [&image](benchmark::State &State) {
        for (auto _ : State) {
            QPainter painter(&image);
            painter.fillRect(image.rect(), Qt::white);
            painter.end();
            benchmark::DoNotOptimize(image.constBits());
        }
    });

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    freeMarkPictures();
    return 0;
}
