// Start-up, the end of a run and tear-down.
#pragma once

#include <QApplication>

// The application object. An exception that escapes an event handler is shown in an error
// message box and the event loop goes on; none ever crosses Qt's event loop.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

class QDialog;

// A modal message box with one text and an OK button.
void ShowMessage(const QString &text);

// Shows an error text in a modal message box, as the event loop does for an escaped error.
void showErrorMessage(const QString &text);

// Requests the end of the run: every open modal wait ends as soon as its loop runs again,
// then the main loop. Returns at once.
void endRun();

// A game window takes over from the setup window: the setup window is hidden for good and the
// game window shown modally. Returns when the game window's modal showing has ended, which
// is the end of the run.
void takeOver(QDialog *gameWindow);

// Ends a game window's modal showing. Its close handler runs once control is back in the
// window's own modal loop: the handler that asked has returned and no message box opened on
// the way is still open. Once the run is ending the window is left to end with it.
void closeGameWindow(QDialog *gameWindow);

// The three windows of a run, created in the start-up order (setup, server game, client
// game) and destroyed in the reverse order, after which both boards are released.
class TProgramWindows
{
public:
    TProgramWindows();
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows &) = delete;
    TProgramWindows &operator=(const TProgramWindows &) = delete;
};

// Creates the windows, shows the setup window, runs the event loop to the end of the run and
// tears down. Returns the exit status.
int runProgram();
