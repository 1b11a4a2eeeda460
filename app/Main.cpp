#include "Main.h"

#include "GameClient.h"
#include "GameServer.h"
#include "Program.h"
#include "Win1251Validator.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStylePainter>

#include <algorithm>

TForm1 *Form1 = nullptr;

namespace {

const QColor WindowColor(0xFF, 0xEA, 0xEA);
const QColor PanelColor(0xFF, 0x80, 0x80);
const QColor FieldColor(0xA4, 0xD1, 0xFF);
const QColor RoleTextColor(0x00, 0x00, 0x80);

constexpr int ButtonPictureSize = 16;

// "MS Sans Serif" exists on few systems outside Windows. The fallbacks are about as wide, so
// that the longest label still fits the panel; DejaVu Sans, wider, comes last.
//
// The family is chosen once from the font database. Given the list instead, Qt looks for the
// first family, and when it is missing asks fontconfig for its fallbacks, for every font, size
// and script of the window, which took a fifth of the start-up.
QString windowFamily()
{
    static const QString family = [] {
        const QString candidates[] = {
            QStringLiteral("MS Sans Serif"),   QStringLiteral("Microsoft Sans Serif"),
            QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
            QStringLiteral("Nimbus Sans"),     QStringLiteral("DejaVu Sans")};
        for (const QString &candidate : candidates)
            if (QFontDatabase::hasFamily(candidate))
                return candidate;
        return QString(); // the toolkit's own sans serif font
    }();
    return family;
}

QFont windowFont(int pixelSize, bool bold)
{
    QFont font;
    if (!windowFamily().isEmpty())
        font.setFamily(windowFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

void fillWith(QWidget *widget, const QColor &color)
{
    setColor(widget, QPalette::Window, color);
    widget->setAutoFillBackground(true);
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

QLabel *makeLabel(const QString &text, int left, int top, QWidget *panel)
{
    auto *label = new QLabel(text, panel);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit *makeEdit(const QString &text, const QRect &geometry, QWidget *panel)
{
    auto *edit = new QLineEdit(text, panel);
    edit->setGeometry(geometry);
    setColor(edit, QPalette::Base, FieldColor);
    return edit;
}

QLineEdit *makeNameEdit(const QString &text, const QRect &geometry, QWidget *panel)
{
    QLineEdit *edit = makeEdit(text, geometry, panel);
    edit->setMaxLength(PlayerNameCapacity);
    edit->setValidator(new TWin1251Validator(edit));
    return edit;
}

// A pick-only drop-down list that looks like the edit fields beside it: the field colour,
// flat, inside an edit field's frame. Fusion paints a closed list that takes no typing as a
// raised button, a gradient lighter and darker than the Button colour that no palette makes
// flat; here the frame and the arrow come from the style as they do for an edit field and a
// list, and the text as the list draws it.
class TFlatList : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);

        QStyleOptionFrame frame;
        frame.QStyleOption::operator=(option);
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        painter.drawPrimitive(QStyle::PE_PanelLineEdit, frame);

        QStyleOption arrow(option);
        arrow.rect =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);

        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

QComboBox *makeList(const QStringList &choices, int selected, const QRect &geometry, QWidget *panel)
{
    auto *list = new TFlatList(panel);
    list->addItems(choices);
    list->setCurrentIndex(selected);
    list->setGeometry(geometry);
    // The closed list is painted with Base, as the edit fields are, and so is its open list.
    setColor(list, QPalette::Base, FieldColor);
    return list;
}

TSpinEdit *makeSpinEdit(const QRect &geometry, QWidget *panel)
{
    auto *spin = new TSpinEdit(panel);
    spin->setGeometry(geometry);
    setColor(spin, QPalette::Base, FieldColor);
    return spin;
}

QFrame *makePanel(int height, QWidget *window)
{
    auto *panel = new QFrame(window);
    panel->setFrameShape(QFrame::NoFrame);
    panel->resize(TForm1::ClientWidth, height);
    fillWith(panel, PanelColor);
    return panel;
}

// What a screen reader says of a control. The labels beside the fields are no buddies of
// theirs, so a field would go unnamed; a control with a text of its own keeps it as its name.
void describeForScreenReaders(QWidget *widget, const QString &name, const QString &description)
{
    if (!name.isEmpty())
        widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

} // namespace

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &choices, QWidget *parent)
    : QGroupBox(caption, parent), items(new QButtonGroup(this))
{
    items->setExclusive(true);
    for (int index = 0; index < choices.size(); ++index) {
        auto *item = new QRadioButton(choices.at(index), this);
        items->addButton(item, index);
    }
    if (!choices.isEmpty())
        items->button(0)->setChecked(true);
    connect(items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit selectionChanged();
    });
}

int TRadioGroup::itemIndex() const
{
    return items->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (QAbstractButton *item = items->button(index)) {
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

QAbstractButton *TRadioGroup::item(int index) const
{
    return items->button(index);
}

void TRadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    const QList<QAbstractButton *> buttons = items->buttons();
    if (buttons.isEmpty())
        return;
    // One column below the caption, the rows sharing the height evenly.
    const int top = fontMetrics().height();
    const int rowHeight = (height() - top - 4) / int(buttons.size());
    for (QAbstractButton *button : buttons)
        button->setGeometry(8, top + items->id(button) * rowHeight, width() - 16, rowHeight);
}

TSpinEdit::TSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    setRange(MinValue, MaxValue);
    setSingleStep(1);
    setValue(MinValue);
    // QSpinBox corrects text that it cannot take on Enter and when the focus leaves; by
    // default it puts the previous value back, where the field wants the nearer bound.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    lineEdit()->setMaxLength(MaxLength);
}

int TSpinEdit::textValue() const
{
    bool isNumber = false;
    const int number = cleanText().toInt(&isNumber);
    if (!isNumber)
        return MinValue;
    return std::clamp(number, MinValue, MaxValue);
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    // Whatever the correction made of the text, the field is left showing what it reads as.
    setValue(textValue());
    QSpinBox::focusOutEvent(event);
}

TForm1::TForm1()
{
    Form1 = this;

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Сетевая игра \"крестики-нолики\""));
    // The program's default font in the window's family: Qt lays out the text of an edit
    // field, and of a number field's, in the default font while it builds the field, before
    // the window's font reaches it, and that loaded a third face of its own.
    QFont defaultFont = QApplication::font();
    if (!windowFamily().isEmpty() && defaultFont.family() != windowFamily()) {
        defaultFont.setFamily(windowFamily());
        QApplication::setFont(defaultFont);
    }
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

    // What a screen reader says of each control: its name (none where the control's own text
    // serves) and its description.
    const QString nameDescription =
        QStringLiteral("Имя, которое соперник увидит в заголовке окна игры, до 30 символов.");
    const struct
    {
        QWidget *control;
        QString name;
        QString description;
    } accessibleTexts[] = {
        {RadioGroup1, QStringLiteral("Тип игры"),
         QStringLiteral("Сервер открывает игру и ждёт соперника, клиент подключается к серверу.")},
        {RadioGroup1->item(0), QString(),
         QStringLiteral("Открыть игру на этом компьютере и выбрать её правила.")},
        {RadioGroup1->item(1), QString(),
         QStringLiteral("Подключиться к игре, открытой на другом компьютере.")},
        {Panel1, QStringLiteral("Настройки сервера"),
         QStringLiteral("Имя, правила и порт игры, которую вы открываете.")},
        {Edit1, QStringLiteral("Ваше имя"), nameDescription},
        {ComboBox1, QStringLiteral("Вы играете"),
         QStringLiteral("Крестики или нолики; соперник играет другими знаками.")},
        {ComboBox2, QStringLiteral("Первый ход"),
         QStringLiteral("Кто ходит первым: вы или клиент.")},
        {ComboBox3, QStringLiteral("Количество совпадений для победы"),
         QStringLiteral("Сколько одинаковых знаков подряд по вертикали, горизонтали или "
                        "диагонали выигрывают, от 3 до 10.")},
        {ComboBox4, QStringLiteral("Размер игрового поля"),
         QStringLiteral("Число клеток по каждой стороне поля: 10, 15, 20 или 25.")},
        {SpinEdit1, QStringLiteral("Порт игры"),
         QStringLiteral("Номер TCP-порта от 1 до 65535, на котором вы ждёте соперника; он "
                        "указывает тот же номер.")},
        {Panel2, QStringLiteral("Настройки клиента"),
         QStringLiteral("Ваше имя и адрес игры, к которой вы подключаетесь.")},
        {Edit2, QStringLiteral("Ваше имя"), nameDescription},
        {Edit3, QStringLiteral("Подключиться к"),
         QStringLiteral("Имя или адрес компьютера, на котором соперник открыл игру.")},
        {SpinEdit2, QStringLiteral("Порт игры"),
         QStringLiteral("Номер порта, который выбрал соперник.")},
        {BitBtn1, QString(),
         QStringLiteral("Начать: сервер ждёт подключения, клиент подключается к серверу.")},
        {BitBtn2, QString(), QStringLiteral("Закрыть программу.")},
    };
    for (const auto &texts : accessibleTexts)
        describeForScreenReaders(texts.control, texts.name, texts.description);

    connect(RadioGroup1, &TRadioGroup::selectionChanged, this, &TForm1::RadioGroup1Click);
    // Starting the server or the client can fail with an error: it must not unwind through
    // the button's signal.
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);

    move(263, 62);

    FormCreate();

    // The window opens with the focus on the role box's selected choice (Qt would give it to
    // the first choice, whichever is selected), so that typing goes where the frame shows.
    RadioGroup1->item(RadioGroup1->itemIndex())->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    ImageList1 = loadImageList();
    makeMarkPictures(ImageList1);
    Panel1->hide();
    Panel2->hide();
    RadioGroup1->setItemIndex(1);
}

void TForm1::RadioGroup1Click()
{
    switch (RadioGroup1->itemIndex()) {
    case 0:
        Panel1->hide();
        Panel2->hide();
        setOuterHeight(Panel1->height() + TopStripHeight + DesignFrameHeight);
        Panel1->show();
        break;
    case 1:
        Panel1->hide();
        Panel2->hide();
        setOuterHeight(Panel2->height() + TopStripHeight + DesignFrameHeight);
        Panel2->show();
        break;
    default:
        break;
    }
}

void TForm1::BitBtn1Click()
{
    switch (RadioGroup1->itemIndex()) {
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
    freeMarkPictures();
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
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
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    endRun();
    event->accept();
}

bool TForm1::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Fusion draws the focus frame only in a window where the focus has moved by keyboard,
        // and showing a window clears that mark: set, the frame shows from the start.
        setAttribute(Qt::WA_KeyboardFocusChange);
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::WindowStateChange:
        // A window manager's frame is known only once the window has been mapped.
        applyOuterHeight();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanels();
}

void TForm1::placePanels()
{
    for (QFrame *panel : {Panel1, Panel2})
        panel->setGeometry(0, height() - panel->height(), width(), panel->height());
}

void TForm1::setOuterHeight(int height)
{
    chosenOuterHeight = height;
    applyOuterHeight();
}

void TForm1::applyOuterHeight()
{
    if (chosenOuterHeight <= 0)
        return;
    // Without a window manager's frame (a bare X server, or not mapped yet) the design's
    // title bar and frame are taken off, so the panels keep their design places. The
    // offscreen platform reports margins of its own, but no window manager drew them.
    static const bool platformFrames =
        QGuiApplication::platformName() != QLatin1String("offscreen") &&
        QGuiApplication::platformName() != QLatin1String("minimal");
    const int frameHeight = platformFrames ? frameGeometry().height() - geometry().height() : 0;
    const int clientHeight =
        chosenOuterHeight - (frameHeight > 0 ? frameHeight : DesignFrameHeight);
    if (clientHeight != height() || width() != ClientWidth)
        setFixedSize(ClientWidth, clientHeight);
    // A window not shown yet gets its resize event only when it is shown.
    placePanels();
}
