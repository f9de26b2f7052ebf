#include "widgets/droparea.h"

#include "app/logging.h"
#include "ui/metrics.h"
#include "widgets/styledpaint.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>
#include <QCoreApplication>

bool dropFileQualifies(const QString &filePath, const QStringList &accepted)
{
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    for (const QString &entry : accepted) {
        if (entry.endsWith(suffix))
            return true;
    }
    return false;
}

bool dropUrlsQualify(const QList<QUrl> &urls, const QStringList &accepted)
{
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir()) {
            const QFileInfoList files =
                QDir(info.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Unsorted);
            for (const QFileInfo &file : files) {
                if (dropFileQualifies(file.fileName(), accepted))
                    return true;
            }
        } else if (info.isFile() && dropFileQualifies(info.fileName(), accepted)) {
            return true;
        }
    }
    return false;
}

DropAreaPrompt::DropAreaPrompt(QWidget *parent)
    : QWidget(parent), m_text(new QLabel(this)),
      m_picture(QStringLiteral(":/icons/icons/center_add.png")), m_note(new QLabel(this))
{
    setCursor(Qt::PointingHandCursor);

    auto *pictureRow = new QWidget(this);
    auto *pictureLayout = new QHBoxLayout(pictureRow);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->setSpacing(0);
    pictureLayout->setAlignment(Qt::AlignCenter);
    auto *picture = new QLabel(pictureRow);
    picture->setFixedSize(dropIconSize());
    picture->setAlignment(Qt::AlignCenter);
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap::fromImage(m_picture));
    pictureLayout->addWidget(picture);

    m_text->setObjectName(QStringLiteral("textLabel"));
    m_text->setText(QCoreApplication::translate("Velmora", "点击添加文件 或 拖拽文件到此处"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(QFont(largeTextFont));
    m_text->setStyleSheet(QStringLiteral("QLabel{color:#484848;}"));

    m_note->setObjectName(QStringLiteral("noteLable"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setFont(largeTextFont);
    m_note->setStyleSheet(QStringLiteral("QLabel{color:#8991C1;}"));

    auto *spacer = new QWidget(this);
    spacer->setFixedHeight(15);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(10);
    layout->addWidget(pictureRow);
    layout->addWidget(spacer);
    layout->addWidget(m_text);
    layout->addWidget(m_note);
}

void DropAreaPrompt::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

void DropAreaPrompt::enterEvent(QEvent *)
{
    m_text->setStyleSheet(
        QStringLiteral("QLabel{border:0px;background-color:white;color:#027DF0;}"));
}

void DropAreaPrompt::leaveEvent(QEvent *)
{
    m_text->setStyleSheet(QStringLiteral("QLabel{color:#484848;}"));
}

void DropAreaPrompt::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

DropArea::DropArea(const QString &noteText, QWidget *parent)
    : QWidget(parent), m_content(new DropAreaPrompt(this))
{
    setStyleSheet(QStringLiteral(
        "DropArea{background-color:white;border:2px solid #E4E4E4;border-radius:8px;}"));
    m_content->noteLabel()->setText(noteText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addStretch(1);
    layout->addWidget(m_content);
    layout->addStretch(1);
    layout->setAlignment(Qt::AlignCenter);
    setAcceptDrops(true);
}

void DropArea::setText(const QString &text)
{
    m_content->textLabel()->setText(text);
}

void DropArea::setAcceptedFormats(const QStringList *formats)
{
    m_formats = formats;
}

void DropArea::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void DropArea::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    if (dropUrlsQualify(event->mimeData()->urls(), m_formats ? *m_formats : QStringList()))
        event->accept();
}

void DropArea::dropEvent(QDropEvent *event)
{
    qCDebug(lcUi) << "drop event";
    emit drapAndDrop(event->mimeData()->urls());
}
