/*
 * Builds the application's message dialogs. The constructor makes a one-button notice: read-only
 * text over a right-aligned button, with a fixed width and a height fitted to the text between the
 * usual height and a share of the screen. askOverList reuses that dialog on the stack, making its
 * button accept and adding a cancel button beside it. ask and choose instead run a stack
 * QMessageBox with buttons made from the given words, and report which one was clicked.
 */
#include "widgets/messagedialog.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "widgets/styledpaint.h"
#include <QCheckBox>
#include <QMessageBox>

#include "ui/metrics.h"
#include "ui/style.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QTextEdit>
#include <QTextDocument>
#include <QGuiApplication>
#include <QScreen>

MessageDialog::MessageDialog(const QString &message, QWidget *parent)
    : QDialog(parent), m_text(new QTextEdit(this)), m_button(new QPushButton(this)),
      m_layout(new QGridLayout(this))
{
    addDialogFrame(this);
    // The usual size is set first; once the text has been measured the height is fixed again
    // below.
    setFixedSize(messageDialogSize());

    m_text->setFont(textFont);
    m_text->setObjectName(QStringLiteral("messageText"));
    m_text->setContentsMargins(3, 10, 3, 3);
    m_text->setReadOnly(true);
    m_text->setText(message);
    m_text->setAccessibleName(message);

    m_button->setText(Velmora::tr("确定"));
    m_button->setDefault(true); // Enter reads it as done; Esc closes it too
    m_button->setFixedSize(dialogButtonSize());
    m_button->setFont(textFont);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setObjectName(QStringLiteral("messageOk"));
    connect(m_button, &QPushButton::clicked, this, &QDialog::close);

    setWindowTitle(Velmora::tr("提示"));
    setWindowIcon(ui::icon(QStringLiteral("note")));
    // askOverList builds this dialog on the stack and turns this attribute off again, since
    // deleting a stack object on close would be a double delete.
    setAttribute(Qt::WA_DeleteOnClose);

    m_layout->setSpacing(15);
    m_layout->setContentsMargins(15, dialogMarginSize().width(), 20, dialogMarginSize().height());
    m_layout->addWidget(m_text, 0, 0, 1, 6);
    m_layout->addWidget(m_button, 1, 5);
    for (int column = 0; column < 6; ++column)
        m_layout->setColumnStretch(column, 1);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);

    // A long text (a list of files) gets the room it needs, up to most of the screen; past
    // that it scrolls. The dialog's width stays.
    const QSize usual = messageDialogSize();
    // The width the text really gets: the dialog width less the layout's side margins (15 and 20),
    // the text edit's frame on both sides and 8 more. For example, a 400 px dialog with a 1 px
    // frame leaves 400 - 35 - 2 - 8 = 355.
    const int textWidth = usual.width() - 15 - 20 - 2 * m_text->frameWidth() - 8;
    QTextDocument measure;
    measure.setDefaultFont(textFont);
    measure.setPlainText(message);
    measure.setTextWidth(textWidth);
    const int textHeight = int(measure.size().height()) + 16;
    // The height the text area has in a dialog of the usual height: that height less the top and
    // bottom margins, the 15 spacing and the button row.
    const int shownHeight = usual.height() - dialogMarginSize().width() - dialogMarginSize().height() - 15 - dialogButtonSize().height();
    // The tallest the dialog may grow: twice the usual height plus 200, but no more than two
    // thirds of the available screen height.
    int most = 2 * usual.height() + 200;
    if (const QScreen *place = parent ? parent->screen() : QGuiApplication::primaryScreen())
        most = qMin(most, place->availableGeometry().height() * 2 / 3);
    // The dialog grows by what the text needs beyond the usual area. With a usual height of 200, a
    // shown height of 100 and a 250 text, it becomes 350, if that is under the limit. qMax keeps
    // the upper bound at or above the lower one when the screen limit is smaller than the usual
    // height.
    setFixedSize(usual.width(), qBound(usual.height(), usual.height() + textHeight - shownHeight, qMax(usual.height(), most)));

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(style::colour(QStringLiteral("message-shadow")));
    shadow->setBlurRadius(50);
    setGraphicsEffect(shadow);
}

bool MessageDialog::ask(const QString &question, QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, Velmora::tr("提示"), question, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(Velmora::tr("确定"), QMessageBox::AcceptRole);
    box.addButton(Velmora::tr("取消"), QMessageBox::RejectRole);
    box.setObjectName(QStringLiteral("questionBox"));
    box.exec();
    // Closing the box, or pressing Esc, ends on the cancel button or on no button; either way the
    // result is false.
    return box.clickedButton() == yes;
}

bool MessageDialog::askOverList(const QString &question, const QString &yes, QWidget *parent)
{
    // On the stack, so exec() blocks here and the dialog dies when the function returns.
    MessageDialog box(question, parent);
    box.setAttribute(Qt::WA_DeleteOnClose, false);
    box.setObjectName(QStringLiteral("listQuestion"));
    box.button()->setText(yes);
    // The button must accept rather than close, so that exec() returns Accepted; a plain close
    // counts as rejected.
    disconnect(box.button(), &QPushButton::clicked, &box, &QDialog::close);
    connect(box.button(), &QPushButton::clicked, &box, &QDialog::accept);
    auto *cancel = new QPushButton(Velmora::tr("取消"), &box);
    cancel->setObjectName(QStringLiteral("messageCancel"));
    cancel->setFixedSize(dialogButtonSize());
    cancel->setFont(textFont);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
    // Column 4 puts cancel to the left of the yes button, which stays in column 5.
    box.m_layout->addWidget(cancel, 1, 4);
    return box.exec() == QDialog::Accepted;
}

int MessageDialog::choose(const QString &question, const QStringList &choices, int escapeChoice, QWidget *parent,
                          bool *forAll)
{
    QMessageBox box(QMessageBox::Question, Velmora::tr("提示"), question, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("questionBox"));
    QList<QAbstractButton *> buttons;
    for (const QString &choice : choices)
        buttons << box.addButton(choice, QMessageBox::ActionRole);
    // An index outside the list leaves the box with no escape button.
    if (escapeChoice >= 0 && escapeChoice < buttons.size())
        box.setEscapeButton(buttons.at(escapeChoice));
    if (forAll) {
        auto *all = new QCheckBox(Velmora::tr("对其余同名项也这样做"), &box);
        box.setCheckBox(all);
    }
    box.exec();
    if (forAll)
        *forAll = box.checkBox()->isChecked();
    const int clicked = buttons.indexOf(box.clickedButton());
    // A button outside the list, or none at all, gives escapeChoice exactly as it was passed, even
    // when it is out of range.
    return clicked >= 0 ? clicked : escapeChoice;
}
