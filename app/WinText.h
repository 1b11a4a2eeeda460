// Windows-1251, the one-byte text of the settings record and of the connection.
#pragma once

#include "Used.h"

#include <QByteArray>
#include <QString>
#include <QValidator>

// Characters that Windows-1251 cannot hold become '?'.
QByteArray EncodeWin1251(QStringView Text);
QString DecodeWin1251(QByteArrayView Bytes);

// A player's name in the settings record: its first PlayerNameCapacity characters.
TPlayerName NameRecord(QStringView Name);

// A player's name as the client sends it: the same characters, less any byte below
// FirstNameByte, which the server would take for the start of a move.
QByteArray NameMessage(QStringView Name);

// True when every character is printable and has a Windows-1251 byte (0x20 and above), so the
// text survives the round trip and never looks like a move on the wire.
bool IsWin1251Text(QStringView Text);

// Bars from a name field every character that IsWin1251Text refuses.
class TWin1251Validator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &Input, int &Position) const override;
};
