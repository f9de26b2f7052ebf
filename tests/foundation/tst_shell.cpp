#include "ui/metrics.h"
#include "ui/appstate.h"
#include "shell/startupcontext.h"
#include "shell/startup.h"
#include "widgets/contactdialog.h"
#include "shell/mainwidget.h"
#include "pages/disccopypage.h"
#include "pages/datadiscpage.h"
#include "widgets/progressdialog.h"
#include "shell/titlebar.h"
#include "shell/tabbar.h"
#include "pages/audiocdpage.h"
#include "pages/videodvdpage.h"
#include "pages/erasepage.h"
#include "pages/isopage.h"
#include "jobs/jobcontrol.h"
#include "service/signinbutton.h"
#include "shell/instancechannel.h"
#include "shell/quitsignals.h"
#include "app/formats.h"
#include "support/drivefixture.h"
#include "widgets/filelistarea.h"
#include "widgets/droparea.h"
#include "widgets/messagedialog.h"
#include "service/signindialog.h"
#include "ui/style.h"
#include "widgets/settingwidgets.h"
#include "widgets/filetable.h"
#include "widgets/drivecombo.h"
#include "support/guisupport.h"
#include "support/testsupport.h"
#include "jobs/dvdformat.h"
#include "drive/drivemodel.h"
#include <QStandardPaths>
#include <QScreen>

#include <QCheckBox>
#include <QLineEdit>
#include <QSettings>
#include <QScrollBar>

#include <csignal>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QLocalSocket>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

// The main window: its size per layout, the tab behaviour and the drag strip.
class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowSizeFollowsLayout_data();
    void windowSizeFollowsLayout();
    void tabsSwitchOnPress();
    void pressingSelectedTabDoesNothing();
    void dataTabShowsDataPage();
    void dragStrip_data();
    void dragStrip();
    void dragMovesWindow();
    void contactDialogShowsQrCode();
    void lookComesFromTheSheet_data();
    void lookComesFromTheSheet();
    void closeAsksWhileJobsRun_data();
    void closeAsksWhileJobsRun();
    void qtDialogsSpeakChinese();
    void hiddenProgressMarksItsTab();
    void pathsFromOutsideGoToTheirTabs();
    void secondStartHandsFilesOver();
    void channelHoldsAgainstAbuse();
    void windowComesForwardWithItsDialog();
    void virtualRecorderFolderInTheLanguage_data();
    void virtualRecorderFolderInTheLanguage();
    void choicesKeptBetweenRuns_data();
    void choicesKeptBetweenRuns();
    void standardFollowsTheCountry_data();
    void standardFollowsTheCountry();

private:
    QTemporaryDir m_home;
};

void TestShell::initTestCase()
{
    // The choices the window keeps go to a settings file of this run's own.
    isolateUserFolders(m_home.path());
    initVelmoraResources();
}

void TestShell::windowSizeFollowsLayout_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QSize>("size");
    QTest::newRow("normal") << int(ScreenLayout::NormalLow) << QSize(1400, 900);
    QTest::newRow("compact") << int(ScreenLayout::Compact) << QSize(1100, 730);
}

void TestShell::windowSizeFollowsLayout()
{
    QFETCH(int, layout);
    applyLayout(ScreenLayout(layout));
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTEST(window.size(), "size");
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.windowTitle(), QStringLiteral("Velmora 光盘刻录")); // the product's name, as the menu entry's
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window.titleBar()->loginButton()->text(), QStringLiteral("登录"));
    // Exactly the video page is visible at first.
    QVERIFY(window.videoDvdPage()->isVisible());
    QVERIFY(!window.audioCdPage()->isVisible());
    QVERIFY(!window.isoPage()->isVisible());
    QVERIFY(!window.erasePage()->isVisible());
}

void TestShell::tabsSwitchOnPress()
{
    applyLayout(ScreenLayout::NormalLow);
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TabBar *bar = window.tabBar();

    struct Step { Tab button; QWidget *panel; };
    const Step steps[] = {{Tab::AudioCd, window.audioCdPage()}, {Tab::Iso, window.isoPage()}, {Tab::Erase, window.erasePage()},
                          {Tab::DataDisc, window.dataDiscPage()}, {Tab::DiscCopy, window.discCopyPage()},
                          {Tab::VideoDvd, window.videoDvdPage()}};
    for (const Step &step : steps) {
        // Only the press: the page must already have changed before any release.
        QTest::mousePress(bar->button(step.button), Qt::LeftButton);
        QCOMPARE(window.currentPage(), step.panel);
        QVERIFY(step.panel->isVisible());
        int selected = 0;
        for (TabButton *b : bar->selectable())
            selected += b->isSelected() ? 1 : 0;
        QCOMPARE(selected, 1);
        QVERIFY(bar->button(step.button)->isSelected());
        QTest::mouseRelease(bar->button(step.button), Qt::LeftButton);
    }
    // "数据刻录" is the fifth tab, after the four others; "光盘复制" follows it.
    QVERIFY(bar->button(Tab::DataDisc)->isVisible());
    QCOMPARE(bar->selectable().value(4), bar->button(Tab::DataDisc));
    QVERIFY(bar->button(Tab::DataDisc)->x() > bar->button(Tab::Erase)->x());
    QCOMPARE(bar->selectable().last(), bar->button(Tab::DiscCopy));
    QVERIFY(bar->button(Tab::DiscCopy)->x() > bar->button(Tab::DataDisc)->x());
}

void TestShell::pressingSelectedTabDoesNothing()
{
    applyLayout(ScreenLayout::NormalLow);
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(window.tabBar(), &TabBar::tabChosen);
    QTest::mousePress(window.tabBar()->button(Tab::VideoDvd), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.videoDvdPage()));
}

void TestShell::dataTabShowsDataPage()
{
    applyLayout(ScreenLayout::NormalLow);
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.switchTab(window.tabBar()->button(Tab::Iso));
    window.switchTab(window.tabBar()->button(Tab::DataDisc));
    QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.dataDiscPage()));
    QVERIFY(window.dataDiscPage()->isVisible());
    QVERIFY(!window.isoPage()->isVisible());
    window.switchTab(nullptr);
    QVERIFY(window.dataDiscPage()->isVisible());
}

void TestShell::dragStrip_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("arms");
    QTest::newRow("inside") << QPoint(200, 30) << true;
    QTest::newRow("x = 0 border") << QPoint(0, 30) << false;
    QTest::newRow("y = 0 border") << QPoint(200, 0) << false;
    QTest::newRow("y = 60 border") << QPoint(200, 60) << false;
    QTest::newRow("y = 59") << QPoint(200, 59) << true;
    QTest::newRow("x = width - 101") << QPoint(1400 - 101, 30) << true;
    QTest::newRow("x = width - 100") << QPoint(1400 - 100, 30) << false;
    QTest::newRow("over the close button") << QPoint(1400 - 20, 30) << false;
}

void TestShell::dragStrip()
{
    QFETCH(QPoint, pos);
    applyLayout(ScreenLayout::NormalLow);
    MainWidget window(nullptr);
    QTEST(window.inDragStrip(pos), "arms");
}

void TestShell::dragMovesWindow()
{
    applyLayout(ScreenLayout::NormalLow);
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // A press on the title label (which does not consume it) reaches the window.
    auto *title = window.titleBar()->findChildren<QLabel *>().at(1);
    const QPoint inWindow = title->mapTo(&window, QPoint(5, 5));
    QVERIFY(window.inDragStrip(inWindow));
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(inWindow), QPointF(window.mapToGlobal(inWindow) + QPoint(40, 25)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(window.pos(), start + QPoint(40, 25));
}

void TestShell::lookComesFromTheSheet_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("normal") << int(ScreenLayout::NormalLow);
    QTest::newRow("compact") << int(ScreenLayout::Compact);
}

// Every widget of the window and its dialogs takes its look from the one style sheet:
// none carries a sheet of its own, and the sheet's names are all known.
void TestShell::lookComesFromTheSheet()
{
    QFETCH(int, layout);
    applyLayout(ScreenLayout(layout));
    const QString sheet = qApp->styleSheet();
    QVERIFY(sheet.contains(QStringLiteral("TabButton")));
    QVERIFY2(!sheet.contains(QLatin1Char('@')), qPrintable(sheet.mid(sheet.indexOf(QLatin1Char('@')), 40)));

    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *signIn = new SignInDialog(&window);
    auto *contact = new ContactDialog(&window);
    auto *message = new MessageDialog(QStringLiteral("x"), &window);
    for (QWidget *dialog : {static_cast<QWidget *>(signIn), static_cast<QWidget *>(contact),
                            static_cast<QWidget *>(message)})
        dialog->show();
    QList<QWidget *> widgets = window.findChildren<QWidget *>();
    widgets << &window;
    for (const QWidget *widget : qAsConst(widgets)) {
        QVERIFY2(widget->styleSheet().isEmpty(),
                 qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()),
                                                       widget->objectName())));
    }
    // A chosen tab is white, the others the strip's colour: the state reaches the sheet.
    const auto corner = [](QWidget *widget) { return QColor(widget->grab().toImage().pixel(2, 2)); };
    TabButton *chosen = window.tabBar()->button(Tab::VideoDvd);
    TabButton *other = window.tabBar()->button(Tab::Iso);
    QCOMPARE(corner(chosen), QColor(Qt::white));
    QCOMPARE(corner(other), style::colour(QStringLiteral("tab-strip")));
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(corner(other), QColor(Qt::white));
    QCOMPARE(corner(chosen), style::colour(QStringLiteral("tab-strip")));
    // A small screen's combo keeps less room for its smaller arrow.
    auto *combo = window.findChild<SettingCombo *>();
    QVERIFY(combo);
    QCOMPARE(combo->property("compact").toBool(), layout == int(ScreenLayout::Compact));
    // The file tables' scroll bars too, made before their table was one.
    auto *table = window.findChild<FileTable *>();
    QVERIFY(table);
    QCOMPARE(table->verticalScrollBar()->sizeHint().width(), layout == int(ScreenLayout::Compact) ? 9 : 12);
    for (QWidget *dialog : {static_cast<QWidget *>(signIn), static_cast<QWidget *>(contact),
                            static_cast<QWidget *>(message)})
        dialog->close();
}

void TestShell::contactDialogShowsQrCode()
{
    applyLayout(ScreenLayout::Compact);
    supportChatUrl = QStringLiteral("file:///usr/share/velmora/help/index.html");
    auto *dialog = new ContactDialog(nullptr);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QPixmap picture = dialog->pictureLabel()->pixmap(Qt::ReturnByValue);
    QVERIFY(!picture.isNull());
    QCOMPARE(dialog->pictureLabel()->size(), QSize(230, 230));
    // A QR code has dark and light modules; an empty picture has one colour.
    const QImage image = picture.toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.contains(qRgb(0, 0, 0)) && colours.contains(qRgb(255, 255, 255)));
    QVERIFY(dialog->inDragStrip(QPoint(10, 10)));
    QVERIFY(!dialog->inDragStrip(QPoint(330 - 50, 10)));
    QVERIFY(!dialog->inDragStrip(QPoint(10, 45)));
    QPointer<ContactDialog> guard(dialog);
    dialog->onClose();
    QTRY_VERIFY(guard.isNull());
}

// Closing with a job running asks first; "取消" keeps everything running, "确定" stops
// the job and waits for it before the window goes.
void TestShell::closeAsksWhileJobsRun_data()
{
    QTest::addColumn<int>("signo"); // 0: closed from the window
    QTest::addColumn<bool>("byButton");
    QTest::newRow("title bar's close button") << 0 << true;
    QTest::newRow("window manager's close") << 0 << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
}

void TestShell::closeAsksWhileJobsRun()
{
    QFETCH(int, signo);
    QFETCH(bool, byButton);
    // The row before asked the program to end: until an event loop of the application's
    // own has run once, every question would close at once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shell::quitOnSignals(&window);
    std::atomic<bool> stop{false};
    std::atomic<int> cancels{0};
    QThread *job = QThread::create([&stop] {
        while (!stop)
            QThread::msleep(10);
    });
    jobs::trackRunning(job, [&] { ++cancels; stop = true; });
    job->start();
    if (signo != 0) {
        // A signal asks nobody: the job is stopped and waited for.
        ::raise(signo);
        QTRY_VERIFY(job->isFinished());
        QCOMPARE(cancels.load(), 1);
        QCOMPARE(jobs::runningJobs(), 0);
        delete job;
        return;
    }
    const auto answer = [](const QString &button) {
        QTimer::singleShot(200, [button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QVERIFY(box->text().contains(QStringLiteral("任务")));
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
    };
    const auto close = [&] {
        if (byButton)
            QTest::mouseClick(window.titleBar()->closeButton(), Qt::LeftButton);
        else
            window.close();
    };
    answer(QStringLiteral("取消"));
    close();
    QVERIFY(window.isVisible());
    QCOMPARE(cancels.load(), 0);
    QCOMPARE(jobs::runningJobs(), 1);

    answer(QStringLiteral("确定"));
    close();
    QCOMPARE(cancels.load(), 1);
    QVERIFY(job->isFinished());
    QCOMPARE(jobs::runningJobs(), 0);
    QVERIFY(!window.isVisible());
    delete job;
}

// Qt's own file dialog and buttons read in the interface's language.
void TestShell::qtDialogsSpeakChinese()
{
    QVERIFY(installQtTranslations());
    for (const auto &text : {std::make_pair("QFileDialog", "Look in:"), std::make_pair("QPlatformTheme", "Cancel")}) {
        const QString shown = QCoreApplication::translate(text.first, text.second);
        QVERIFY2(shown != QLatin1String(text.second), text.second);
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(shown));
    }
}

// Esc sends a running job's dialog away: its tab carries a mark, a press on the tab
// brings the dialog back, and the job's end shows it with the result.
void TestShell::hiddenProgressMarksItsTab()
{
    applyLayout(ScreenLayout::NormalLow);
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TabButton *audioTab = window.tabBar()->button(Tab::AudioCd);
    QTest::mouseClick(audioTab, Qt::LeftButton);
    ProgressDialog *dialog = window.audioCdPage()->progressDialog();
    dialog->prepare();
    dialog->show();
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(audioTab->hasRunningMark());
    QVERIFY(!window.tabBar()->button(Tab::VideoDvd)->hasRunningMark());

    QTest::mouseClick(audioTab, Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QVERIFY(!audioTab->hasRunningMark());

    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(audioTab->hasRunningMark());
    dialog->setMessage(QStringLiteral("刻录成功！"));
    dialog->finish(jobs::Status::Succeeded);
    QVERIFY(dialog->isVisible());
    QVERIFY(!audioTab->hasRunningMark());
    dialog->hide(); // a finished job's dialog leaves no mark
    QVERIFY(!audioTab->hasRunningMark());
}

// "velmora a.mp4 b.flac folder/ notes.pdf": each on the tab that takes it, and the tab
// of the first one shown.
void TestShell::pathsFromOutsideGoToTheirTabs()
{
    fillFormatLists();
    DriveFixture drives;
    QTemporaryDir dir;
    const auto touch = [&dir](const QString &name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return f.fileName();
    };
    const QString song = touch(QStringLiteral("歌.FLAC")), clip = touch(QStringLiteral("clip.mp4")),
                  notes = touch(QStringLiteral("notes.pdf"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("相册"))));
    MainWidget window(nullptr);
    window.show();
    window.openPaths({song, clip, dir.filePath(QStringLiteral("相册")), notes, dir.filePath(QStringLiteral("gone.mp3"))});
    QCOMPARE(window.audioCdPage()->listArea()->paths(), QStringList{song});
    QCOMPARE(window.videoDvdPage()->listArea()->paths(), QStringList{clip});
    QCOMPARE(window.isoPage()->list()->paths(), QStringList{dir.filePath(QStringLiteral("相册"))});
    QCOMPARE(window.dataDiscPage()->list()->paths(), QStringList{notes});
    QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.audioCdPage()));
    QVERIFY(window.tabBar()->button(Tab::AudioCd)->isSelected());
    // Each tab shows its list, not the empty drop zone, also a tab not on screen yet.
    QVERIFY(window.audioCdPage()->listArea()->dropZone()->isHidden());
    QVERIFY(window.videoDvdPage()->listArea()->dropZone()->isHidden());
    QVERIFY(window.dataDiscPage()->list()->dropZone()->isHidden());
}

// A second start with files hands them to the running copy over the user's channel,
// each name whole (spaces, Chinese, a newline inside one); with nobody listening it is
// told so, and a selection too large is refused before anything is sent.
void TestShell::secondStartHandsFilesOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("open.socket"));
    QCOMPARE(instance::handOver({QStringLiteral("/nowhere")}, 300, path), instance::HandOver::NoCopy);

    instance::Channel channel;
    QVERIFY(channel.listen(path));
    QSignalSpy arrived(&channel, &instance::Channel::pathsArrived);
    const QStringList paths{QStringLiteral("/home/u/第一首.mp3"), QStringLiteral("/home/u/a b/clip.mp4"),
                            QStringLiteral("/home/u/two\nlines.txt")};
    instance::HandOver taken = instance::HandOver::NoCopy;
    std::thread second([&taken, &paths, &path] { taken = instance::handOver(paths, 5000, path); });
    QTRY_COMPARE(arrived.count(), 1);
    second.join();
    QCOMPARE(taken, instance::HandOver::Taken);
    QCOMPARE(arrived.first().first().toStringList(), paths);

    QStringList many;
    for (int i = 0; i <= instance::kMaxPaths; ++i)
        many << QStringLiteral("/f%1").arg(i);
    QCOMPARE(instance::handOver(many, 300, path), instance::HandOver::TooMany);
    QCOMPARE(arrived.count(), 1);

    // A start without files is handed over too: the running window comes forward.
    std::thread bare([&taken, &path] { taken = instance::handOver({}, 5000, path); });
    QTRY_COMPARE(arrived.count(), 2);
    bare.join();
    QCOMPARE(taken, instance::HandOver::Taken);
    QCOMPARE(arrived.last().first().toStringList(), QStringList());
}

// The window brought forward comes back as it was (maximized stays maximized); minimized,
// it takes a job's dialog along and brings it back; the erase dialog is an erase's.
void TestShell::windowComesForwardWithItsDialog()
{
    DriveFixture drives;
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    window.openPaths({});
    QVERIFY(!window.isMinimized());
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    window.setWindowState(Qt::WindowNoState);

    ProgressDialog *dialog = window.videoDvdPage()->progressDialog();
    dialog->prepare();
    dialog->show();
    window.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!dialog->isVisible());
    window.setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(dialog->isVisible());
    // Over the middle of the window as far as the screen lets it, and there each time it
    // opens, wherever it was dragged to.
    const QPoint place = dialog->pos();
    const QRect room = dialog->screen()->availableGeometry();
    QVERIFY(room.contains(dialog->frameGeometry().topLeft()));
    if (dialog->width() <= room.width())
        QVERIFY(room.contains(dialog->frameGeometry()));
    dialog->move(place + QPoint(37, 23));
    dialog->hide();
    dialog->show();
    QCOMPARE(dialog->pos(), place);
    dialog->hide();

    ProgressDialog *erase = window.erasePage()->progressDialog();
    QCOMPARE(erase->windowTitle(), QCoreApplication::translate("Velmora", "擦除进度"));
}

// What the channel refuses without hanging: connections that never finish (a burst of
// them is bounded and they are dropped when idle), a message that is not ours, another
// user; and it listens again when its socket file is removed.
void TestShell::channelHoldsAgainstAbuse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("open.socket"));
    instance::Channel channel;
    channel.setIdleTimeout(300);
    QVERIFY(channel.listen(path));
    QSignalSpy arrived(&channel, &instance::Channel::pathsArrived);

    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 3 * instance::Channel::kMaxConnections; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(path);
        QVERIFY(silent.back()->waitForConnected(1000));
    }
    QLocalSocket garbage;
    garbage.connectToServer(path);
    QVERIFY(garbage.waitForConnected(1000));
    garbage.write(QByteArray(64, 'x'));
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(silent.begin(), silent.end(), [](const std::unique_ptr<QLocalSocket> &s) {
        return s->state() == QLocalSocket::UnconnectedState;
    }) && garbage.state() == QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(arrived.count(), 0);

    if (getuid() == 0) {
        // Someone else who reaches the socket (here through a socket file opened to all)
        // is not heard.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
        QByteArray message("VELMORA1");
        QDataStream out(&message, QIODevice::Append);
        out << quint32(1) << quint32(11);
        out.writeRawData("/etc/shadow", 11);
        const QByteArray socketPath = QFile::encodeName(path);
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            // Our own client would not talk to another user's copy; this one tries, with
            // plain system calls (the forked child of a threaded program may not use Qt).
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                _exit(0);
            (void)!::write(fd, message.constData(), size_t(message.size()));
            char answer[4] = {};
            timeval limit{5, 0}; // a server that neither answers nor closes fails the test
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const ssize_t got = ::read(fd, answer, 3); // the server closes: 0 bytes
            _exit(got == 3 && qstrcmp(answer, "ok\n") == 0 ? 1 : 0);
        }
        // The server answers on this thread's event loop while the child waits.
        int status = 0;
        bool reaped = false;
        QTRY_VERIFY_WITH_TIMEOUT(reaped || (reaped = waitpid(child, &status, WNOHANG) == child), 10000);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(arrived.count(), 0);
    }

    QVERIFY(QFile::remove(path));
    channel.keepListening();
    instance::HandOver taken = instance::HandOver::NoCopy;
    std::thread again([&taken, &path] { taken = instance::handOver({QStringLiteral("/home/u/a.mp3")}, 5000, path); });
    QTRY_COMPARE(arrived.count(), 1);
    again.join();
    QCOMPARE(taken, instance::HandOver::Taken);
}

namespace {
// A setting of the window, found in it by the row's name.
QWidget *choiceIn(MainWidget &window, const QString &name)
{
    if (name == QLatin1String("video standard"))
        return window.videoDvdPage()->list()->settings()->standardCombo();
    if (name == QLatin1String("video aspect"))
        return window.videoDvdPage()->list()->settings()->aspectCombo();
    if (name == QLatin1String("video menu"))
        return window.videoDvdPage()->list()->settings()->menuCombo();
    if (name == QLatin1String("audio pause"))
        return window.audioCdPage()->list()->settings()->pauseCombo();
    if (name == QLatin1String("data file system"))
        return window.dataDiscPage()->list()->settings()->fileSystemCombo();
    if (name == QLatin1String("data label"))
        return window.dataDiscPage()->list()->settings()->labelEdit();
    if (name == QLatin1String("data verify"))
        return window.dataDiscPage()->list()->settings()->verifyBox();
    if (name == QLatin1String("recorder"))
        return window.videoDvdPage()->list()->settings()->driveCombo();
    return nullptr;
}
} // namespace

void TestShell::choicesKeptBetweenRuns_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("choice");
    QTest::newRow("video standard, zh_CN") << "zh_CN" << "video standard";
    QTest::newRow("video aspect, en") << "en" << "video aspect";
    QTest::newRow("video menu, zh_CN") << "zh_CN" << "video menu";
    QTest::newRow("audio pause, en") << "en" << "audio pause";
    QTest::newRow("data file system, zh_CN") << "zh_CN" << "data file system";
    QTest::newRow("data label, en") << "en" << "data label";
    QTest::newRow("data verify, zh_CN") << "zh_CN" << "data verify";
    QTest::newRow("recorder, en") << "en" << "recorder";
}

// What the user chose is what the next run starts with; what the program set is not kept.
void TestShell::choicesKeptBetweenRuns()
{
    QFETCH(QString, language);
    QFETCH(QString, choice);
    appSettings()->remove(QStringLiteral("choices"));
    fillFormatLists();
    DriveFixture drives;
    drives.addDrive(0); // two recorders: the first is chosen unless the user chose another
    drives.addDrive(1);
    QVariant chosen;
    {
        InterfaceLanguage speaking(language);
        MainWidget window(nullptr);
        QWidget *widget = choiceIn(window, choice);
        QVERIFY(widget);
        if (auto *drive = qobject_cast<DriveCombo *>(widget)) {
            QCOMPARE(drive->currentIndex(), 1); // the first recorder
            drive->setCurrentIndex(drive->count() - 1);
            emit drive->activated(drive->currentIndex());
            chosen = drive->selectedDrive().id;
            QVERIFY(drive->selectedDrive().node.endsWith(QLatin1String("sr1")));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            const int other = combo->currentIndex() == 0 ? 1 : 0;
            combo->setCurrentIndex(other);
            emit combo->activated(other); // as a click on the item does
            chosen = combo->currentData();
        } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
            field->clear();
            QTest::keyClicks(field, QStringLiteral("Photos 2026"));
            chosen = field->text();
        } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
            chosen = box->isChecked();
        }
    }
    appSettings()->sync();
    // The other language next time: choices are kept by what they mean, not their words.
    InterfaceLanguage speaking(language == QLatin1String("en") ? QStringLiteral("zh_CN") : QStringLiteral("en"));
    MainWidget window(nullptr);
    QWidget *widget = choiceIn(window, choice);
    if (auto *drive = qobject_cast<DriveCombo *>(widget))
        QCOMPARE(drive->selectedDrive().id, chosen.toString()); // on every tab
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        QCOMPARE(combo->currentData(), chosen);
    else if (auto *field = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(field->text(), chosen.toString());
    else if (auto *box = qobject_cast<QCheckBox *>(widget))
        QCOMPARE(box->isChecked(), chosen.toBool());
    if (qobject_cast<DriveCombo *>(widget))
        QCOMPARE(window.audioCdPage()->list()->settings()->driveCombo()->selectedDrive().id, chosen.toString());
    // Set by the program, not the user: left as the user had it.
    if (auto *combo = qobject_cast<QComboBox *>(widget); combo && !qobject_cast<DriveCombo *>(widget)) {
        combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
        MainWidget again(nullptr);
        QCOMPARE(qobject_cast<QComboBox *>(choiceIn(again, choice))->currentData(), chosen);
    }
}

void TestShell::standardFollowsTheCountry_data()
{
    QTest::addColumn<int>("country");
    QTest::addColumn<int>("standard");
    const int ntsc = int(jobs::TvStandard::Ntsc), pal = int(jobs::TvStandard::Pal);
    QTest::newRow("China") << int(QLocale::China) << pal;
    QTest::newRow("Germany") << int(QLocale::Germany) << pal;
    QTest::newRow("United Kingdom") << int(QLocale::UnitedKingdom) << pal;
    QTest::newRow("Australia") << int(QLocale::Australia) << pal;
    QTest::newRow("France (SECAM, players take PAL)") << int(QLocale::France) << pal;
    QTest::newRow("Hong Kong") << int(QLocale::HongKong) << pal;
    QTest::newRow("United States") << int(QLocale::UnitedStates) << ntsc;
    QTest::newRow("Japan") << int(QLocale::Japan) << ntsc;
    QTest::newRow("Taiwan") << int(QLocale::Taiwan) << ntsc;
    QTest::newRow("Brazil") << int(QLocale::Brazil) << ntsc;
    QTest::newRow("unknown") << int(QLocale::AnyCountry) << ntsc;
}

void TestShell::standardFollowsTheCountry()
{
    QFETCH(int, country);
    QTEST(int(jobs::usualStandard(QLocale::Country(country))), "standard");
}

void TestShell::virtualRecorderFolderInTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("earlier"); // a run before made the Chinese folder
    QTest::addColumn<QString>("folder");
    QTest::newRow("zh_CN") << "zh_CN" << false << "光盘映像";
    QTest::newRow("en, new") << "en" << false << "Disc images";
    QTest::newRow("en, made before") << "en" << true << "光盘映像";
}

// Where the virtual recorder's files go: a folder named in the interface's language, or
// the one an earlier run made.
void TestShell::virtualRecorderFolderInTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, earlier);
    InterfaceLanguage speaking(language);
    const QByteArray chosen = qgetenv("VELMORA_VIRTUAL_RECORDER");
    qunsetenv("VELMORA_VIRTUAL_RECORDER");
    const QString base = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/Velmora/");
    QDir(base + QStringLiteral("光盘映像")).removeRecursively();
    if (earlier)
        QVERIFY(QDir().mkpath(base + QStringLiteral("光盘映像")));
    const QString folder = virtualRecorderFolder();
    qputenv("VELMORA_VIRTUAL_RECORDER", chosen);
    QTEST(QFileInfo(folder).fileName(), "folder");
    QDir(base + QStringLiteral("光盘映像")).removeRecursively();
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
