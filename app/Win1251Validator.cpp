/*
 * Answers Invalid, never Intermediate, so a line edit refuses a bad edit outright.
 */
#include "Win1251Validator.h"

#include "WinText.h"

QValidator::State TWin1251Validator::validate(QString &input, int &position) const
{
    Q_UNUSED(position);
    return IsWin1251Text(input) ? Acceptable : Invalid;
}
