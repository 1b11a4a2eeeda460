// The Windows-1251 text of the wire: what a name becomes in the record and in the name message.
#include "WinText.h"
#include "WireProtocol.h"

#include <QTest>

#include <algorithm>

// Checks how Unicode text turns into Windows-1251 bytes, and how a player name is cut and cleaned
// for the record and the name message. QtTest runs each slot, feeding the table-driven ones from
// the slot of the same name ending in _data. The tests share no state, so rows can be added
// freely.
class TestWinText : public QObject
{
    Q_OBJECT

private slots:
    void encoding_data();
    void encoding();
    void nameMessageHasNoMoveByte_data();
    void nameMessageHasNoMoveByte();
    void nameRecordKeepsTheFirstThirty();
};

void TestWinText::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isWin1251Text");

    QTest::newRow("Russian and Latin letters, digits and punctuation keep their bytes")
        << QStringLiteral("Ёж, Abc 1!") << QByteArray("\xA8\xE6, Abc 1!") << true;
    QTest::newRow("a character that Windows-1251 lacks becomes '?'")
        << QStringLiteral("a\u4E2Db") << QByteArray("a?b") << false;
    QTest::newRow("a character outside the basic plane becomes one '?'")
        << QString::fromUcs4(U"a\U0001F600b") << QByteArray("a?b") << false;
    QTest::newRow("control characters become '?'")
        << QStringLiteral("a\tb\nc\u0001") << QByteArray("a?b?c?") << false;
    QTest::newRow("DEL becomes '?'") << QStringLiteral("a\u007Fb") << QByteArray("a?b") << false;
    QTest::newRow("a C1 control, which ICU decodes byte 0x98 to, becomes '?'")
        << QStringLiteral("a\u0098b") << QByteArray("a?b") << false;
    QTest::newRow("the empty text") << QString() << QByteArray() << true;
}

void TestWinText::encoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isWin1251Text);

    QCOMPARE(EncodeWin1251(text), bytes);
    QCOMPARE(IsWin1251Text(text), isWin1251Text);
    // Replacement by '?' loses the original character, so only text flagged true can make the
    // round trip.
    if (isWin1251Text)
        QCOMPARE(DecodeWin1251(bytes), text);
}

void TestWinText::nameMessageHasNoMoveByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("a Russian name")
        << QStringLiteral("Клиент") << QByteArray("\xCA\xEB\xE8\xE5\xED\xF2");
    // QStringLiteral takes its length from the array, so the leading U+0000 stays and five
    // characters give five bytes.
    QTest::newRow("a name with control characters and DEL")
        << QStringLiteral("\u0000a\u0001\u001F\u007F") << QByteArray("?a???");
    QTest::newRow("a name longer than the record's 30 characters is cut to them")
        << QString(40, QLatin1Char('x')) << QByteArray(30, 'x');
}

void TestWinText::nameMessageHasNoMoveByte()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, message);

    const QByteArray sent = NameMessage(name);
    QCOMPARE(sent, message);
    // Where char is signed, a byte such as 0xCA is negative and would fail the comparison without
    // the cast.
    QVERIFY(std::all_of(sent.begin(), sent.end(), [](char byte) {
        return static_cast<std::uint8_t>(byte) >= FirstNameByte;
    }));
}

void TestWinText::nameRecordKeepsTheFirstThirty()
{
    // 42 characters go in; the two Cyrillic letters and the first 28 x's remain.
    const TPlayerName record = NameRecord(QStringLiteral("Ёж") + QString(40, QLatin1Char('x')));
    QCOMPARE(int(record.Length), PlayerNameCapacity);
    const QByteArray chars(reinterpret_cast<const char *>(record.Chars), PlayerNameCapacity);
    QCOMPARE(chars, QByteArray("\xA8\xE6") + QByteArray(PlayerNameCapacity - 2, 'x'));
    QCOMPARE(int(NameRecord(QString()).Length), 0);
}

QTEST_APPLESS_MAIN(TestWinText)
#include "tst_wintext.moc"
