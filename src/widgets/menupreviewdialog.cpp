#include "widgets/menupreviewdialog.h"
#include "widgets/styledpaint.h"
#include "app/translate.h"
#include "ui/icons.h"
#include "ui/metrics.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

MenuPreviewDialog::MenuPreviewDialog(QWidget *parent)
    : QDialog(parent), m_picture(new QLabel(this)), m_close(new QPushButton(Velmora::tr("关闭"), this))
{
    setWindowTitle(Velmora::tr("菜单预览"));
    setWindowIcon(ui::icon(QStringLiteral("note")));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setModal(true);

    m_picture->setObjectName(QStringLiteral("menuPreview"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFont(textFont);
    m_picture->setText(Velmora::tr("正在生成预览…"));
    m_picture->setMinimumSize(320, 240);
    m_close->setFont(textFont);
    m_close->setFixedSize(dialogButtonSize());
    m_close->setDefault(true);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(m_picture, 1);
    layout->addWidget(m_close, 0, Qt::AlignRight);
}

void MenuPreviewDialog::setPicture(const QImage &page)
{
    m_page = page;
    if (page.isNull()) {
        m_picture->setText(Velmora::tr("无法生成菜单预览"));
        return;
    }
    // As the disc shows it where the screen has room, smaller where it has not (a
    // 1024x576 PAL 16:9 page on a small or scaled screen), drawn for the screen's pixels.
    QSize shown = page.size();
    if (const QScreen *place = screen()) {
        const QSize room = place->availableGeometry().size() - QSize(80, 140);
        if (!room.isEmpty() && (shown.width() > room.width() || shown.height() > room.height()))
            shown = shown.scaled(room, Qt::KeepAspectRatio);
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap drawn = QPixmap::fromImage(page.scaled(shown * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    drawn.setDevicePixelRatio(ratio);
    m_picture->setMinimumSize(shown);
    m_picture->setPixmap(drawn);
    adjustSize();
    // The picture comes after the dialog opened: grown, it is placed again on the screen.
    if (isVisible())
        keepOnScreen(this);
}
