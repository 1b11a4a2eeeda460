// placeholder, being written
#include "GameServer.h"
TForm2 *Form2 = nullptr;
TForm2::TForm2() { Form2 = this; }
TForm2::~TForm2() = default;
void TForm2::StartServer() {}
void TForm2::CheckWinner() {}
void TForm2::FormCreate() {}
void TForm2::FormClose() {}
void TForm2::ServerSocket1ClientConnect(TCustomWinSocket *) {}
void TForm2::ServerSocket1ClientRead(TCustomWinSocket *) {}
void TForm2::ServerSocket1ClientDisconnect(TCustomWinSocket *) {}
void TForm2::GameField1MouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TForm2::GameField1DrawSector(QObject *, int, int, TRect) {}
void TForm2::closeEvent(QCloseEvent *) {}
#include "Main.h"
#include "WinText.h"
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstring>
TGameSettings SettingsFromSetupWindow()
{
    TGameSettings settings{};
    const QByteArray name = EncodeWin1251(Form1->Edit1->text().left(PlayerNameCapacity));
    settings.PlayerName.Length = static_cast<std::uint8_t>(name.size());
    std::memcpy(settings.PlayerName.Chars, name.constData(), static_cast<std::size_t>(name.size()));
    settings.HostPlaysX = Form1->ComboBox1->currentIndex() == 0;
    settings.HostMovesFirst = Form1->ComboBox2->currentIndex() == 0;
    settings.WinLength = static_cast<std::uint8_t>(Form1->ComboBox3->currentIndex() + 3);
    settings.FieldSize = static_cast<std::uint8_t>(Form1->ComboBox4->currentIndex() * 5 + 10);
    return settings;
}
void ReleaseServerField() {}
