#include "widgets/settingwidgets.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "ui/style.h"
#include "widgets/outputfolderpicker.h"
#include "ui/appstate.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QSettings>
#include <QLineEdit>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

SettingLabel::SettingLabel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(textFont);
}

StartButton::StartButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    QFont font(largeTextFont);
    font.setWeight(63);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    setFont(font);
    setFixedHeight(submitButtonSize().height());
    setCursor(Qt::PointingHandCursor);
}

SettingCombo::SettingCombo(QWidget *parent)
    : QComboBox(parent), m_delegate(new QStyledItemDelegate())
{
    // Without a styled delegate the drop-down list ignores the style sheet's item height.
    setItemDelegate(m_delegate);
    setFont(textFont);
    setFixedHeight(comboBoxSize().height());
    // The column decides the width; a long entry is cut short rather than widening it.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
    style::markCompact(this);
}

CopiesCombo::CopiesCombo(QWidget *parent) : SettingCombo(parent)
{
    for (int n = 1; n <= 10; ++n)
        addItem(Velmora::tr("%1 份").arg(n), n);
    setToolTip(Velmora::tr("每份刻完并校验后弹出光盘，放入下一张空白光盘即继续"));
    // The tool tip says how copies go, not the number shown.
    disconnect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

int CopiesCombo::copies() const
{
    return qMax(1, currentData().toInt());
}

QString SettingCombo::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width());
}

// QComboBox cuts a long text at the field's edge, which can read as another, real
// name ("虚拟刻录机（光盘" for the virtual recorder's longer one): it is elided instead.
void SettingCombo::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

SettingCombo::~SettingCombo()
{
    // The view keeps a raw pointer to the delegate; detach it before deleting.
    // (QComboBox::setItemDelegate would delete the old one itself.)
    view()->setItemDelegate(nullptr);
    delete m_delegate;
}


SettingsColumnFrame::SettingsColumnFrame(QWidget *owner, StartButton *submit)
    : m_owner(owner), m_grid(nullptr), m_frameLayout(nullptr), m_gridWidget(new QWidget(owner))
{
    m_grid = new QGridLayout(m_gridWidget);
    m_grid->setSpacing(settingsSpacingSize().height());
    m_grid->setContentsMargins(10, 10, 10, 10);
    m_grid->setColumnStretch(0, 2);
    m_grid->setColumnStretch(1, 4);

    auto *header = new QWidget(owner);
    header->setFixedHeight(settingsHeaderSize().height());
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(10, 5, 0, 0);
    auto *caption = new QPushButton(ui::icon(QStringLiteral("setting")),
                                    Velmora::tr("设置"), header);
    caption->setProperty("look", QStringLiteral("caption"));
    caption->setFont(textFont);
    caption->setFocusPolicy(Qt::NoFocus); // a heading, nothing to press
    headerLayout->addWidget(caption);
    headerLayout->addStretch(1);

    auto *frame = new QWidget(owner);
    frame->setObjectName(QStringLiteral("settingsFrame"));
    m_frameLayout = new QVBoxLayout(frame);
    m_frameLayout->setSpacing(0);
    m_frameLayout->setContentsMargins(0, 0, 0, 20);
    m_frameLayout->addWidget(header);
    m_frameLayout->addWidget(m_gridWidget);
    m_frameLayout->addStretch(1);

    auto *layout = new QVBoxLayout(owner);
    layout->setSpacing(10);
    layout->setContentsMargins(5, 0, 0, 0);
    layout->addWidget(frame);
    layout->addWidget(submit);
}

// A caption as a control's name: without its colon.
static QString nameOf(const QString &caption)
{
    return QString(caption).remove(QRegularExpression(QStringLiteral("[：:]\\s*$")));
}

void SettingsColumnFrame::addRow(int row, const QString &caption, QWidget *control)
{
    auto *label = new SettingLabel(m_gridWidget);
    label->setText(caption);
    // The caption names the control for screen readers (its own text, or its combo's).
    QWidget *named = control;
    if (control->focusPolicy() == Qt::NoFocus) { // a box holding the control: its combo, or its field
        named = control->findChild<QComboBox *>();
        if (!named)
            named = control->findChild<QLineEdit *>();
    }
    if (named) {
        label->setBuddy(named);
        named->setAccessibleName(nameOf(caption));
    }
    if (named && named != control && named->maximumHeight() < QWIDGETSIZE_MAX) {
        // A box with a hint under its combo: the caption stands beside the combo, not
        // halfway down the hint.
        label->setFixedHeight(named->maximumHeight());
        m_grid->addWidget(label, row, 0, 1, 1, Qt::AlignTop);
    } else {
        m_grid->addWidget(label, row, 0, 1, 1);
    }
    m_grid->addWidget(control, row, 1, 1, 3);
}

void SettingsColumnFrame::addFrameRow(QWidget *widget)
{
    if (m_rowsAtBottom)
        m_frameLayout->addWidget(widget);
    else // keep the trailing stretch last
        m_frameLayout->insertWidget(m_frameLayout->count() - 1, widget);
}

OutputFolderPicker *SettingsColumnFrame::addOutputFolder(const QString &caption, const QString &folder)
{
    QWidget *owner = m_owner;
    auto *strip = new QWidget(owner);
    strip->setFixedHeight(50);
    strip->setObjectName(QStringLiteral("outputStrip"));
    auto *stripLayout = new QHBoxLayout(strip);
    auto *title = new QPushButton(ui::icon(QStringLiteral("change_dir_title")), caption, strip);
    title->setFlat(true);
    title->setFont(textFont);
    title->setProperty("look", QStringLiteral("caption"));
    title->setFocusPolicy(Qt::NoFocus); // a heading, nothing to press
    stripLayout->addWidget(title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    addFrameRow(strip);
    auto *picker = new OutputFolderPicker(owner);
    picker->setPath(folder);
    picker->lineEdit()->setAccessibleName(nameOf(caption));
    addFrameRow(picker);
    return picker;
}

void SettingsColumnFrame::placeRowsAtBottom()
{
    m_rowsAtBottom = true; // the stretch after the grid now sits above the panel rows
}

WrappingCheckBox::WrappingCheckBox(const QString &text, QWidget *parent)
    : QWidget(parent), m_box(new QCheckBox(this)), m_label(new QLabel(text, this))
{
    m_box->setFont(textFont);
    m_box->setAccessibleName(text);
    m_label->setFont(textFont);
    m_label->setWordWrap(true);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->installEventFilter(this);
    // Wraps rather than asking for the width of its whole text.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::MinimumExpanding);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_box, 0, Qt::AlignTop);
    layout->addWidget(m_label, 1);
}

bool WrappingCheckBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_box->isEnabled()) {
        m_box->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace remembered {
namespace {
QString keyOf(const QString &key)
{
    return QStringLiteral("choices/") + key;
}
} // namespace

void combo(QComboBox *box, const QString &key)
{
    const QVariant kept = appSettings()->value(keyOf(key));
    if (kept.isValid()) {
        for (int i = 0; i < box->count(); ++i) {
            if (box->itemData(i).toString() == kept.toString()) {
                box->setCurrentIndex(i);
                break;
            }
        }
    }
    QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [box, key](int index) {
        appSettings()->setValue(keyOf(key), box->itemData(index).toString());
    });
}

void text(QLineEdit *field, const QString &key)
{
    const QString kept = appSettings()->value(keyOf(key)).toString();
    if (!kept.isEmpty())
        field->setText(kept);
    QObject::connect(field, &QLineEdit::textEdited, field, [key](const QString &typed) {
        // Emptied: the default again next time.
        if (typed.trimmed().isEmpty())
            appSettings()->remove(keyOf(key));
        else
            appSettings()->setValue(keyOf(key), typed);
    });
}

void check(QAbstractButton *box, const QString &key)
{
    const QVariant kept = appSettings()->value(keyOf(key));
    if (kept.isValid())
        box->setChecked(kept.toBool());
    QObject::connect(box, &QAbstractButton::clicked, box, [key](bool on) { appSettings()->setValue(keyOf(key), on); });
}

bool chosen(const QString &key)
{
    return appSettings()->contains(keyOf(key));
}
} // namespace remembered
