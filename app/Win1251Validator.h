// The name fields' guard: a name typed into the setup window survives the wire unchanged.
#pragma once

#include <QValidator>

// Bars from a name field every character that IsWin1251Text refuses.
class TWin1251Validator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override;
};
