/*
 * Shows a frameless, modal support dialog with a header holding a caption and close button, a
 * notice line, and a QR code of the support address. Its look comes from object names and "look"
 * properties that the application's style sheet selects on, and its icons come from ui::icon
 * names. Pressing and dragging inside the header strip moves the window through DragStrip, which
 * the dialog's own mouse events feed.
 */
#include "widgets/contactdialog.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "widgets/styledpaint.h"
#include "ui/metrics.h"
#include "ui/appstate.h"
#include "ui/qrimage.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

// Holds only the two icon names; nothing shows until an icon is set, so the owner sets the first
// one itself.
DialogCloseButton::DialogCloseButton(const QString &hoverIcon, const QString &normalIcon, QWidget *parent)
    : QPushButton(parent), m_hoverIcon(hoverIcon), m_normalIcon(normalIcon)
{
}

void DialogCloseButton::enterEvent(QEvent *event)
{
    setIcon(ui::icon(m_hoverIcon));
    QPushButton::enterEvent(event);
}

void DialogCloseButton::leaveEvent(QEvent *event)
{
    setIcon(ui::icon(m_normalIcon));
    QPushButton::leaveEvent(event);
}

// m_drag is built from m_width, which works only because m_width is declared before m_drag;
// reordering those fields would hand it an unset width. The strip takes x from 1 to m_width - 51
// and y from 1 to 44, leaving out the right 50 pixels where the header layout puts the close
// button.
ContactDialog::ContactDialog(QWidget *parent)
    : QDialog(parent), m_width(contactDialogSize().width()),
      m_height(contactDialogSize().height()), m_drag(0, m_width - 50, 0, 45)
{
    addDialogFrame(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setModal(true);
    // The dialog is freed once closed, so no caller may use its pointer after onClose or any other
    // close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("dialogHeader"));
    header->setFixedHeight(contactHeaderSize().height());
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(10, 0, 0, 2);
    auto *caption = new QPushButton(ui::icon(QStringLiteral("dialog_caption")),
                                    Velmora::tr("联系客服"), header);
    caption->setFixedHeight(contactHeaderSize().height());
    caption->setProperty("look", QStringLiteral("caption"));
    caption->setFont(textFont);
    auto *close = new DialogCloseButton(QStringLiteral("close_white"),
                               QStringLiteral("close_dialog"), header);
    close->setFixedSize(closeButtonSize());
    close->setObjectName(QStringLiteral("closeButton"));
    // The same name as the button's normal icon, so the first paint matches what leaveEvent
    // restores.
    close->setIcon(ui::icon(QStringLiteral("close_dialog")));
    close->setCursor(Qt::PointingHandCursor);
    close->setProperty("look", QStringLiteral("windowButton"));
    connect(close, &QPushButton::clicked, this, &ContactDialog::onClose);
    headerLayout->addWidget(caption);
    headerLayout->addStretch(2);
    headerLayout->addWidget(close);

    auto *noticeRow = new QWidget(this);
    auto *noticeLayout = new QHBoxLayout(noticeRow);
    noticeLayout->setAlignment(Qt::AlignHCenter);
    noticeLayout->setSpacing(0);
    noticeLayout->setContentsMargins(0, 30, 0, 10);
    auto *notice = new QLabel(Velmora::tr("请您关注公众号联系客服即可"), noticeRow);
    notice->setObjectName(QStringLiteral("contactNotice"));
    notice->setFont(largeTextFont);
    noticeLayout->addWidget(notice);

    auto *pictureRow = new QWidget(this);
    auto *pictureRowLayout = new QHBoxLayout(pictureRow);
    m_centerWidget = new QWidget(pictureRow);
    pictureRowLayout->addWidget(m_centerWidget, 0, Qt::AlignCenter);
    m_centerLayout = new QVBoxLayout(m_centerWidget);
    m_centerLayout->setSpacing(0);
    m_centerLayout->setAlignment(Qt::AlignCenter);
    m_centerLayout->setContentsMargins(pathButtonSize().width(), 5, pathButtonSize().width(), 0);
    m_picture = new QLabel(m_centerWidget);
    m_picture->setFixedSize(contactCodeSize());
    m_picture->setAlignment(Qt::AlignCenter);
    // Stretches the QR image to the label's fixed contactCodeSize, whatever size makeQrImage
    // returns.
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

bool ContactDialog::inDragStrip(const QPoint &pos) const
{
    return m_drag.contains(pos);
}

void ContactDialog::onClose()
{
    close();
}

// Every press is recorded, but only one inside the strip starts a move; these events are not
// passed on to QDialog.
void ContactDialog::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(this, event->pos());
}

void ContactDialog::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event->globalPos());
}

void ContactDialog::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}
