#include "pages/datadiscpage.h"
#include "shell/mainwidget.h"
#include "shell/startup.h"
#include "shell/tabbar.h"
#include "support/guisupport.h"
#include "support/testsupport.h"
#include "widgets/filelistarea.h"
#include "widgets/filetable.h"
#include "widgets/focusring.h"
#include "widgets/settingwidgets.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>

// The window by keyboard alone, as a user without a mouse or with a screen reader meets
// it: every tab reached with Tab and chosen with Space, the Tab chain of each page going
// through its list, its settings and its start button without being caught in the list,
// each stop named for assistive technology, and a ring where the keyboard is.
class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTabByKeyboard_data();
    void everyTabByKeyboard();
    void listRowsByKeyboard();

private:
    QTemporaryDir m_dir;
};

void TestKeyboard::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initVelmoraResources();
    FocusRing::install();
}

void TestKeyboard::everyTabByKeyboard_data()
{
    addLanguageRows();
}

static QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

void TestKeyboard::everyTabByKeyboard()
{
    QFETCH(QString, language);
    InterfaceLanguage speaking(language);
    qputenv("VELMORA_VIRTUAL_RECORDER", m_dir.filePath(QStringLiteral("recorder")).toLocal8Bit());
    MainWidget window(nullptr);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QList<TabButton *> tabs = window.tabBar()->selectable();
    for (TabButton *tab : tabs) {
        tab->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tab, Qt::Key_Space);
        QVERIFY2(tab->isSelected(), qPrintable(tab->text()));
        QWidget *page = window.currentPage();
        // Round the whole chain, back to the tab: it must come back (nothing keeps it).
        QStringList unnamed, stops;
        bool started = false, reachedStart = false;
        QSet<TabButton *> tabsMet;
        for (int press = 0; press < 80; ++press) {
            QWidget *from = QApplication::focusWidget();
            QVERIFY(from);
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now && now != from);
            if (now == tab) {
                started = true;
                break;
            }
            const QString name = accessibleName(now);
            stops << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(now->metaObject()->className()), name);
            if (name.isEmpty())
                unnamed << stops.last();
            if (auto *other = qobject_cast<TabButton *>(now))
                tabsMet << other;
            if (qobject_cast<StartButton *>(now) && page->isAncestorOf(now))
                reachedStart = true;
            // The ring is round it, in its window.
            QWidget *ring = window.findChild<QWidget *>(QStringLiteral("focusRing"));
            QVERIFY(ring && ring->isVisible());
            QVERIFY(ring->geometry().contains(QRect(now->mapTo(&window, QPoint(0, 0)), now->size())));
        }
        const QString chain = stops.join(QStringLiteral(" → "));
        QVERIFY2(started, qPrintable(tab->text() + QStringLiteral(": the chain never came back: ") + chain));
        QVERIFY2(reachedStart, qPrintable(tab->text() + QStringLiteral(": no start button in ") + chain));
        QVERIFY2(unnamed.isEmpty(), qPrintable(tab->text() + QStringLiteral(": unnamed ") + unnamed.join(QStringLiteral(", "))));
        QCOMPARE(tabsMet.size() + 1, tabs.size()); // the other tabs, all of them
    }
}

// A list with rows: Tab goes into it and on out of it; the arrows choose a row, Delete
// takes it away as its button does, and the row buttons are named.
void TestKeyboard::listRowsByKeyboard()
{
    DataDiscPage page(nullptr);
    page.show();
    QApplication::setActiveWindow(&page);
    QVERIFY(QTest::qWaitForWindowActive(&page));
    const QString a = m_dir.filePath(QStringLiteral("a.txt")), b = m_dir.filePath(QStringLiteral("b.txt"));
    QFile(a).open(QIODevice::WriteOnly);
    QFile(b).open(QIODevice::WriteOnly);
    page.onDragAndDrop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    FileListArea *list = page.list();
    FileTable *table = list->table();
    QCOMPARE(list->rowCount(), 2);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentRow(), 1);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(list->paths(), QStringList{a});
    QTest::keyClick(table, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != table);
    auto *remove = table->cellWidget(0, 4)->findChild<QPushButton *>(QStringLiteral("removeButton"));
    QVERIFY(remove);
    QCOMPARE(accessibleName(remove), QStringLiteral("移除文件"));
    QCOMPARE(remove->focusPolicy(), Qt::NoFocus);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
