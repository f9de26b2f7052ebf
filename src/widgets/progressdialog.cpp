#include "widgets/progressdialog.h"

#include "app/metrics.h"
#include "widgets/styledpaint.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressDialog::ProgressDialog(QWidget *parent)
    : QDialog(parent), m_message(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this))
{
    setWindowTitle(QStringLiteral("刻录进度"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    m_message->setText(QStringLiteral("操作进行中..."));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFixedHeight(45);
    m_message->setFont(textFont);
    m_bar->setRange(0, 300);
    m_bar->setTextVisible(true);
    m_bar->setAlignment(Qt::AlignCenter);
    m_close->setFont(textFont);
    m_close->setEnabled(false);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(m_message);
    layout->addWidget(m_bar);
    layout->addWidget(m_close, 0, Qt::AlignRight);

    setFixedSize(progressDialogSize());
    setStyleSheet(QStringLiteral(
        "ProgressDialog{background-color:white;}"
        "QProgressBar{height:20px;border-radius:5px;border:2px solid #E0E0E0;"
        "text-align:center;font-weight:bold;}"
        "QProgressBar::chunk{background:#4CAF50;border-radius:3px;}"
        "QPushButton{min-width:80px;padding:8px;border:none;border-radius:4px;"
        "background:#2196F3;color:white;}"
        "QPushButton:disabled{background:#BBDEFB;}"));
}

void ProgressDialog::prepare()
{
    m_bar->setValue(0);
    m_message->setText(QStringLiteral("操作进行中..."));
    m_close->setEnabled(false);
}

void ProgressDialog::setMessage(const QString &text)
{
    m_message->setText(text);
}

void ProgressDialog::setValue(int value)
{
    m_bar->setValue(value);
}

void ProgressDialog::finish(bool succeeded)
{
    m_close->setEnabled(true);
    if (succeeded)
        m_bar->setValue(300);
}

void ProgressDialog::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void ProgressDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
    }
}

void ProgressDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}
