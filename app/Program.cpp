#include "Program.h"

#include "GameClient.h"
#include "GameServer.h"
#include "Main.h"

#include <QDialog>
#include <QMessageBox>
#include <QStyleFactory>

#include <exception>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("xo-net"));
    setDesktopFileName(QStringLiteral("xo-net"));
    // One look on every platform, so that the windows' colours and sizes hold.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The run ends when the setup window closes, not when the last visible window does:
    // the setup window is hidden for the whole game.
    setQuitOnLastWindowClosed(false);
}

bool TApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception &error) {
        ShowErrorMessage(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorMessage(QStringLiteral("Неизвестная ошибка."));
    }
    return false;
}

void ShowMessage(const QString &Text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Крестики-нолики"), Text, QMessageBox::Ok);
    box.exec();
}

void ShowErrorMessage(const QString &Text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), Text, QMessageBox::Ok);
    box.exec();
}

void EndRun()
{
    QCoreApplication::quit();
}

void TakeOver(QDialog *GameWindow)
{
    Form1->hide();
    GameWindow->exec();
    // Once the run is ending the modal loop returns without closing the window: hide it here.
    GameWindow->hide();
}

TProgramWindows::TProgramWindows()
{
    new TForm1();
    new TForm2();
    new TForm3();
}

TProgramWindows::~TProgramWindows()
{
    // No socket handler may run while the windows go: each window's socket layer drops its
    // connections' signals before it closes them.
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    ReleaseServerField();
    ReleaseClientField();
}

int RunProgram()
{
    TProgramWindows windows;
    Form1->show();
    QApplication::exec();
    return 0;
}
