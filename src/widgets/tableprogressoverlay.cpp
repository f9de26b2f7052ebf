/*
 * A translucent grey layer over a file table that shows a job's percentage in a label and a bar,
 * then swaps the label for close and open-folder buttons when the job ends. reset returns it to 0%
 * with both buttons hidden. setPercent updates the label and the bar. done stores the output path,
 * which the open-folder slot later opens.
 */
#include "widgets/tableprogressoverlay.h"
#include "app/translate.h"

#include "widgets/openplace.h"
#include "app/logging.h"
#include "ui/metrics.h"
#include "widgets/styledpaint.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

TableProgressOverlay::TableProgressOverlay(QTableWidget *table)
    : QWidget(table), m_label(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_openDir(new QPushButton(Velmora::tr("打开文件夹"), this)),
      m_close(new QPushButton(Velmora::tr("关 闭"), this))
{
    m_label->setFont(captionFont);
    m_label->setObjectName(QStringLiteral("overlayCaption"));
    m_label->setFixedWidth(100);
    m_label->setAlignment(Qt::AlignHCenter);

    m_openDir->setFixedSize(120, 50);
    m_openDir->setFont(textFont);
    m_openDir->setCursor(Qt::PointingHandCursor);
    m_openDir->setObjectName(QStringLiteral("overlayOpen"));
    connect(m_openDir, &QPushButton::clicked, this, &TableProgressOverlay::onOpenDirClicked);

    m_close->setFixedSize(120, 50);
    m_close->setFont(textFont);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setObjectName(QStringLiteral("overlayClose"));
    // Close only hides the overlay; the buttons stay visible until reset is called.
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);

    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(15);

    auto *row = new QHBoxLayout;
    row->setAlignment(Qt::AlignCenter);
    row->setSpacing(30);
    row->addWidget(m_label);
    row->addWidget(m_close);
    row->addWidget(m_openDir);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(50, 50, 50, 50);
    layout->setAlignment(Qt::AlignCenter);
    layout->addLayout(row);
    layout->addWidget(m_bar);
    // reset sets m_lastPercent to 0, so a first setPercent(0) after construction changes nothing.
    reset();
}

void TableProgressOverlay::reset()
{
    m_label->setText(QStringLiteral("0%"));
    m_label->show();
    m_bar->setValue(0);
    m_openDir->hide();
    m_close->hide();
    m_lastPercent = 0.0;
}

void TableProgressOverlay::setPercent(double percent)
{
    // The exact comparison skips repeated values, which also keeps the log free of duplicates.
    if (percent == m_lastPercent)
        return;
    qCDebug(lcUi) << "row process is:" << percent;
    // 'g' with 6 significant digits turns 42.5 into "42.5%", 100 into "100%" and 33.3333333 into
    // "33.3333%".
    m_label->setText(QString::number(percent, 'g', 6) + QLatin1Char('%'));
    // The bar's range is the integers 0–100, so the cast truncates: 42.9 fills the bar to 42.
    m_bar->setValue(static_cast<int>(percent));
    m_lastPercent = percent;
}

void TableProgressOverlay::done(const QString &path)
{
    // The bar is left at its last value; only the label gives way to the buttons.
    m_path = path;
    m_label->hide();
    m_openDir->show();
    m_close->show();
}

void TableProgressOverlay::onOpenDirClicked()
{
    // absolutePath drops the file name, so a path of a/b/x.wav opens a/b.
    openOrShow(this, QUrl::fromLocalFile(QFileInfo(m_path).absolutePath()));
}

void TableProgressOverlay::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
    QPainter painter(this);
    // All three stops share one colour, so the diagonal gradient fills a uniform grey at alpha 160
    // over the style background.
    QLinearGradient gradient(0, 0, width(), height());
    const QColor grey(105, 110, 114, 160);
    gradient.setColorAt(0, grey);
    gradient.setColorAt(0.4, grey);
    gradient.setColorAt(0.8, grey);
    painter.fillRect(rect(), gradient);
}
