#include "shell/startup.h"

#include "shell/titlebar.h"

#include "app/appstate.h"
#include "shell/mycontext.h"
#include "app/singleinstance.h"
#include "shell/mainwidget.h"
#include "widgets/mydialog.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTextCodec>

void initVelmoraResources()
{
    Q_INIT_RESOURCE(resources);
}

int runVelmora(int argc, char **argv)
{
    QApplication app(argc, argv);
    initVelmoraResources();
    installQtTranslations();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/icons/application_icon.png")));

    SingleInstanceGuard guard(perUserKey(QStringLiteral("GDIZbk")), perUserKey(QStringLiteral("QuennetAudioConverter")));
    if (!guard.tryAcquire()) {
        // Fonts are not set up yet; the family substitution still lets the notice render.
        substituteChineseFont();
        QMessageBox::information(nullptr, QStringLiteral("温馨提示"),
                                 QStringLiteral("当前程序正在运行！"), QMessageBox::Ok);
        guard.release();
        return 0;
    }

    auto *context = new MyContext(); // lives until the process ends
    context->init();

    QFont defaultFont;
    defaultFont.setPointSize(10);
    auto *window = new MainWidget(nullptr);
    window->setFont(defaultFont);
    context->setMainWindow(window);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    window->show();

    QObject::connect(context, &MyContext::startupFinished, window, [window] {
        window->titleBar()->refreshContent();
        if (loginErrorCode == QLatin1String("0014")) {
            auto *notice = new MyDialog(QStringLiteral("您的登录已经过期，请您重新登录！"), nullptr);
            notice->show();
        }
    });
    return app.exec();
}
