// The setup window as the user meets it: its start state, the role switch, the values that it
// yields to the server's settings record, its fields' limits and its keyboard.
#include "GameClient.h"
#include "GameServer.h"
#include "LoopbackPort.h"
#include "Main.h"
#include "Program.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The tests compare the whole title, so both texts must match the window's character for
// character. The waiting title stands only while the server waits; a cancelled or failed attempt
// is expected to show the design title.
const QString DesignTitle = QStringLiteral("Сетевая игра \"крестики-нолики\"");
const QString WaitingTitle = QStringLiteral("Ожидание подключения...");
const QPoint DesignPosition(263, 62);

// Copies the record's raw memory, so a test sees each byte and its place, not only the field
// values. The expected rows are 35 bytes long: one length byte, 30 character bytes and 4 rule
// bytes. A change of the record's layout or packing breaks every comparison made with it.
QByteArray settingsBytes()
{
    const TGameSettings settings = SettingsFromSetupWindow();
    return QByteArray(reinterpret_cast<const char *>(&settings), sizeof settings);
}

// Pads the expected records: a name of n characters leaves 30 - n zero bytes behind it, so 6
// letters need zeros(24).
QByteArray zeros(int Count)
{
    return QByteArray(Count, '\0');
}

// QTest::keyClicks sends Latin-1 only: this types any text, one key a code point.
void typeText(QWidget *widget, const QString &text)
{
    // Going by code point keeps a surrogate pair together, so a character outside the basic plane
    // would arrive as one key with two UTF-16 units. The key itself is Key_unknown, which leaves
    // the field only the text to act on.
    for (char32_t codePoint : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&codePoint, 1),
                            Qt::NoModifier);
}

// Empties a field the way a user does, by key events, so the field's own handling of an empty text
// runs. Calling a setter would pass it by.
void clearByKeys(QWidget *widget)
{
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Backspace);
}

} // namespace

// QTest calls init() and cleanup() around every test function and again for every data row, so
// each row starts with new windows in the client role and no row depends on another. Form1, Form2
// and Form3 may be used only between these two calls, while the windows exist.
class TestSetupWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void tabOrder();
    void colours_data();
    void colours();
    void listsAreFlatLikeTheEditFields_data();
    void listsAreFlatLikeTheEditFields();
    void focusShowsAtStart();
    void switchingRoles_data();
    void switchingRoles();
    void textKeptAcrossSwitches();
    void reselectingTheRoleChangesNothing_data();
    void reselectingTheRoleChangesNothing();

    void defaultsGiveTheWorkedExample();
    void serverValues_data();
    void serverValues();

    void nameField_data();
    void nameField();
    void portField_data();
    void portField();

    void keyboard_data();
    void keyboard();
    void waitingForAClient();
    void clientOkCanBePressedAgain();

    void controlsAreNamedForScreenReaders();
    void gameFieldsAreNamedForScreenReaders_data();
    void gameFieldsAreNamedForScreenReaders();

private:
    void selectRole(int index);
    quint16 pressOkAsServer();
    QWidget *control(const QString &name) const;

    // Owns the windows that the tests reach through Form1, Form2 and Form3; widget pointers taken
    // from those must not be kept past its reset.
    std::unique_ptr<TProgramWindows> windows;
    std::optional<TReservedPort> serverPort; // the port pressOkAsServer() gave the server
};

void TestSetupWindow::initTestCase()
{
    // As the application object sets them at start-up.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // With Qt's default, the close of the last visible window asks the application to quit. Tests
    // here hide the only window shown and destroy it after each row, and the run has to go on.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestSetupWindow::init()
{
    windows = std::make_unique<TProgramWindows>();
    Form1->show();
    // hasFocus() and QApplication::focusWidget() mean something only in an active window, so the
    // focus and keyboard tests depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void TestSetupWindow::cleanup()
{
    // The windows go first, and with them a server that may still listen; only then is the
    // reservation of its port given up.
    windows.reset();
    serverPort.reset();
}

// Index 0 is the server and 1 the client. A real click is used, so the switch takes the user's
// path. When the comparison fails, it marks the test as failed but leaves only this helper, and
// the caller carries on.
void TestSetupWindow::selectRole(int index)
{
    QTest::mouseClick(Form1->RadioGroup1->item(index), Qt::LeftButton);
    QCOMPARE(Form1->RadioGroup1->itemIndex(), index);
}

// Returns the port that the server was started on.
quint16 TestSetupWindow::pressOkAsServer()
{
    // The role comes first because the port field lies on the server panel, which is hidden in the
    // client role.
    selectRole(0);
    // emplace() drops a reservation left from an earlier call and makes a new one, which then
    // lives until cleanup(). A local object would end with this function while the server is still
    // in use. Callers check that the port is not 0.
    const quint16 port = serverPort.emplace().port();
    Form1->SpinEdit1->setValue(port);
    QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
    return port;
}

QWidget *TestSetupWindow::control(const QString &name) const
{
    // The table is built at each call, because its pointers are good only for the current row's
    // windows. An unknown name yields a null pointer, which keyboard() tests for before it uses
    // the result.
    const QHash<QString, QWidget *> controls = {
        {QStringLiteral("the server role button"), Form1->RadioGroup1->item(0)},
        {QStringLiteral("the server name"), Form1->Edit1},
        {QStringLiteral("the piece list"), Form1->ComboBox1},
        {QStringLiteral("the server port"), Form1->SpinEdit1},
        {QStringLiteral("OK"), Form1->BitBtn1},
        {QStringLiteral("Cancel"), Form1->BitBtn2},
    };
    return controls.value(name);
}

void TestSetupWindow::startState()
{
    // Start-up shows the setup window only after all three windows exist: look at it before.
    windows.reset();
    // Assigning without the reset above would construct the new windows before the old ones were
    // deleted, and two sets would exist for a moment.
    windows = std::make_unique<TProgramWindows>();
    QCOMPARE(Form1->outerHeight(), 238);
    // No frame is known before the window is mapped: the design's 30 pixels come off.
    QCOMPARE(Form1->geometry(), QRect(DesignPosition, QSize(246, 208)));
    // The panel sits at the bottom of the client area: 208 high less the panel's 128 leaves the
    // strip of 80 above it.
    QCOMPARE(Form1->Panel2->geometry(), QRect(0, 80, 246, 128));

    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // No window manager frames it here, so the client area keeps the design's height.
    QCOMPARE(Form1->frameGeometry().topLeft(), DesignPosition);
    QCOMPARE(Form1->height(), 208);
    QCOMPARE(Form1->width(), TForm1::ClientWidth);
    QCOMPARE(Form1->Panel2->geometry(), QRect(0, Form1->height() - 128, TForm1::ClientWidth, 128));

    QCOMPARE(Form1->windowTitle(), DesignTitle);
    QCOMPARE(Form1->RadioGroup1->itemIndex(), 1);
    QVERIFY(Form1->Panel2->isVisible());
    QVERIFY(!Form1->Panel1->isVisible());
    QCOMPARE(Form1->Edit2->text(), QStringLiteral("Клиент"));
    QCOMPARE(Form1->Edit3->text(), QString());
    // Text and number are checked apart, since the field can show one thing and read as another,
    // as the rows of portField() do.
    QCOMPARE(Form1->SpinEdit2->text(), QStringLiteral("1"));
    QCOMPARE(Form1->SpinEdit2->textValue(), 1);
    const QList<QWidget *> controls = {Form1->RadioGroup1, Form1->BitBtn1, Form1->BitBtn2,
                                       Form1->Panel1, Form1->Panel2};
    for (QWidget *widget : controls)
        QVERIFY(widget->isEnabled());
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form3->isVisible());
}

// Walks Qt's focus chain once round, from the first expected control until it comes back to it.
// The chain also holds labels, panels and inner parts, and it includes hidden fields, so only the
// listed widgets are collected. A control that is not in the list is passed over: add a new field
// here, at its place in the order.
void TestSetupWindow::tabOrder()
{
    const QList<QWidget *> expected = {Form1->RadioGroup1->item(0),
                                       Form1->RadioGroup1->item(1),
                                       Form1->Edit1,
                                       Form1->ComboBox1,
                                       Form1->ComboBox2,
                                       Form1->ComboBox3,
                                       Form1->ComboBox4,
                                       Form1->SpinEdit1,
                                       Form1->Edit2,
                                       Form1->Edit3,
                                       Form1->SpinEdit2,
                                       Form1->BitBtn1,
                                       Form1->BitBtn2};
    QList<QWidget *> chain;
    QWidget *widget = expected.first();
    do {
        if (expected.contains(widget))
            chain.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != expected.first());
    QCOMPARE(chain, expected);
}

// QTest fills the table before init() has made the windows for a row, so the rows name their
// widgets by text and the test looks them up. The points are relative to the named widget. The
// role column makes the panel in question visible.
void TestSetupWindow::colours_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    const QColor pink(0xFF, 0xEA, 0xEA);
    const QColor red(0xFF, 0x80, 0x80);
    const QColor lightBlue(0xA4, 0xD1, 0xFF);
    QTest::newRow("the window is pink left of the role box")
        << 1 << "window" << QPoint(3, 40) << pink;
    QTest::newRow("the client panel is red left of its fields")
        << 1 << "client panel" << QPoint(10, 40) << red;
    QTest::newRow("the server panel is red left of its fields")
        << 0 << "server panel" << QPoint(10, 200) << red;
    QTest::newRow("the empty host field is light blue inside")
        << 1 << "host field" << QPoint(100, 10) << lightBlue;
}

void TestSetupWindow::colours()
{
    QFETCH(int, role);
    QFETCH(QString, place);
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);

    // Each place in the rows must be a key of this table, since the looked-up pointer is used
    // without a check.
    const QHash<QString, QWidget *> places = {{QStringLiteral("window"), Form1},
                                              {QStringLiteral("client panel"), Form1->Panel2},
                                              {QStringLiteral("server panel"), Form1->Panel1},
                                              {QStringLiteral("host field"), Form1->Edit3}};
    selectRole(role);
    // The image has the window's logical size and a ratio of 1, so one image pixel is one widget
    // unit on any screen. The mapped point can then be used as it is: (10, 40) in the client
    // panel, which starts at y = 80, is pixel (10, 120).
    QImage image(Form1->size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    Form1->render(&image);
    QCOMPARE(image.pixelColor(places.value(place)->mapTo(Form1, point)), colour);
}

void TestSetupWindow::listsAreFlatLikeTheEditFields_data()
{
    QTest::addColumn<int>("list"); // 1 to 4, ComboBox1 to ComboBox4

    QTest::newRow("the piece list") << 1;
    QTest::newRow("the first move list") << 2;
    QTest::newRow("the win length list") << 3;
    QTest::newRow("the board size list") << 4;
}

// A list and the name field above it are both 145 x 21: but for their texts and the list's
// arrow, every pixel of the list is the name field's, and inside the frame the field colour.
void TestSetupWindow::listsAreFlatLikeTheEditFields()
{
    QFETCH(int, list);

    const QList<QComboBox *> lists = {Form1->ComboBox1, Form1->ComboBox2, Form1->ComboBox3,
                                      Form1->ComboBox4};
    QComboBox *combo = lists.at(list - 1);
    QLineEdit *edit = Form1->Edit1;
    selectRole(0);
    // Focus would change how a list or a field is drawn, so neither may have it. The equal sizes
    // checked next are what allows a comparison pixel by pixel.
    QVERIFY(!combo->hasFocus() && !edit->hasFocus());
    QCOMPARE(combo->size(), edit->size());

    QImage window(Form1->size(), QImage::Format_RGB32);
    window.setDevicePixelRatio(1);
    // Both pieces are cut from one rendering of the whole window, so they share the same moment,
    // background and scale.
    Form1->render(&window);
    const QImage listPixels = window.copy(QRect(combo->mapTo(Form1, QPoint(0, 0)), combo->size()));
    const QImage editPixels = window.copy(QRect(edit->mapTo(Form1, QPoint(0, 0)), edit->size()));

    // The style is asked where it puts the arrow, so the part left out follows the style and no
    // position is fixed here.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxArrow, combo);
    // Takes off a frame of 2 pixels on each side: of 145 x 21 there remain 141 x 17.
    const QRect inside = combo->rect().adjusted(2, 2, -2, -2);
    // The wider of the two texts sets the limit, as either one would spoil the comparison; the 8
    // pixels allow for the margins around it. With texts 50 and 60 pixels wide, columns 2 to 69
    // are left out and the comparison starts again at 70.
    const int textsEnd = inside.left() + 8 +
                         std::max(combo->fontMetrics().horizontalAdvance(combo->currentText()),
                                  edit->fontMetrics().horizontalAdvance(edit->text()));
    const QColor lightBlue(0xA4, 0xD1, 0xFF);

    int fieldPixels = 0;
    for (int y = 0; y < combo->height(); ++y)
        for (int x = 0; x < combo->width(); ++x) {
            const QPoint at(x, y);
            // Only the inside is left out beside the texts. The frame's rows above and below them
            // are still compared.
            const bool inText = inside.contains(at) && x < textsEnd;
            if (inText || arrow.contains(at))
                continue;
            const QColor actual = listPixels.pixelColor(at);
            if (actual != editPixels.pixelColor(at))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3 in the list, %4 in the name field")
                                     .arg(x)
                                     .arg(y)
                                     .arg(actual.name(), editPixels.pixelColor(at).name())));
            // Equality with the name field alone would also hold if both had the same wrong
            // colour, so pixels inside the frame are held to light blue as well. Those on the
            // frame need only match.
            if (inside.contains(at)) {
                QCOMPARE(actual, lightBlue);
                ++fieldPixels;
            }
        }
    // A good part of the inside is compared, not only a sliver beside the arrow.
    QVERIFY2(fieldPixels * 4 > inside.width() * inside.height(),
             qPrintable(QString::number(fieldPixels)));
}

// A keyboard user sees where typing goes from the start: the focus is on the role box's
// selected choice, first in the tab order, and its frame is drawn.
void TestSetupWindow::focusShowsAtStart()
{
    QAbstractButton *selected = Form1->RadioGroup1->item(1);
    QCOMPARE(QApplication::focusWidget(), selected);
    const QImage framed = selected->grab().toImage();

    // Moves the focus to the window itself, so the choice is drawn without it while its checked
    // state stays. The difference between the pictures is then due to the focus.
    Form1->setFocus(Qt::OtherFocusReason);
    QVERIFY(!selected->hasFocus());
    QVERIFY2(selected->grab().toImage() != framed,
             "the choice with the focus looks the same as without it");

    // Back to it by the keyboard, from the last control of the tab order.
    Form1->BitBtn2->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Form1->BitBtn2, Qt::Key_Tab);
    // The server choice stands earlier in the chain, yet Tab has to pass it and land on the
    // checked one.
    QCOMPARE(QApplication::focusWidget(), selected);
    QCOMPARE(selected->grab().toImage(), framed);
}

// The selections are clicked in order, starting from the client role that a new window has. The
// longer lists show that a height is set anew each time and does not add up over several switches.
void TestSetupWindow::switchingRoles_data()
{
    QTest::addColumn<QList<int>>("selections");
    QTest::addColumn<int>("outerHeight");
    QTest::addColumn<bool>("serverPanel");

    QTest::newRow("selecting the server shows the server panel and makes the window 376 high")
        << QList<int>{0} << 376 << true;
    QTest::newRow("selecting the client again shows the client panel and makes it 238 high")
        << QList<int>{0, 1} << 238 << false;
    QTest::newRow("selecting the server a second time makes it 376 high again")
        << QList<int>{0, 1, 0} << 376 << true;
}

void TestSetupWindow::switchingRoles()
{
    QFETCH(QList<int>, selections);
    QFETCH(int, outerHeight);
    QFETCH(bool, serverPanel);

    for (int index : selections)
        selectRole(index);

    QCOMPARE(Form1->outerHeight(), outerHeight);
    QCOMPARE(Form1->frameGeometry().topLeft(), DesignPosition);
    // The outer height holds the 30 pixels of the design's frame, the client area does not: 376
    // gives 346 and 238 gives 208.
    QCOMPARE(Form1->height(), outerHeight - TForm1::DesignFrameHeight);
    QCOMPARE(Form1->width(), TForm1::ClientWidth);
    QFrame *shown = serverPanel ? Form1->Panel1 : Form1->Panel2;
    QFrame *hidden = serverPanel ? Form1->Panel2 : Form1->Panel1;
    QVERIFY(shown->isVisible());
    QVERIFY(!hidden->isVisible());
    QCOMPARE(shown->height(), serverPanel ? 266 : 128);
    // Both panels start at the same height, as the window grows and shrinks at its bottom: 346 -
    // 266 = 80 for the server and 208 - 128 = 80 for the client.
    QCOMPARE(shown->geometry(),
             QRect(0, Form1->height() - shown->height(), TForm1::ClientWidth, shown->height()));
    // The strip above the panel keeps the role box and the buttons clear of it.
    QVERIFY(shown->y() >= TForm1::TopStripHeight);
    QCOMPARE(Form1->windowTitle(), DesignTitle);
}

// Each role's fields are filled while its panel is shown and read after the other panel has been
// shown in between. The values differ from those at the start, so a field that was reset on a
// switch would be noticed.
void TestSetupWindow::textKeptAcrossSwitches()
{
    Form1->Edit2->setText(QStringLiteral("Петя"));
    Form1->Edit3->setText(QStringLiteral("127.0.0.1"));
    Form1->SpinEdit2->setValue(4321);
    selectRole(0);
    Form1->Edit1->setText(QStringLiteral("Вася"));
    Form1->ComboBox3->setCurrentIndex(7);
    Form1->SpinEdit1->setValue(1234);
    selectRole(1);
    QCOMPARE(Form1->Edit2->text(), QStringLiteral("Петя"));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(Form1->SpinEdit2->textValue(), 4321);
    selectRole(0);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("Вася"));
    QCOMPARE(Form1->ComboBox3->currentIndex(), 7);
    QCOMPARE(Form1->SpinEdit1->textValue(), 1234);
}

void TestSetupWindow::reselectingTheRoleChangesNothing_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("byCode");

    QTest::newRow("clicking the client role while it is selected") << 1 << false;
    QTest::newRow("clicking the server role while it is selected") << 0 << false;
    QTest::newRow("selecting the selected server role from code") << 0 << true;
}

void TestSetupWindow::reselectingTheRoleChangesNothing()
{
    QFETCH(int, role);
    QFETCH(bool, byCode);

    selectRole(role);
    const QRect geometry = Form1->frameGeometry();
    // The spy is set up after the first selectRole(), so a real change of role is not counted.
    // From here on the signal must stay silent, whether the same role comes by a click or from
    // code.
    QSignalSpy clicks(Form1->RadioGroup1, &TRadioGroup::selectionChanged);
    if (byCode)
        Form1->RadioGroup1->setItemIndex(role);
    else
        QTest::mouseClick(Form1->RadioGroup1->item(role), Qt::LeftButton);

    QCOMPARE(clicks.count(), 0);
    QCOMPARE(Form1->RadioGroup1->itemIndex(), role);
    QCOMPARE(Form1->frameGeometry(), geometry);
    QCOMPARE(Form1->Panel1->isVisible(), role == 0);
    QCOMPARE(Form1->Panel2->isVisible(), role == 1);
}

void TestSetupWindow::defaultsGiveTheWorkedExample()
{
    // No role is selected first: the record is read from the server panel's fields even while the
    // client role is on. A length of 6, the 6 letters and 24 zero bytes fill the name's 31 bytes,
    // and the 4 rule bytes follow.
    const QByteArray expected =
        QByteArray::fromHex("06D1E5F0E2E5F0") + zeros(24) + QByteArray::fromHex("0101050F");
    // Compared as spaced hex, so a failure prints readable bytes.
    QCOMPARE(settingsBytes().toHex(' '), expected.toHex(' '));
}

void TestSetupWindow::serverValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("firstMove");
    QTest::addColumn<QString>("winLength");
    QTest::addColumn<QString>("fieldSize");
    QTest::addColumn<QByteArray>("expected");

    // These texts must equal the list entries exactly, as the test finds an entry by its text.
    const QString crosses = QStringLiteral("Крестики [ X ]");
    const QString mine = QStringLiteral("Ваш");
    const QString five = QStringLiteral("5");
    const QString fifteen = QStringLiteral("15 / 15");
    const QByteArray defaultRules = QByteArray::fromHex("0101050F");
    // "Крестики-нолики" twice is 30 characters, none of them a zero byte.
    const QString thirty = QStringLiteral("Крестики-ноликиКрестики-нолики");
    const QByteArray thirtyBytes =
        QByteArray::fromHex("CAF0E5F1F2E8EAE82DEDEEEBE8EAE8").repeated(2);

    QTest::newRow("a name of 30 characters fills every character byte")
        << thirty << crosses << mine << five << fifteen
        << QByteArray::fromHex("1E") + thirtyBytes + defaultRules;
    // The length byte stays 1E, which is 30, and the rule bytes behind the name are untouched by
    // the extra character.
    QTest::newRow("a name of 31 characters is cut to its first 30")
        << thirty + QStringLiteral("Ж") << crosses << mine << five << fifteen
        << QByteArray::fromHex("1E") + thirtyBytes + defaultRules;
    // The 31 zero bytes are the length byte and the 30 character bytes.
    QTest::newRow("an empty name gives length 0 and 30 zero bytes")
        << QString() << crosses << mine << five << fifteen << zeros(31) + defaultRules;
    // Changes all four rules from their defaults at once: 0A is 10 in a row and 19 is 25 cells per
    // side.
    QTest::newRow("noughts, the client first, 10 in a row and 25 cells per side")
        << QStringLiteral("Сервер") << QStringLiteral("Нолики [ 0 ]") << QStringLiteral("Клиента")
        << QStringLiteral("10") << QStringLiteral("25 / 25")
        << QByteArray::fromHex("06D1E5F0E2E5F0") + zeros(24) + QByteArray::fromHex("00000A19");
    // Such a character gets in only because setText() does not ask the field's validator;
    // nameField() shows that typing it is refused. It still counts as one character, so the length
    // is 3 and 27 zero bytes follow.
    QTest::newRow("a character outside Windows-1251 put in by code becomes a question mark")
        << QStringLiteral("A你B") << crosses << mine << five << fifteen
        << QByteArray::fromHex("03413F42") + zeros(27) + defaultRules;
    QTest::newRow("a euro sign in the name is its Windows-1251 byte")
        << QStringLiteral("€") << crosses << mine << five << fifteen
        << QByteArray::fromHex("0188") + zeros(29) + defaultRules;
}

void TestSetupWindow::serverValues()
{
    QFETCH(QString, name);
    QFETCH(QString, piece);
    QFETCH(QString, firstMove);
    QFETCH(QString, winLength);
    QFETCH(QString, fieldSize);
    QFETCH(QByteArray, expected);

    selectRole(0);
    Form1->Edit1->setText(name);
    const QList<std::pair<QComboBox *, QString>> choices = {{Form1->ComboBox1, piece},
                                                            {Form1->ComboBox2, firstMove},
                                                            {Form1->ComboBox3, winLength},
                                                            {Form1->ComboBox4, fieldSize}};
    for (const auto &[list, item] : choices) {
        // An entry that is not found gives index -1, which leaves no current text. The next
        // comparison then fails, and the row cannot run on with a default value.
        list->setCurrentIndex(list->findText(item));
        QCOMPARE(list->currentText(), item);
    }
    QCOMPARE(settingsBytes().toHex(' '), expected.toHex(' '));
}

void TestSetupWindow::nameField_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("result");

    const QString thirty = QString(30, u'ж');
    // Of the 4 characters only 2 fit behind the 28, so the input is taken in part. This differs
    // from the paste with a tab below, which is refused as a whole.
    QTest::newRow("typing stops at 30 characters")
        << QString(28, u'ж') << QStringLiteral("жжжж") << false << thirty;
    QTest::newRow("a paste is cut at 30 characters")
        << QString(28, u'ж') << QStringLiteral("жжжж") << true << thirty;
    QTest::newRow("a typed euro sign is taken")
        << QStringLiteral("Имя") << QStringLiteral("€") << false << QStringLiteral("Имя€");
    QTest::newRow("a typed Chinese character is refused")
        << QStringLiteral("Имя") << QStringLiteral("你") << false << QStringLiteral("Имя");
    QTest::newRow("a pasted emoji is refused")
        << QStringLiteral("Имя") << QStringLiteral("😀") << true << QStringLiteral("Имя");
    QTest::newRow("a pasted text with a tab in it is refused whole")
        << QStringLiteral("Имя") << QStringLiteral("a\tb") << true << QStringLiteral("Имя");
    QTest::newRow("a pasted Cyrillic and Latin text is taken")
        << QString() << QStringLiteral("Ёлка-Tree") << true << QStringLiteral("Ёлка-Tree");
}

void TestSetupWindow::nameField()
{
    QFETCH(QString, start);
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(QString, result);

    // Each name field, with its panel shown.
    for (const auto &[role, edit] : {std::pair{0, Form1->Edit1}, std::pair{1, Form1->Edit2}}) {
        // The panel has to be visible first, since a hidden field cannot take the focus.
        selectRole(role);
        edit->setText(start);
        edit->setFocus();
        // Puts the cursor at the end with nothing selected, so the input is added to the start
        // text and does not replace it.
        edit->end(false);
        if (pasted) {
            QGuiApplication::clipboard()->setText(input);
            edit->paste();
        } else {
            typeText(edit, input);
        }
        QCOMPARE(edit->text(), result);
    }
}

// "typed" is the text while the field still has the focus and "afterFocusOut" the text once it has
// left. "value" has to hold at both moments, so the number read is already within the limits
// before the text is put right.
void TestSetupWindow::portField_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("afterFocusOut");

    QTest::newRow("an emptied field reads as 1") << QString() << QString() << 1 << "1";
    QTest::newRow("typed letters are refused") << "4a5b"
                                               << "45" << 45 << "45";
    // The limit counts digits: the seventh is dropped and the first six stay.
    QTest::newRow("a seventh digit is refused") << "1234567"
                                                << "123456" << 123456 << "123456";
    QTest::newRow("0 is pulled up to 1 when the focus leaves") << "0"
                                                               << "0" << 1 << "1";
}

void TestSetupWindow::portField()
{
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(int, value);
    QFETCH(QString, afterFocusOut);

    for (const auto &[role, spin] :
         {std::pair{0, Form1->SpinEdit1}, std::pair{1, Form1->SpinEdit2}}) {
        selectRole(role);
        // Starts from a value that no row expects, so a digit left over by the clearing would show
        // in the text.
        spin->setValue(77);
        spin->setFocus();
        clearByKeys(spin);
        QTest::keyClicks(spin, keys);
        QCOMPARE(spin->text(), typed);
        QCOMPARE(spin->textValue(), value);
        // Leaving the field is what corrects its text. Cancel lies outside both panels, so it can
        // take the focus in either role, and taking it does not press it.
        Form1->BitBtn2->setFocus();
        QVERIFY(!spin->hasFocus());
        QCOMPARE(spin->text(), afterFocusOut);
        QCOMPARE(spin->textValue(), value);
    }
}

// Return is the key of the main block and Enter that of the keypad; both are covered. A focused
// Cancel button takes Enter for itself, while Esc means Cancel wherever the focus is.
void TestSetupWindow::keyboard_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("pressesOk");

    QTest::newRow("Enter in the name field presses OK")
        << "the server name" << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter on the piece list presses OK")
        << "the piece list" << int(Qt::Key_Enter) << true;
    QTest::newRow("Enter in the port field presses OK")
        << "the server port" << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on a role button presses OK")
        << "the server role button" << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on OK presses OK") << "OK" << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on Cancel presses Cancel") << "Cancel" << int(Qt::Key_Return) << false;
    QTest::newRow("Esc in the name field presses Cancel")
        << "the server name" << int(Qt::Key_Escape) << false;
    QTest::newRow("Esc on OK presses Cancel") << "OK" << int(Qt::Key_Escape) << false;
}

void TestSetupWindow::keyboard()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, pressesOk);

    selectRole(0);
    // OK is pressed by a key here, so pressOkAsServer() is not used and the test reserves a port
    // of its own, held until the function ends.
    const TReservedPort reserved;
    const quint16 port = reserved.port();
    QVERIFY(port != 0);
    Form1->SpinEdit1->setValue(port);
    QWidget *target = control(focus);
    QVERIFY(target);
    target->setFocus();
    QVERIFY(target->hasFocus());

    QTest::keyClick(target, Qt::Key(key));

    if (pressesOk) {
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form1->windowTitle(), WaitingTitle);
    } else {
        // Hiding shows that Cancel was pressed. The unchanged title and the enabled OK button show
        // that no wait was begun on the way, since a wait changes both.
        QVERIFY(!Form1->isVisible());
        QCOMPARE(Form1->windowTitle(), DesignTitle);
        QVERIFY(Form1->BitBtn1->isEnabled());
    }
}

void TestSetupWindow::waitingForAClient()
{
    const quint16 port = pressOkAsServer();
    QVERIFY(port != 0);
    // The title alone does not prove that a socket is open. A second listener cannot take a port
    // that is already listened on, so its failure is used as the sign.
    QTcpServer rival;
    QVERIFY2(!rival.listen(QHostAddress::Any, port), "the server does not listen on its port");
    QCOMPARE(Form1->windowTitle(), WaitingTitle);
    QVERIFY(!Form1->RadioGroup1->isEnabled());
    QVERIFY(!Form1->BitBtn1->isEnabled());
    QVERIFY(!Form1->Panel1->isEnabled());
    // Qt disables the children along with their parent, so locking the panel locks its fields.
    // Cancel stays enabled as the way out of the wait.
    QVERIFY(!Form1->Edit1->isEnabled());
    QVERIFY(Form1->BitBtn2->isEnabled());
    QVERIFY(Form1->isVisible());

    // The keys go where the focus was left.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    // Created after the first press, so it counts only further ones. Enter must neither press OK
    // again nor fall through to Cancel, while Esc still has to cancel.
    QSignalSpy okPresses(Form1->BitBtn1, &QPushButton::clicked);
    QTest::keyClick(focus, Qt::Key_Return);
    QCOMPARE(okPresses.count(), 0);
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->windowTitle(), WaitingTitle);

    QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!Form1->isVisible());
}

void TestSetupWindow::clientOkCanBePressedAgain()
{
    // A refused connection on loopback ends the attempt without a message.
    const TReservedPort closed;
    const quint16 port = closed.port();
    QVERIFY(port != 0);
    Form1->Edit3->setText(QStringLiteral("127.0.0.1"));
    Form1->SpinEdit2->setValue(port);
    QSignalSpy okPresses(Form1->BitBtn1, &QPushButton::clicked);

    Form1->Edit3->setFocus();
    QTest::keyClick(Form1->Edit3, Qt::Key_Return);
    // There is no pause between the two keys, so the second press is counted only if OK is enabled
    // as soon as the first key has been handled.
    QTest::keyClick(Form1->Edit3, Qt::Key_Return);
    QCOMPARE(okPresses.count(), 2);
    QCOMPARE(Form1->windowTitle(), DesignTitle);
    QVERIFY(Form1->BitBtn1->isEnabled());
    QVERIFY(Form1->RadioGroup1->isEnabled());
    QVERIFY(Form1->Panel2->isEnabled());

    // After two failed attempts as a client the same window must still be able to start as a
    // server.
    QVERIFY(pressOkAsServer() != 0);
    QCOMPARE(Form1->windowTitle(), WaitingTitle);
}

namespace {

// What a screen reader is told of a widget: its name and its description.
QString accessibleText(QWidget *widget, QAccessible::Text kind)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessible interface gives an empty text, so the callers' checks for
    // emptiness report it and no null pointer is used. The interface belongs to Qt and is not
    // deleted here.
    return face ? face->text(kind) : QString();
}

} // namespace

// Every control that takes the focus, in either role's panel, has a name and a description; a
// field is not named by the label beside it. (Tab reaches only the checked choice of the role
// box; the other takes the focus by a click or the arrow keys.)
void TestSetupWindow::controlsAreNamedForScreenReaders()
{
    // Counted so that the loop cannot pass by skipping controls. The total is made up of 2 role
    // choices, 3 text fields, 4 lists, 2 number fields and 2 buttons; a new control changes it
    // here and in tabOrder().
    int controls = 0;
    for (QWidget *widget : Form1->findChildren<QWidget *>()) {
        // A number field's inner editor hands its focus on to the field, which is named.
        const bool innerPart = widget->focusProxy() != nullptr;
        if (widget->focusPolicy() == Qt::NoFocus || innerPart)
            continue;
        ++controls;
        // Says which widget failed by its class, its position within its parent and the parent's
        // class.
        const QString where =
            QStringLiteral("%1 at %2,%3 in %4")
                .arg(QString::fromLatin1(widget->metaObject()->className()))
                .arg(widget->x())
                .arg(widget->y())
                .arg(QString::fromLatin1(widget->parentWidget()->metaObject()->className()));
        QVERIFY2(!accessibleText(widget, QAccessible::Name).isEmpty(),
                 qPrintable(where + " has no accessible name"));
        QVERIFY2(!accessibleText(widget, QAccessible::Description).isEmpty(),
                 qPrintable(where + " has no accessible description"));
    }
    QCOMPARE(controls, 13); // the tab order's controls
    QCOMPARE(accessibleText(Form1->Edit3, QAccessible::Name), QStringLiteral("Подключиться к"));
}

void TestSetupWindow::gameFieldsAreNamedForScreenReaders_data()
{
    QTest::addColumn<QString>("window");

    QTest::newRow("the server's game field") << "server";
    QTest::newRow("the client's game field") << "client";
}

void TestSetupWindow::gameFieldsAreNamedForScreenReaders()
{
    QFETCH(QString, window);

    // The cast gives both branches of the conditional the type QWidget *. Neither game window has
    // been shown at this point, so the texts must be there from construction.
    QWidget *field = window == QLatin1String("server") ? static_cast<QWidget *>(Form2->GameField1)
                                                       : Form3->GameField1;
    QCOMPARE(accessibleText(field, QAccessible::Name), QStringLiteral("Игровое поле"));
    QVERIFY(!accessibleText(field, QAccessible::Description).isEmpty());
}

// The test class is declared in this source file, so its moc output has to be included below;
// without it the code behind Q_OBJECT would be missing when linking.
QTEST_MAIN(TestSetupWindow)
#include "tst_setupwindow.moc"
