/*
 * Turns the entries a build left out into the user's words: a reason text for each, the entries
 * that count as missing, and a list of lines capped at a limit.
 */
#include "jobs/leftout.h"
#include "app/translate.h"


namespace jobs {

QString leftOutReasonText(LeftOutReason why)
{
    switch (why) {
    case LeftOutReason::Unreadable: return Velmora::tr("无法读取");
    case LeftOutReason::Hidden: return Velmora::tr("隐藏文件");
    case LeftOutReason::SpecialFile: return Velmora::tr("特殊文件（管道、套接字或设备），没有可刻录的内容");
    case LeftOutReason::DanglingLink: return Velmora::tr("链接指向的文件不存在");
    case LeftOutReason::FolderLink: return Velmora::tr("指向其他位置文件夹的链接");
    case LeftOutReason::NameTaken: return Velmora::tr("同一文件夹中已有同名项目");
    case LeftOutReason::Vanished: return Velmora::tr("已不存在");
    }
    // This is reached only for a value outside the enumerators, and gives empty words.
    return QString();
}

QList<LeftOut> missingOf(const QList<LeftOut> &leftOut)
{
    QList<LeftOut> missing;
    // Keeps the order of the entries and drops only those left out by choice (hidden ones).
    for (const LeftOut &entry : leftOut)
        if (!leftOutByChoice(entry))
            missing << entry;
    return missing;
}

QStringList leftOutLines(const QList<LeftOut> &leftOut, int limit)
{
    QStringList lines;
    for (const LeftOut &entry : leftOut) {
        // The check comes before each entry is added. With a limit of 200, 250 entries give 200
        // lines plus "……（共 250 个）", and exactly 200 entries give no extra line. A limit of 0 gives
        // only the count line, and a negative limit lists every entry.
        if (lines.size() == limit) {
            lines << Velmora::tr("……（共 %1 个）").arg(leftOut.size());
            break;
        }
        lines << Velmora::tr("%1（%2）").arg(entry.path, leftOutReasonText(entry.why));
    }
    return lines;
}

} // namespace jobs
