#include "WinText.h"

#include "WireProtocol.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

const char *const CodecName = "windows-1251";

// Every character that a printable byte decodes to. 0x7F is DEL, and 0x98 has no character
// in Windows-1251 (ICU decodes it to the C1 control U+0098).
const QSet<char16_t> &printableCharacters()
{
    static const QSet<char16_t> characters = [] {
        QSet<char16_t> set;
        for (int byte = 0x20; byte <= 0xFF; ++byte) {
            if (byte == 0x7F)
                continue;
            const char single = char(byte);
            QStringDecoder decoder(CodecName);
            const QString text = decoder.decode(QByteArrayView(&single, 1));
            if (text.size() != 1 || text.at(0) == QChar::ReplacementCharacter ||
                text.at(0).category() == QChar::Other_Control)
                continue;
            set.insert(text.at(0).unicode());
        }
        return set;
    }();
    return characters;
}

} // namespace

QByteArray EncodeWin1251(QStringView Text)
{
    // ICU's converter writes the control byte SUB (0x1A) for a character it cannot hold, so
    // those are replaced before encoding, one '?' for each code point.
    QString printable;
    printable.reserve(Text.size());
    for (char32_t codePoint : Text.toUcs4()) {
        if (codePoint <= 0xFFFF && printableCharacters().contains(char16_t(codePoint)))
            printable.append(QChar(char16_t(codePoint)));
        else
            printable.append(QLatin1Char('?'));
    }
    QStringEncoder encoder(CodecName);
    return encoder.encode(printable);
}

QString DecodeWin1251(QByteArrayView Bytes)
{
    QStringDecoder decoder(CodecName);
    return decoder.decode(Bytes);
}

bool IsWin1251Text(QStringView Text)
{
    const QSet<char16_t> &characters = printableCharacters();
    return std::all_of(Text.begin(), Text.end(),
                       [&characters](QChar Ch) { return characters.contains(Ch.unicode()); });
}

TPlayerName NameRecord(QStringView Name)
{
    const QByteArray bytes = EncodeWin1251(Name.left(PlayerNameCapacity));
    TPlayerName name{};
    name.Length = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(name.Chars, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return name;
}

QByteArray NameMessage(QStringView Name)
{
    // The one byte written for a character without a printable byte of its own.
    static_assert('?' >= FirstNameByte);
    return EncodeWin1251(Name.left(PlayerNameCapacity));
}
