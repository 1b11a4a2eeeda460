// placeholder, being written
#include "GameClient.h"
TForm3 *Form3 = nullptr;
TForm3::TForm3() { Form3 = this; }
TForm3::~TForm3() = default;
void TForm3::StartClient() {}
void TForm3::CheckWinner() {}
void TForm3::FormCreate() {}
void TForm3::FormClose() {}
void TForm3::ClientSocket1Connect(TCustomWinSocket *) {}
void TForm3::ClientSocket1Read(TCustomWinSocket *) {}
void TForm3::ClientSocket1Disconnect(TCustomWinSocket *) {}
void TForm3::ClientSocket1Error(TCustomWinSocket *, TErrorEvent, int &) {}
void TForm3::GameField1MouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TForm3::GameField1DrawSector(QObject *, int, int, TRect) {}
void TForm3::closeEvent(QCloseEvent *) {}
void ReleaseClientField() {}
