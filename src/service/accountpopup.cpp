/*
 * Turns a user's base64 avatar into a round pixmap and shows it, with the nickname, in a small
 * frameless panel. roundUserPicture decodes the picture and refuses oversized images by their
 * header. It scales and clips the picture to a circle and keeps up to 16 results in a static
 * cache. AccountPopup reads the global currentUser only when refresh() is called, so the caller
 * must refresh it after a sign-in or sign-out. The panel's button just emits signOutWanted, and
 * the panel hides itself as the pointer leaves.
 */
#include "service/accountpopup.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "app/logging.h"

#include "ui/metrics.h"
#include "service/user.h"
#include "widgets/styledpaint.h"

#include <QBitmap>
#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

QPixmap roundUserPicture(const QString &base64, int side, const QString &fallback)
{
    // Decoded once per picture and size; the panel asks again on every hover.
    static QCache<QString, QPixmap> cache(16);
    // The key joins the string's hash, its length and the side, so the same avatar asked for at 60
    // and at 50 pixels is cached twice.
    const QString key = QString::number(qHash(base64)) + QLatin1Char('/') + QString::number(base64.size())
                        + QLatin1Char('/') + QString::number(side);
    if (const QPixmap *known = cache.object(key))
        return *known;
    QImage image;
    if (!base64.isEmpty()) {
        // The size is read from the header first: a picture bigger than any avatar
        // needs would take gigabytes to decode.
        QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // An unreadable header gives an invalid size and is refused like an oversized one; for
        // example, 5000×300 fails on width alone.
        if (size.isValid() && size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide)
            image = reader.read();
        else
            qCWarning(lcService) << "avatar picture refused, size" << size;
    }
    // Reached for an empty string, a refused size or a failed decode; the fallback is not cached,
    // so it is fetched again on every call.
    if (image.isNull())
        return ui::picture(fallback, QSize(side, side), 1.0); // side is already the pixels wanted
    // A non-square avatar is stretched, not cropped: 120×80 becomes 60×60.
    const QPixmap scaled = QPixmap::fromImage(image).scaled(side, side, Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation);
    QPixmap round(side, side);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addRoundedRect(0, 0, side, side, 150, 150); // radii past half the side: a circle
    painter.setClipPath(circle);
    painter.drawPixmap(0, 0, scaled);
    painter.end();
    // The cache owns the copy it is given and deletes it when evicted.
    cache.insert(key, new QPixmap(round));
    return round;
}

RoundPicture::RoundPicture(QWidget *parent) : QLabel(parent)
{
    // With scaled contents, the 60-pixel picture from refresh() is drawn shrunk to 50×50.
    setFixedSize(50, 50);
    setScaledContents(true);
}

void RoundPicture::setPicture(const QPixmap &picture)
{
    setPixmap(picture);
}

AccountPopup::AccountPopup(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), m_picture(new RoundPicture(this)),
      m_nick(new QLabel(this)), m_signOut(new QPushButton(Velmora::tr("退出登录"), this))
{
    addDialogFrame(this);
    setFixedWidth(200);
    m_nick->setFont(textFont);
    m_nick->setAlignment(Qt::AlignCenter);
    m_nick->setProperty("look", QStringLiteral("text"));
    m_signOut->setFont(textFont);
    m_signOut->setCursor(Qt::PointingHandCursor);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    connect(m_signOut, &QPushButton::clicked, this, &AccountPopup::signOut);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_nick);
    layout->addWidget(m_signOut);
}

void AccountPopup::refresh()
{
    // With no signed-in user, the empty string leads straight to the "default_avatar" picture.
    m_picture->setPicture(roundUserPicture(currentUser ? currentUser->headImgBase64 : QString(), 60,
                                           QStringLiteral("default_avatar")));
    m_nick->setText(currentUser ? currentUser->nickName : QString());
    // The width stays fixed at 200, so only the height follows the nickname's wrapped text.
    adjustSize();
}

void AccountPopup::signOut()
{
    // Signing out itself is left to whatever is connected to signOutWanted.
    emit signOutWanted();
}

void AccountPopup::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void AccountPopup::leaveEvent(QEvent *event)
{
    // Leaving the panel ends the visit, as leaving the button does.
    hide();
    QWidget::leaveEvent(event);
}
