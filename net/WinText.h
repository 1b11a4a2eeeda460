// Windows-1251, the one-byte text of the settings record and of the connection, on Qt's core
// module alone: the windows and the computer opponent write and read names alike.
#pragma once

#include "Used.h"

#include <QByteArray>
#include <QString>

// Every character that is no printable Windows-1251 character becomes '?': one that
// Windows-1251 lacks, a control character, or DEL. So every byte written is 0x20 or above.
QByteArray EncodeWin1251(QStringView Text);
QString DecodeWin1251(QByteArrayView Bytes);

// A player's name in the settings record: its first PlayerNameCapacity characters.
TPlayerName NameRecord(QStringView Name);

// A player's name as the client sends it: the bytes of its first PlayerNameCapacity
// characters, with no length and no terminator. Since EncodeWin1251 writes no byte below
// FirstNameByte, the server never takes a byte of the name for the start of a move.
QByteArray NameMessage(QStringView Name);

// True when every character is printable and has a Windows-1251 byte (0x20 and above), so the
// text survives the round trip and never looks like a move on the wire.
bool IsWin1251Text(QStringView Text);
