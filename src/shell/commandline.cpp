/*
 * Scans the arguments once, left to right, so the first of "--help", "-h" or "--version" decides
 * the request; the version line and the translated help text are built here for whoever answers
 * it.
 */
#include "shell/commandline.h"
#include "app/translate.h"

#include "ui/appstate.h"

namespace commandline {

Request requestOf(const QStringList &arguments)
{
    // The program's name is skipped: "velmora a.mp4 --version -h" gives Version because
    // "--version" comes first, and "velmora -- --help" gives Window.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break; // what follows are files, whatever their names
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Request::Help;
        if (argument == QLatin1String("--version"))
            return Request::Version;
    }
    return Request::Window;
}

QString versionText()
{
    // Ends with a newline so the text can be written to the terminal as it is.
    return QStringLiteral("velmora ") + appVersion + QLatin1Char('\n');
}

QString helpText()
{
    return Velmora::tr("用法：velmora [文件或文件夹…]\n"
                       "\n"
                       "刻录影视 DVD、音乐 CD 和数据光盘，制作 ISO 映像，擦除和复制光盘。\n"
                       "\n"
                       "每个文件放到能处理它的页面：视频到“影视刻录”，音频到“音频刻录”，\n"
                       "文件夹到“ISO制作”，其他文件到“数据刻录”。程序已在运行时，\n"
                       "文件交给正在运行的程序，这次启动随即结束。\n"
                       "\n"
                       "选项：\n"
                       "  -h, --help     显示此帮助并退出\n"
                       "      --version  显示版本并退出\n"
                       "\n"
                       "环境变量：\n"
                       "  VELMORA_LANG=zh_CN|en              界面语言\n"
                       "  VELMORA_VIRTUAL_RECORDER=文件夹|off 虚拟刻录机的光盘映像放在哪里，off 不提供它\n"
                       "  VELMORA_VIRTUAL_PACE=n             虚拟刻录机像真刻录机一样写入，速度的 n 倍\n"
                       "\n"
                       "刻录需要 cdrom 组的权限：sudo usermod -aG cdrom $USER，然后重新登录。\n"
                       "更多说明：man velmora\n");
}

} // namespace commandline
