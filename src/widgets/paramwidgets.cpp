/*
 * Builds the settings column's widgets: right-aligned captions, the large submit button in a light
 * or orange look, and a styled combo box. SettingsColumnFrame lays them out in the owner widget: a
 * titled frame with a two-column grid of caption and control, extra full-width rows, and the
 * submit button under the frame. Rows go in through addRow and addFrameRow. placeRowsAtBottom must
 * be called before the frame rows it should move down.
 */
#include "widgets/paramwidgets.h"

#include "ui/metrics.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QCoreApplication>

ParamLabel::ParamLabel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(textFont);
    setStyleSheet(QStringLiteral("QLabel{color:#484848;}"));
}

SubmitBtn::SubmitBtn(const QString &iconPath, const QString &text, bool light, QWidget *parent)
    : QPushButton(text, parent)
{
    // The icon path is accepted but not used; the button shows text only.
    Q_UNUSED(iconPath)
    QFont font(largeTextFont);
    font.setWeight(63);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    setFont(font);
    setFixedHeight(submitButtonSize().height());
    setCursor(Qt::PointingHandCursor);
    // light gives a grey outline with a grey hover; otherwise the fill is orange with white text.
    if (light)
        setStyleSheet(QStringLiteral(
            "QPushButton{border:2px solid #E2E2E2; border-radius:5px;padding-left:5;"
            "padding-right:5;}QPushButton:hover{background-color:#F0F0F0;}"));
    else
        setStyleSheet(QStringLiteral(
            "QPushButton{background-color:#FF9F00;color:white;border-radius:5px;padding-left:5;"
            "padding-right:5;}QPushButton:hover{background-color:#F7B03B;}"));
}

SettingCombo::SettingCombo(QWidget *parent)
    : QComboBox(parent), m_delegate(new QStyledItemDelegate())
{
    // Without a styled delegate the drop-down list ignores the style sheet's item height.
    setItemDelegate(m_delegate);
    setObjectName(QStringLiteral("itemDelegate"));
    setFont(textFont);
    setFixedHeight(comboBoxSize().height());
    // The column decides the width; a long entry is cut short rather than widening it.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    // The tooltip follows the current text, so an entry cut short by the narrow box can still be
    // read in full.
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
    const QString arrow = isSmallScreen ? QStringLiteral("down_arrow_small.png")
                                        : QStringLiteral("down_arrow.png");
    setStyleSheet(QStringLiteral(
        // The text stops where the arrow begins (a long drive name is cut, not overdrawn).
        "QComboBox{border:1px solid #027DF0;border-radius:5px;padding-left:5px;padding-right:%1px;"
        "color:#484848;}"
        "QComboBox::drop-down{border:0px;subcontrol-origin:padding; subcontrol-position:top right;"
        "width:%1px;border-left-style:solid;border-top-right-radius:3px;"
        "border-bottom-right-radius:3px;}"
        "QComboBox::down-arrow {image:url(:/icons/icons/%2);}"
        "QComboBox QAbstractItemView::item{height:%3;color:#484848;}")
                      .arg(isSmallScreen ? 30 : 50)
                      .arg(arrow)
                      .arg(isSmallScreen ? 40 : 45));
    // A thin rounded handle with zero-height arrow buttons and no page fill.
    view()->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{border: none;background: white; width:10px;margin: 0px 0 0px 0;}"
        "QScrollBar::handle:vertical{background: Gainsboro;min-height: 20px;border-radius: 5px;"
        "border: none;}"
        "QScrollBar::add-line:vertical{border: 0px solid grey;background: #32CC99;height: 0px;"
        "subcontrol-position: bottom;subcontrol-origin: margin;}"
        "QScrollBar::sub-line:vertical{border: 0px solid grey;background: #32CC99;height: 0px;"
        "subcontrol-position: top;subcontrol-origin: margin;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background: none;"
        "width: 0px;height: 0px;}"));
}

SettingCombo::~SettingCombo()
{
    // The view keeps a raw pointer to the delegate; detach it before deleting.
    // (QComboBox::setItemDelegate would delete the old one itself.)
    view()->setItemDelegate(nullptr);
    delete m_delegate;
}


// The owner gets a new layout here, so it must not have one yet; the submit button ends up below
// the frame.
SettingsColumnFrame::SettingsColumnFrame(QWidget *owner, SubmitBtn *submit)
    : m_grid(nullptr), m_frameLayout(nullptr), m_gridWidget(new QWidget(owner))
{
    m_gridWidget->setObjectName(QStringLiteral("gridWidget"));
    m_grid = new QGridLayout(m_gridWidget);
    m_grid->setSpacing(settingsSpacingSize().height());
    m_grid->setContentsMargins(10, 10, 10, 10);
    // With stretch 2 to 4, captions take about a third of the width and controls the rest.
    m_grid->setColumnStretch(0, 2);
    m_grid->setColumnStretch(1, 4);

    auto *header = new QWidget(owner);
    header->setFixedHeight(settingsHeaderSize().height());
    header->setStyleSheet(QStringLiteral(
        "QLabel{padding-left:15;background-color:#E2E2E2; border-top-left-radius:8px; "
        "border-top-right-radius:8px;}"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(10, 5, 0, 0);
    auto *caption = new QPushButton(QIcon(QStringLiteral(":/icons/icons/setting.png")),
                                    QCoreApplication::translate("Velmora", "设置"), header);
    caption->setStyleSheet(QStringLiteral("QPushButton{border:0px;color:#484848;}"));
    caption->setFont(textFont);
    headerLayout->addWidget(caption);
    headerLayout->addStretch(1);

    auto *frame = new QWidget(owner);
    frame->setObjectName(QStringLiteral("parHeaderWidget"));
    frame->setStyleSheet(
        QStringLiteral("QWidget#parHeaderWidget{border:2px solid #E2E2E2;border-radius:8px;}"));
    m_frameLayout = new QVBoxLayout(frame);
    m_frameLayout->setSpacing(0);
    m_frameLayout->setContentsMargins(0, 0, 0, 20);
    m_frameLayout->addWidget(header);
    m_frameLayout->addWidget(m_gridWidget);
    // The frame holds the header, the grid and a trailing stretch, in that order; addFrameRow
    // depends on that order.
    m_frameLayout->addStretch(1);

    auto *layout = new QVBoxLayout(owner);
    layout->setSpacing(10);
    layout->setContentsMargins(5, 0, 0, 0);
    layout->addWidget(frame);
    layout->addWidget(submit);
}

// The caller picks the row; the caption goes in column 0 and the control spans columns 1 to 3.
// Using a row twice puts both pairs in the same cells.
void SettingsColumnFrame::addRow(int row, const QString &caption, QWidget *control)
{
    auto *label = new ParamLabel(m_gridWidget);
    label->setText(caption);
    m_grid->addWidget(label, row, 0, 1, 1);
    m_grid->addWidget(control, row, 1, 1, 3);
}

void SettingsColumnFrame::addFrameRow(QWidget *widget)
{
    if (m_rowsAtBottom)
        m_frameLayout->addWidget(widget);
    else // keep the trailing stretch last
        m_frameLayout->insertWidget(m_frameLayout->count() - 1, widget);
}

void SettingsColumnFrame::placeRowsAtBottom()
{
    // Only rows added afterwards move below the stretch; rows already added stay under the grid.
    m_rowsAtBottom = true; // the stretch after the grid now sits above the panel rows
}
