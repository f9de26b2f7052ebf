/*
 * Shows an output folder in a read-only field. The path changes only through setPath, which the
 * choose button also calls, and the open button passes the shown path to openOrShow. The choose
 * button sits inside the framed field and the open button sits beside it.
 */
#include "widgets/outputfolderpicker.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "widgets/openplace.h"
#include "app/logging.h"
#include "ui/metrics.h"
#include "widgets/styledpaint.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

// Icon-only buttons, so the tooltip text is also given to assistive tools as the accessible name.
static QPushButton *makePathButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(ui::icon(icon), QString(), parent);
    button->setFixedSize(pathButtonSize());
    button->setProperty("look", QStringLiteral("plain"));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

OutputFolderPicker::OutputFolderPicker(QWidget *parent) : QWidget(parent)
{
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("folderBox"));
    frame->setFixedHeight(pathBoxSize().height());

    m_path = new QLineEdit(frame);
    m_path->setFont(textFont);
    m_path->setReadOnly(true);
    m_choose = makePathButton(QStringLiteral("change_dir"),
                              Velmora::tr("选择目录"), frame);
    connect(m_choose, &QPushButton::clicked, this, &OutputFolderPicker::onChooseDirClicked);

    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(5, 1, 5, 1);
    frameLayout->addWidget(m_path);
    frameLayout->addWidget(m_choose);

    m_open = makePathButton(QStringLiteral("dir"), Velmora::tr("打开目录"),
                            this);
    connect(m_open, &QPushButton::clicked, this, &OutputFolderPicker::onOpenDirClicked);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_open);
}

QString OutputFolderPicker::text() const
{
    return m_path->text();
}

void OutputFolderPicker::setPath(const QString &path)
{
    m_path->setText(path);
    // With the cursor at the start, a path too long for the field shows its beginning.
    m_path->setCursorPosition(0);
}

void OutputFolderPicker::onChooseDirClicked()
{
    // The dialog always opens in Documents, not in the folder already shown.
    const QString chosen = QFileDialog::getExistingDirectory(
        this, Velmora::tr("选择目录"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QFileDialog::ShowDirsOnly);
    // An empty result means the dialog was cancelled, and the shown path stays as it was.
    if (chosen.isEmpty()) {
        qCDebug(lcUi) << "没有更改默认保存目录";
        return;
    }
    setPath(chosen);
}

void OutputFolderPicker::onOpenDirClicked()
{
    // With no folder set there is nothing to open, so no dialog appears either.
    if (m_path->text().isEmpty())
        return;
    openOrShow(this, QUrl::fromLocalFile(m_path->text()));
}

void OutputFolderPicker::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
