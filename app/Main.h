// The setup window: the role, the settings of that role, OK and Cancel. It keeps no copy of
// the chosen values; the game windows read them straight from its controls.
#pragma once

#include "MarkPictures.h"

#include <QGroupBox>
#include <QSpinBox>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// A framed group of radio buttons in one column; itemIndex() is -1 with no choice selected.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    TRadioGroup(const QString &caption, const QStringList &choices, QWidget *parent);

    int itemIndex() const;
    void setItemIndex(int index);
    QAbstractButton *item(int index) const;

signals:
    // The selected choice has changed, by the user or by code.
    void selectionChanged();

private:
    void resizeEvent(QResizeEvent *event) override;

    QButtonGroup *items;
};

// A number field with arrows. Digits only, at most six of them; when the focus leaves, a value
// outside the range is pulled to the nearer bound and an emptied field reads as the minimum.
class TSpinEdit : public QSpinBox
{
    Q_OBJECT

public:
    static constexpr int MinValue = 1;
    static constexpr int MaxValue = 999999;
    static constexpr int MaxLength = 6;

    explicit TSpinEdit(QWidget *parent);

    // The field's text as a whole number within the range; text that is no number reads as 1.
    int textValue() const;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    // Design sizes, in pixels.
    static constexpr int ClientWidth = 246;
    static constexpr int TopStripHeight = 80;    // role box and buttons, above the panel
    static constexpr int DesignFrameHeight = 30; // title bar and frame of the design
    static constexpr int ServerPanelHeight = 266;
    static constexpr int ClientPanelHeight = 128;
    static constexpr int ServerOuterHeight = ServerPanelHeight + TopStripHeight + DesignFrameHeight;
    static constexpr int ClientOuterHeight = ClientPanelHeight + TopStripHeight + DesignFrameHeight;

    TRadioGroup *RadioGroup1;
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel

    QFrame *Panel1; // server settings
    QLabel *Label1;
    QLineEdit *Edit1; // server player's name
    QLabel *Label2;
    QComboBox *ComboBox1; // server's piece
    QLabel *Label3;
    QComboBox *ComboBox2; // first move
    QLabel *Label4;
    QComboBox *ComboBox3; // marks in a row that win
    QLabel *Label5;
    QComboBox *ComboBox4; // cells per side
    QLabel *Label8;
    TSpinEdit *SpinEdit1; // server port

    QFrame *Panel2; // client settings
    QLabel *Label6;
    QLineEdit *Edit2; // client player's name
    QLabel *Label7;
    QLineEdit *Edit3; // host to connect to
    QLabel *Label9;
    TSpinEdit *SpinEdit2; // client port

    TImageList ImageList1;

    // The window's outer height, title bar and frame included, as the role switch last set it.
    int outerHeight() const { return chosenOuterHeight; }

    void FormCreate();
    void RadioGroup1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void FormDestroy();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setOuterHeight(int height);
    void applyOuterHeight();
    void placePanels();

    int chosenOuterHeight = 0;
};

extern TForm1 *Form1;
