/*
 * Builds a support dialog laid out like ContactDialog, with a header, a notice and a QR code of
 * the support address. Here each widget is styled by its own inline style sheet, and icons are
 * loaded straight from resource paths. CloseBtn swaps between two icon files on hover while its
 * sheet paints the hover background. The dialog is modal, frameless and deletes itself on close,
 * and its header strip lets the mouse move it.
 */
#include "widgets/contactus.h"

#include "widgets/styledpaint.h"
#include "ui/metrics.h"
#include "ui/appstate.h"
#include "ui/qrimage.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QCoreApplication>

// Takes resource file paths rather than icon names, and each hover change builds a new QIcon from
// them.
CloseBtn::CloseBtn(const QString &hoverIcon, const QString &normalIcon, QWidget *parent)
    : QPushButton(parent), m_hoverIcon(hoverIcon), m_normalIcon(normalIcon)
{
}

void CloseBtn::enterEvent(QEvent *event)
{
    setIcon(QIcon(m_hoverIcon));
    QPushButton::enterEvent(event);
}

void CloseBtn::leaveEvent(QEvent *event)
{
    setIcon(QIcon(m_normalIcon));
    QPushButton::leaveEvent(event);
}

// The strip's right edge, m_width - 50, reads m_width, so m_width has to come before m_drag in the
// class's declared field order.
ContactUS::ContactUS(QWidget *parent)
    : QDialog(parent), m_width(contactDialogSize().width()),
      m_height(contactDialogSize().height()), m_drag(0, m_width - 50, 0, 45)
{
    addDialogFrame(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    // The type selector names this class, so the background and border apply to the dialog and not
    // to its children, which are other classes.
    setStyleSheet(QStringLiteral("ContactUS{background-color:white;border:1px solid #55585C;}"));

    auto *header = new QWidget(this);
    // The QWidget type selector matches the header and every widget inside it, so the caption and
    // close button also get this background unless their own sheets set one.
    header->setStyleSheet(QStringLiteral("QWidget{background-color:white;}"));
    header->setFixedHeight(contactHeaderSize().height());
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(10, 0, 0, 2);
    auto *caption = new QPushButton(QIcon(QStringLiteral(":/icons/icons/logindialoglabel.png")),
                                    QCoreApplication::translate("Velmora", "联系客服"), header);
    caption->setFixedHeight(contactHeaderSize().height());
    // With no border, the caption button draws as flat text beside its icon.
    caption->setStyleSheet(QStringLiteral("QPushButton{border:0px;color:#484848;}"));
    caption->setFont(textFont);
    auto *close = new CloseBtn(QStringLiteral(":/icons/icons/close_white.png"),
                               QStringLiteral(":/icons/icons/close_dialog.png"), header);
    close->setFixedSize(closeButtonSize());
    close->setObjectName(QStringLiteral("closeButton"));
    // Matches the normal icon path passed above, so the first paint agrees with what leaveEvent
    // restores.
    close->setIcon(QIcon(QStringLiteral(":/icons/icons/close_dialog.png")));
    close->setCursor(Qt::PointingHandCursor);
    // The sheet paints the hover background, while the icon swap on hover comes from CloseBtn's
    // enter and leave handlers.
    close->setStyleSheet(QStringLiteral(
        "QPushButton{border:0px;border-radius: none; background-color:none;}"
        "QPushButton:hover{background-color:#CB3B3B;}"));
    connect(close, &QPushButton::clicked, this, &ContactUS::onClose);
    headerLayout->addWidget(caption);
    headerLayout->addStretch(2);
    headerLayout->addWidget(close);

    auto *noticeRow = new QWidget(this);
    noticeRow->setObjectName(QStringLiteral("headerWidget"));
    auto *noticeLayout = new QHBoxLayout(noticeRow);
    noticeLayout->setAlignment(Qt::AlignHCenter);
    noticeLayout->setSpacing(0);
    noticeLayout->setContentsMargins(0, 30, 0, 10);
    auto *notice = new QLabel(QCoreApplication::translate("Velmora", "请您关注公众号联系客服即可"), noticeRow);
    notice->setStyleSheet(QStringLiteral("QLabel{color:red;}"));
    notice->setFont(largeTextFont);
    noticeLayout->addWidget(notice);

    auto *pictureRow = new QWidget(this);
    auto *pictureRowLayout = new QHBoxLayout(pictureRow);
    m_centerWidget = new QWidget(pictureRow);
    m_centerWidget->setObjectName(QStringLiteral("centerWidget"));
    // The ID selector confines this rule to the centre widget, leaving the QR label inside it
    // unaffected.
    m_centerWidget->setStyleSheet(QStringLiteral("QWidget#centerWidget{border:0px;}"));
    pictureRowLayout->addWidget(m_centerWidget, 0, Qt::AlignCenter);
    m_centerLayout = new QVBoxLayout(m_centerWidget);
    m_centerLayout->setSpacing(0);
    m_centerLayout->setAlignment(Qt::AlignCenter);
    m_centerLayout->setContentsMargins(pathButtonSize().width(), 5, pathButtonSize().width(), 0);
    m_picture = new QLabel(m_centerWidget);
    m_picture->setFixedSize(contactCodeSize());
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setScaledContents(true);
    // The support address itself, so a phone can open it.
    m_picture->setPixmap(QPixmap::fromImage(makeQrImage(supportChatUrl, 8)));
    m_centerLayout->addWidget(m_picture, 0, Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(noticeRow);
    layout->addWidget(pictureRow);
    layout->addStretch(1);
    layout->setSpacing(0);
    layout->setContentsMargins(1, 1, 1, contactFooterSize().height());
}

bool ContactUS::inDragStrip(const QPoint &pos) const
{
    return m_drag.contains(pos);
}

void ContactUS::onClose()
{
    close();
}

void ContactUS::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event->pos());
}

// Moves the window only while the program itself is dragging; global coordinates are used because
// the window moves under the cursor.
void ContactUS::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event->globalPos());
}

void ContactUS::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}
