/*
 * Provides the drop zone shown on an empty list. DropArea accepts drags holding existing local
 * files and emits the dropped URLs as drapAndDrop. Its DropAreaPrompt child shows the picture and
 * texts, and emits clicked on a press or on Enter, Return or Space. The prompt's "hot" state
 * property, set on hover and focus, lets the style sheet highlight the text.
 */
#include "widgets/droparea.h"
#include "widgets/picturelabel.h"
#include <QKeyEvent>
#include "app/translate.h"

#include "app/logging.h"
#include "ui/metrics.h"
#include "ui/style.h"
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

bool dropUrlsQualify(const QList<QUrl> &urls)
{
    // One existing local path is enough: a list holding a web URL and an existing local file
    // qualifies, and an empty list does not.
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            return true;
    }
    return false;
}

DropAreaPrompt::DropAreaPrompt(QWidget *parent)
    : QWidget(parent), m_text(new QLabel(this)),
      m_note(new QLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab and opened by Enter, as the click opens it.
    setFocusPolicy(Qt::StrongFocus);

    auto *pictureRow = new QWidget(this);
    auto *pictureLayout = new QHBoxLayout(pictureRow);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->setSpacing(0);
    pictureLayout->setAlignment(Qt::AlignCenter);
    auto *picture = new PictureLabel(QStringLiteral("drop_add"), pictureRow);
    picture->setFixedSize(dropIconSize());
    pictureLayout->addWidget(picture);

    m_text->setObjectName(QStringLiteral("dropText"));
    m_text->setText(Velmora::tr("点击添加文件 或 拖拽文件到此处"));
    // The accessible name follows the text, here and in DropArea::setText.
    setAccessibleName(m_text->text());
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(QFont(largeTextFont));

    m_note->setObjectName(QStringLiteral("dropNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setFont(largeTextFont);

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

// A press of any button emits clicked at once, not on release.
void DropAreaPrompt::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

void DropAreaPrompt::keyPressEvent(QKeyEvent *event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Keys other than the three go to QWidget, which passes them on to the parent.
    if (opens && !event->isAutoRepeat())
        emit clicked();
    else if (opens)
        event->accept(); // held down: one dialog, not one a repeat
    else
        QWidget::keyPressEvent(event);
}

void DropAreaPrompt::focusInEvent(QFocusEvent *)
{
    style::setState(m_text, "hot", true); // as under the pointer: the place Enter opens
}

void DropAreaPrompt::focusOutEvent(QFocusEvent *)
{
    // Stays hot while the pointer is still over the prompt.
    style::setState(m_text, "hot", underMouse());
}

void DropAreaPrompt::enterEvent(QEvent *)
{
    style::setState(m_text, "hot", true);
}

void DropAreaPrompt::leaveEvent(QEvent *)
{
    style::setState(m_text, "hot", false);
}

// A QWidget subclass draws no style-sheet background or border unless its paintEvent does so, and
// this hands that work to paintStyledBackground.
void DropAreaPrompt::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

DropArea::DropArea(const QString &noteText, QWidget *parent)
    : QWidget(parent), m_content(new DropAreaPrompt(this))
{
    m_content->noteLabel()->setText(noteText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addStretch(1);
    layout->addWidget(m_content);
    layout->addStretch(1);
    layout->setAlignment(Qt::AlignCenter);
    // Without this, no drag events reach dragEnterEvent.
    setAcceptDrops(true);
}

void DropArea::setText(const QString &text)
{
    m_content->textLabel()->setText(text);
    m_content->setAccessibleName(text);
}

void DropArea::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void DropArea::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag not accepted here is refused and no dropEvent follows, so drags without URLs never
    // get that far.
    if (!event->mimeData()->hasUrls())
        return;
    if (dropUrlsQualify(event->mimeData()->urls()))
        event->accept();
}

void DropArea::dropEvent(QDropEvent *event)
{
    // Every URL is passed on, non-local ones included, and the receiving page picks what it can
    // use.
    event->acceptProposedAction();
    emit drapAndDrop(event->mimeData()->urls());
}
