/*
 * Opens a folder or web address through the desktop, or through a replaceable opener set for
 * tests. When that fails, it shows a non-modal dialog with the path or address in a read-only
 * field and a button that copies it to the clipboard.
 */
#include "widgets/openplace.h"
#include "app/translate.h"

#include "app/logging.h"
#include "ui/metrics.h"
#include "widgets/styledpaint.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// While this is empty, the desktop is asked through Qt.
std::function<bool(const QUrl &)> g_opener;

bool askDesktop(const QUrl &url)
{
    if (g_opener)
        return g_opener(url);
    // Qt hands addresses to xdg-open; without it nothing opens, whatever Qt answers.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

void showAddress(QWidget *parent, const QUrl &url)
{
    // Local file addresses are shown as plain paths and get the folder wording; anything else is
    // shown as the full address.
    const bool folder = url.isLocalFile();
    const QString text = folder ? url.toLocalFile() : url.toString();
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("addressDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(Velmora::tr("提示"));
    addDialogFrame(dialog);
    auto *label = new QLabel(folder ? Velmora::tr("没有找到可以打开文件夹的程序，文件在这里：")
                                    : Velmora::tr("没有找到浏览器，请复制下面的网址在浏览器中打开："),
                             dialog);
    label->setFont(textFont);
    auto *address = new QLineEdit(text, dialog);
    address->setReadOnly(true);
    address->setFont(textFont);
    address->setMinimumWidth(420);
    auto *copy = new QPushButton(folder ? Velmora::tr("复制路径") : Velmora::tr("复制网址"), dialog);
    copy->setObjectName(QStringLiteral("copyButton"));
    auto *close = new QPushButton(Velmora::tr("确定"), dialog);
    // The button's caption changes to confirm the copy; the dialog stays open.
    QObject::connect(copy, &QPushButton::clicked, dialog, [text, copy] {
        QApplication::clipboard()->setText(text);
        copy->setText(Velmora::tr("已复制"));
    });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(label);
    layout->addWidget(address);
    layout->addLayout(buttons);
    // Not modal: openOrShow returns at once, and the dialog deletes itself when closed.
    dialog->show();
}
} // namespace

void openOrShow(QWidget *parent, const QUrl &url)
{
    if (askDesktop(url))
        return;
    qCWarning(lcUi) << "nothing could open" << url << "; showing it instead";
    showAddress(parent, url);
}

void setDesktopOpener(std::function<bool(const QUrl &)> opener)
{
    // An empty function puts askDesktop back on the xdg-open and Qt path.
    g_opener = std::move(opener);
}
