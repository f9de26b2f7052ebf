#include "shell/startup.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "shell/titlebar.h"
#include "shell/commandline.h"

#include "ui/appstate.h"
#include "ui/style.h"
#include "shell/startupcontext.h"
#include "app/singleinstance.h"
#include "shell/mainwidget.h"
#include "widgets/focusring.h"
#include "widgets/messagedialog.h"

#include "shell/instancechannel.h"
#include "shell/quitsignals.h"
#include "service/serviceclient.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QTextCodec>

#include <cstdio>
#include <vector>

static void initTranslationResources()
{
    Q_INIT_RESOURCE(translations);
}

void initVelmoraResources()
{
    Q_INIT_RESOURCE(resources);
    initTranslationResources();
    // The look is a resource too. Set once: widgets of a small screen say so by a property
    // the sheet selects on, as a second sheet would have Qt restyle every widget it ever
    // styled, including ones gone.
    style::apply();
}

int runVelmora(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const commandline::Request request = commandline::requestOf(arguments);
    if (request != commandline::Request::Window) {
        // Answered on the terminal: no display is needed, none is opened.
        QCoreApplication core(argc, argv);
        initTranslationResources();
        const QString language = interfaceLanguage();
        installInterfaceTranslation(language);
        const QString text = request == commandline::Request::Help ? commandline::helpText() : commandline::versionText();
        fputs(text.toUtf8().constData(), stdout); // the terminals of today: UTF-8, whatever LANG says
        return 0;
    }
    // Qt reads its own options (-style, -reverse, ...) only before "--"; after it every
    // argument is a file, whatever its name. Qt keeps the count and the list for good.
    static int qtArgc = 0;
    static std::vector<char *> qtArgv;
    while (qtArgc < argc && qstrcmp(argv[qtArgc], "--") != 0)
        qtArgv.push_back(argv[qtArgc++]);
    qtArgv.push_back(nullptr);
    ui::enableHighDpi();
    QApplication app(qtArgc, qtArgv.data());
    initVelmoraResources();
    FocusRing::install();
    const QString language = interfaceLanguage();
    installQtTranslations(language);
    installInterfaceTranslation(language);
    QApplication::setWindowIcon(ui::icon(QStringLiteral("application_icon")));

    // Files and folders named on the command line (or by the file manager's "Open with").
    // Before "--" what Qt left of its options, options of ours skipped; after it, files
    // whatever their names ("-notes.txt").
    QStringList paths;
    const QStringList named = app.arguments().mid(1) + arguments.mid(qtArgc + 1);
    const int firstFile = app.arguments().size() - 1;
    for (int i = 0; i < named.size(); ++i) {
        const QFileInfo info(named.at(i));
        if ((i >= firstFile || !named.at(i).startsWith(QLatin1Char('-'))) && info.exists())
            paths << info.absoluteFilePath();
    }

    SingleInstanceGuard guard(instanceLockPath());
    if (!guard.tryAcquire()) {
        // A copy runs: files go to it (none: it comes forward), and this start has done
        // its part.
        const instance::HandOver handed = instance::handOver(paths);
        if (handed == instance::HandOver::Taken)
            return 0;
        // Fonts are not set up yet; the family substitution still lets the notice render.
        substituteChineseFont();
        const QString notice = handed == instance::HandOver::TooMany
                                   ? Velmora::tr("当前程序正在运行！一次最多可交给它 %1 个文件或文件夹，请分批打开。")
                                         .arg(instance::kMaxPaths)
                                   : Velmora::tr("当前程序正在运行！");
        QMessageBox::information(nullptr, Velmora::tr("温馨提示"), notice, QMessageBox::Ok);
        return 0;
    }

    service::protectSavedSignIn();
    auto *context = new StartupContext(); // lives until the process ends
    context->init();

    QFont defaultFont;
    defaultFont.setPointSize(10);
    auto *window = new MainWidget(nullptr);
    window->setFont(defaultFont);
    context->setMainWindow(window);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    window->show();

    shell::quitOnSignals(window);
    auto *channel = new instance::Channel(window);
    QObject::connect(channel, &instance::Channel::pathsArrived, window, &MainWidget::openPaths);
    channel->listen();
    if (!paths.isEmpty())
        window->openPaths(paths);

    QObject::connect(context, &StartupContext::startupFinished, window, [window] {
        window->titleBar()->refreshContent();
        if (loginErrorCode == QLatin1String("0014")) {
            auto *notice = new MessageDialog(Velmora::tr("您的登录已经过期，请您重新登录！"), nullptr);
            notice->show();
        }
    });
    return app.exec();
}
