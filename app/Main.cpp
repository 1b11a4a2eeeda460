#include "Main.h"

#include "GameClient.h"
#include "GameServer.h"
#include "Program.h"
#include "Win1251Validator.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

TForm1 *Form1 = nullptr;

namespace {

const QColor WindowColor(0xFF, 0xEA, 0xEA);
const QColor PanelColor(0xFF, 0x80, 0x80);
const QColor FieldColor(0xA4, 0xD1, 0xFF);
const QColor RoleTextColor(0x00, 0x00, 0x80);

constexpr int NameMaxLength = 30;
constexpr int ButtonPictureSize = 16;

// "MS Sans Serif" exists on few systems outside Windows. The fallbacks are about as wide, so
// that the longest label still fits the panel; DejaVu Sans, wider, comes last.
QFont windowFont(int PixelSize, bool Bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(PixelSize);
    font.setWeight(Bold ? QFont::Bold : QFont::Normal);
    return font;
}

void setColor(QWidget *Widget, QPalette::ColorRole Role, const QColor &Color)
{
    QPalette palette = Widget->palette();
    palette.setColor(Role, Color);
    Widget->setPalette(palette);
}

void fillWith(QWidget *Widget, const QColor &Color)
{
    setColor(Widget, QPalette::Window, Color);
    Widget->setAutoFillBackground(true);
}

// The toolkit's standard dialog-button icons are empty on many Linux desktops, so the two
// pictures are drawn here.
QIcon tickPicture()
{
    QPixmap picture(ButtonPictureSize, ButtonPictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x00, 0x80, 0x00), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    painter.drawPath(tick);
    return QIcon(picture);
}

QIcon crossPicture()
{
    QPixmap picture(ButtonPictureSize, ButtonPictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    return QIcon(picture);
}

QLabel *makeLabel(const QString &Text, int Left, int Top, QWidget *Panel)
{
    auto *label = new QLabel(Text, Panel);
    label->move(Left, Top);
    label->adjustSize();
    return label;
}

QLineEdit *makeEdit(const QString &Text, const QRect &Geometry, QWidget *Panel)
{
    auto *edit = new QLineEdit(Text, Panel);
    edit->setGeometry(Geometry);
    setColor(edit, QPalette::Base, FieldColor);
    return edit;
}

QLineEdit *makeNameEdit(const QString &Text, const QRect &Geometry, QWidget *Panel)
{
    QLineEdit *edit = makeEdit(Text, Geometry, Panel);
    edit->setMaxLength(NameMaxLength);
    edit->setValidator(new TWin1251Validator(edit));
    return edit;
}

QComboBox *makeList(const QStringList &Items, int Selected, const QRect &Geometry, QWidget *Panel)
{
    auto *list = new QComboBox(Panel);
    list->addItems(Items);
    list->setCurrentIndex(Selected);
    list->setGeometry(Geometry);
    // Fusion paints a closed, non-editable combo box as a button and its list with Base.
    setColor(list, QPalette::Base, FieldColor);
    setColor(list, QPalette::Button, FieldColor);
    return list;
}

TSpinEdit *makeSpinEdit(const QRect &Geometry, QWidget *Panel)
{
    auto *spin = new TSpinEdit(Panel);
    spin->setGeometry(Geometry);
    setColor(spin, QPalette::Base, FieldColor);
    return spin;
}

QFrame *makePanel(int Height, QWidget *Window)
{
    auto *panel = new QFrame(Window);
    panel->setFrameShape(QFrame::NoFrame);
    panel->resize(TForm1::ClientWidth, Height);
    fillWith(panel, PanelColor);
    return panel;
}

// What a screen reader says of a control. The labels beside the fields are no buddies of
// theirs, so a field would go unnamed; a control with a text of its own keeps it as its name.
void describeForScreenReaders(QWidget *Widget, const QString &Name, const QString &Description)
{
    if (!Name.isEmpty())
        Widget->setAccessibleName(Name);
    Widget->setAccessibleDescription(Description);
}

} // namespace

TRadioGroup::TRadioGroup(const QString &Caption, const QStringList &Items, QWidget *Parent)
    : QGroupBox(Caption, Parent), items(new QButtonGroup(this))
{
    items->setExclusive(true);
    for (int index = 0; index < Items.size(); ++index) {
        auto *item = new QRadioButton(Items.at(index), this);
        items->addButton(item, index);
    }
    if (!Items.isEmpty())
        items->button(0)->setChecked(true);
    connect(items, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
        if (Checked)
            emit Click();
    });
}

int TRadioGroup::ItemIndex() const
{
    return items->checkedId();
}

void TRadioGroup::SetItemIndex(int Index)
{
    if (QAbstractButton *item = items->button(Index)) {
        item->setChecked(true);
        return;
    }
    // An exclusive group never lets its checked button go by itself.
    if (QAbstractButton *checked = items->checkedButton()) {
        items->setExclusive(false);
        checked->setChecked(false);
        items->setExclusive(true);
    }
}

QAbstractButton *TRadioGroup::Item(int Index) const
{
    return items->button(Index);
}

void TRadioGroup::resizeEvent(QResizeEvent *Event)
{
    QGroupBox::resizeEvent(Event);
    const QList<QAbstractButton *> buttons = items->buttons();
    if (buttons.isEmpty())
        return;
    // One column below the caption, the rows sharing the height evenly.
    const int top = fontMetrics().height();
    const int rowHeight = (height() - top - 4) / int(buttons.size());
    for (QAbstractButton *button : buttons)
        button->setGeometry(8, top + items->id(button) * rowHeight, width() - 16, rowHeight);
}

TSpinEdit::TSpinEdit(QWidget *Parent) : QSpinBox(Parent)
{
    setRange(MinValue, MaxValue);
    setSingleStep(1);
    setValue(MinValue);
    // QSpinBox corrects text that it cannot take on Enter and when the focus leaves; by
    // default it puts the previous value back, where the field wants the nearer bound.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    lineEdit()->setMaxLength(MaxLength);
}

int TSpinEdit::Value() const
{
    bool isNumber = false;
    const int number = cleanText().toInt(&isNumber);
    if (!isNumber)
        return MinValue;
    return std::clamp(number, MinValue, MaxValue);
}

void TSpinEdit::focusOutEvent(QFocusEvent *Event)
{
    // Whatever the correction made of the text, the field is left showing what it reads as.
    setValue(Value());
    QSpinBox::focusOutEvent(Event);
}

TForm1::TForm1()
{
    Form1 = this;

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Сетевая игра \"крестики-нолики\""));
    setFont(windowFont(11, false));
    fillWith(this, WindowColor);

    // Created in tab order, which is Qt's focus chain by default.
    RadioGroup1 = new TRadioGroup(QStringLiteral("Тип игры"),
                                  {QStringLiteral("Сервер"), QStringLiteral("Клиент")}, this);
    RadioGroup1->setFont(windowFont(13, true));
    setColor(RadioGroup1, QPalette::WindowText, RoleTextColor);
    // Fusion paints the group's caption in Text.
    setColor(RadioGroup1, QPalette::Text, RoleTextColor);
    RadioGroup1->setGeometry(8, 8, 145, 65);

    Panel1 = makePanel(ServerPanelHeight, this);
    Label1 = makeLabel(QStringLiteral("Ваше имя:"), 40, 0, Panel1);
    Edit1 = makeNameEdit(QStringLiteral("Сервер"), QRect(40, 16, 145, 21), Panel1);
    Label2 = makeLabel(QStringLiteral("Вы играете:"), 40, 48, Panel1);
    ComboBox1 = makeList({QStringLiteral("Крестики [ X ]"), QStringLiteral("Нолики [ 0 ]")}, 0,
                         QRect(40, 64, 145, 21), Panel1);
    Label3 = makeLabel(QStringLiteral("Первый ход:"), 40, 96, Panel1);
    ComboBox2 = makeList({QStringLiteral("Ваш"), QStringLiteral("Клиента")}, 0,
                         QRect(40, 112, 145, 21), Panel1);
    Label4 = makeLabel(QStringLiteral("Количество совпадений для победы:"), 40, 144, Panel1);
    ComboBox3 = makeList({QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                          QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                          QStringLiteral("9"), QStringLiteral("10")},
                         2, QRect(40, 160, 145, 21), Panel1);
    Label5 = makeLabel(QStringLiteral("Размер игрового поля:"), 40, 192, Panel1);
    ComboBox4 = makeList({QStringLiteral("10 / 10"), QStringLiteral("15 / 15"),
                          QStringLiteral("20 / 20"), QStringLiteral("25 / 25")},
                         1, QRect(40, 208, 145, 21), Panel1);
    Label8 = makeLabel(QStringLiteral("Порт игры:"), 40, 248, Panel1);
    SpinEdit1 = makeSpinEdit(QRect(104, 240, 81, 22), Panel1);

    Panel2 = makePanel(ClientPanelHeight, this);
    Label6 = makeLabel(QStringLiteral("Ваше имя:"), 40, 0, Panel2);
    Edit2 = makeNameEdit(QStringLiteral("Клиент"), QRect(40, 16, 145, 21), Panel2);
    Label7 = makeLabel(QStringLiteral("Подключиться к..."), 40, 48, Panel2);
    Edit3 = makeEdit(QString(), QRect(40, 64, 145, 21), Panel2);
    Label9 = makeLabel(QStringLiteral("Порт игры:"), 40, 107, Panel2);
    SpinEdit2 = makeSpinEdit(QRect(104, 98, 81, 22), Panel2);

    BitBtn1 = new QPushButton(tickPicture(), QStringLiteral("OK"), this);
    BitBtn1->setGeometry(160, 16, 75, 25);
    // Only the look: Enter is handled by the window, which is no dialog.
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(crossPicture(), QStringLiteral("Отмена"), this);
    BitBtn2->setGeometry(160, 48, 75, 25);

    const QString nameDescription =
        QStringLiteral("Имя, которое соперник увидит в заголовке окна игры, до 30 символов.");
    describeForScreenReaders(
        RadioGroup1, QStringLiteral("Тип игры"),
        QStringLiteral("Сервер открывает игру и ждёт соперника, клиент подключается к серверу."));
    describeForScreenReaders(
        RadioGroup1->Item(0), QString(),
        QStringLiteral("Открыть игру на этом компьютере и выбрать её правила."));
    describeForScreenReaders(RadioGroup1->Item(1), QString(),
                             QStringLiteral("Подключиться к игре, открытой на другом компьютере."));
    describeForScreenReaders(Panel1, QStringLiteral("Настройки сервера"),
                             QStringLiteral("Имя, правила и порт игры, которую вы открываете."));
    describeForScreenReaders(Edit1, QStringLiteral("Ваше имя"), nameDescription);
    describeForScreenReaders(
        ComboBox1, QStringLiteral("Вы играете"),
        QStringLiteral("Крестики или нолики; соперник играет другими знаками."));
    describeForScreenReaders(ComboBox2, QStringLiteral("Первый ход"),
                             QStringLiteral("Кто ходит первым: вы или клиент."));
    describeForScreenReaders(ComboBox3, QStringLiteral("Количество совпадений для победы"),
                             QStringLiteral("Сколько одинаковых знаков подряд по вертикали, "
                                            "горизонтали или диагонали выигрывают, от 3 до 10."));
    describeForScreenReaders(
        ComboBox4, QStringLiteral("Размер игрового поля"),
        QStringLiteral("Число клеток по каждой стороне поля: 10, 15, 20 или 25."));
    describeForScreenReaders(SpinEdit1, QStringLiteral("Порт игры"),
                             QStringLiteral("Номер TCP-порта от 1 до 65535, на котором вы ждёте "
                                            "соперника; он указывает тот же номер."));
    describeForScreenReaders(Panel2, QStringLiteral("Настройки клиента"),
                             QStringLiteral("Ваше имя и адрес игры, к которой вы подключаетесь."));
    describeForScreenReaders(Edit2, QStringLiteral("Ваше имя"), nameDescription);
    describeForScreenReaders(
        Edit3, QStringLiteral("Подключиться к"),
        QStringLiteral("Имя или адрес компьютера, на котором соперник открыл игру."));
    describeForScreenReaders(SpinEdit2, QStringLiteral("Порт игры"),
                             QStringLiteral("Номер порта, который выбрал соперник."));
    describeForScreenReaders(
        BitBtn1, QString(),
        QStringLiteral("Начать: сервер ждёт подключения, клиент подключается к серверу."));
    describeForScreenReaders(BitBtn2, QString(), QStringLiteral("Закрыть программу."));

    connect(RadioGroup1, &TRadioGroup::Click, this, &TForm1::RadioGroup1Click);
    // Starting the server or the client can fail with an error: it must not unwind through
    // the button's signal.
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);

    move(263, 62);

    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    ImageList1 = LoadImageList();
    MakeMarkPictures(ImageList1);
    Panel1->hide();
    Panel2->hide();
    RadioGroup1->SetItemIndex(1);
}

void TForm1::RadioGroup1Click()
{
    switch (RadioGroup1->ItemIndex()) {
    case 0:
        Panel1->hide();
        Panel2->hide();
        SetOuterHeight(Panel1->height() + TopStripHeight + DesignFrameHeight);
        Panel1->show();
        break;
    case 1:
        Panel1->hide();
        Panel2->hide();
        SetOuterHeight(Panel2->height() + TopStripHeight + DesignFrameHeight);
        Panel2->show();
        break;
    default:
        break;
    }
}

void TForm1::BitBtn1Click()
{
    switch (RadioGroup1->ItemIndex()) {
    case 0:
        // Qt hands the focus of a control that is disabled on to the next one, which would
        // leave it on Cancel and let the next Enter end the run. The window keeps it instead.
        setFocus(Qt::OtherFocusReason);
        RadioGroup1->setEnabled(false);
        BitBtn1->setEnabled(false);
        setWindowTitle(QStringLiteral("Ожидание подключения..."));
        Panel1->setEnabled(false);
        Form2->StartServer();
        break;
    case 1:
        Form3->StartClient();
        break;
    default:
        break;
    }
}

void TForm1::BitBtn2Click()
{
    close();
}

void TForm1::FormDestroy()
{
    FreeMarkPictures();
}

void TForm1::keyPressEvent(QKeyEvent *Event)
{
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusWidget() == BitBtn2)
            BitBtn2->click();
        else
            BitBtn1->click(); // does nothing while OK is disabled
        break;
    case Qt::Key_Escape:
        BitBtn2->click();
        break;
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

void TForm1::closeEvent(QCloseEvent *Event)
{
    EndRun();
    Event->accept();
}

bool TForm1::event(QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::WindowStateChange:
        // A window manager's frame is known only once the window has been mapped.
        ApplyOuterHeight();
        break;
    default:
        break;
    }
    return QWidget::event(Event);
}

void TForm1::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    placePanels();
}

void TForm1::placePanels()
{
    for (QFrame *panel : {Panel1, Panel2})
        panel->setGeometry(0, height() - panel->height(), width(), panel->height());
}

void TForm1::SetOuterHeight(int Height)
{
    outerHeight = Height;
    ApplyOuterHeight();
}

void TForm1::ApplyOuterHeight()
{
    if (outerHeight <= 0)
        return;
    // Without a window manager's frame (a bare X server, or not mapped yet) the design's
    // title bar and frame are taken off, so the panels keep their design places. The
    // offscreen platform reports margins of its own, but no window manager drew them.
    static const bool platformFrames =
        QGuiApplication::platformName() != QLatin1String("offscreen") &&
        QGuiApplication::platformName() != QLatin1String("minimal");
    const int frameHeight = platformFrames ? frameGeometry().height() - geometry().height() : 0;
    const int clientHeight = outerHeight - (frameHeight > 0 ? frameHeight : DesignFrameHeight);
    if (clientHeight != height() || width() != ClientWidth)
        setFixedSize(ClientWidth, clientHeight);
    // A window not shown yet gets its resize event only when it is shown.
    placePanels();
}
