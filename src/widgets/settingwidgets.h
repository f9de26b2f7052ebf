#pragma once
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

class QGridLayout;
class QStyledItemDelegate;
class QVBoxLayout;

class SettingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SettingLabel(QWidget *parent);
};

// The large start button under a settings column.
class StartButton : public QPushButton
{
    Q_OBJECT
public:
    StartButton(const QString &text, QWidget *parent);
};

class SettingCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit SettingCombo(QWidget *parent);
    ~SettingCombo() override;

    // The current text as the box shows it: whole where it fits, else cut with "…"
    // (the whole text is the tooltip).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStyledItemDelegate *m_delegate;
};

// "份数": how many discs of the same content, one after another (1 to 10).
class CopiesCombo : public SettingCombo
{
    Q_OBJECT
public:
    explicit CopiesCombo(QWidget *parent);
    int copies() const;
};

// The frame every settings column is built in: a "设置" header strip, a grid of
// caption + control rows, room for panel rows, and the submit button below.

// A check box whose text wraps within the settings column (a long choice must not widen
// the column over the list); a click on the text ticks it, as on a plain box's.
class WrappingCheckBox : public QWidget
{
    Q_OBJECT
public:
    WrappingCheckBox(const QString &text, QWidget *parent);
    class QCheckBox *box() const { return m_box; }
    QLabel *label() const { return m_label; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class QCheckBox *m_box;
    QLabel *m_label;
};

class OutputFolderPicker;

class SettingsColumnFrame
{
public:
    SettingsColumnFrame(QWidget *owner, StartButton *submit);

    // Row r: caption in column 0, control across columns 1..3.
    void addRow(int row, const QString &caption, QWidget *control);
    // A panel's own row below the grid (the ISO panel's output folder).
    void addFrameRow(QWidget *widget);
    // The output folder's rows: a captioned strip, then the picker (made here, starting
    // at folder).
    OutputFolderPicker *addOutputFolder(const QString &caption, const QString &folder);
    // Panel rows go to the bottom of the frame, below the free space.
    void placeRowsAtBottom();
    QGridLayout *grid() const { return m_grid; }

private:
    QWidget *m_owner;
    QGridLayout *m_grid;
    QVBoxLayout *m_frameLayout;
    QWidget *m_gridWidget;
    bool m_rowsAtBottom = false;
};

class QAbstractButton;
class QComboBox;
class QLineEdit;

// Choices kept between runs (in the program's settings, under "choices/<key>"): each is
// restored now when there is one, and stored when the user makes it, never when the
// program changes it (the aspect following the first video). A combo's choice is kept by
// its item's data, so a language change or a new item does not shift it.
namespace remembered {
void combo(QComboBox *box, const QString &key);
// Text the user typed (a disc's name): a field left at its default stays unkept.
void text(QLineEdit *field, const QString &key);
void check(QAbstractButton *box, const QString &key);
// Whether the user ever chose one (the program's own guess then gives way).
bool chosen(const QString &key);
} // namespace remembered
