#include "Win1251Validator.h"

#include "WinText.h"

QValidator::State TWin1251Validator::validate(QString &Input, int &Position) const
{
    Q_UNUSED(Position);
    return IsWin1251Text(Input) ? Acceptable : Invalid;
}
