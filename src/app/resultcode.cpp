/*
 * Translates failures into result codes and result codes into words for the user. fromErrno and
 * fromOutputErrno sort errno values into the layer's own codes, or pack the errno into a code that
 * ownText can unpack again. resultText tries, in order, the layer's own table, a packed SCSI sense
 * code matched against kSenseTexts, an unpacked errno named by strerror, and finally a numbered
 * fallback, so it never returns an empty string. resultAdvice prefers the longer advice and falls
 * back to resultText.
 */
#include "app/resultcode.h"
#include "app/translate.h"

#include <cerrno>
#include <cstring>

namespace Result {

// Any errno the layer does not name is packed into its low 16 bits. For example, EIO (5) becomes
// 0x80070005, which ownText later unpacks and shows as strerror's words.
ResultCode fromErrno(int error)
{
    if (error == EACCES || error == EPERM)
        return PermissionDenied;
    if (error == ENODEV || error == ENXIO || error == ENOENT || error == ECONNABORTED)
        return DriveGone;
    if (error == ETIMEDOUT)
        return DriveNotResponding;
    if (error == EBUSY)
        return DriveBusy;
    if (error == ENOSPC || error == EDQUOT)
        return DiskFull;
    return 0x80070000u | quint32(error & 0xFFFF);
}

// Used for the user's output files. ENOENT here means FolderNotWritable rather than fromErrno's
// DriveGone, because a missing or replaced folder is the likely cause. Anything not listed falls
// through to fromErrno.
ResultCode fromOutputErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR: // a link or a file where the folder should be
    case ELOOP:
    case ENOENT:
        return FolderNotWritable;
    default:
        return fromErrno(error);
    }
}


} // namespace Result

// asc or ascq set to -1 matches any value, but key must always match exactly. ownText takes the
// first matching row, so a specific row has to come before its wildcard row: 02/04/07 before
// 02/04/-1, and 05/21/02 before 05/21/-1.
struct SenseText { quint8 key; int asc; int ascq; const char *text; }; // -1: any

// The drive conditions a user can meet while burning or erasing.
static const SenseText kSenseTexts[] = {
    {0x02, 0x04, 0x07, QT_TRANSLATE_NOOP("Velmora", "刻录机正在执行其他操作")},
    {0x02, 0x04, 0x08, QT_TRANSLATE_NOOP("Velmora", "刻录机正在写入")},
    {0x02, 0x04, -1, QT_TRANSLATE_NOOP("Velmora", "刻录机尚未就绪")},
    {0x02, 0x30, -1, QT_TRANSLATE_NOOP("Velmora", "无法识别光驱中的光盘")},
    {0x03, 0x0C, -1, QT_TRANSLATE_NOOP("Velmora", "写入光盘时出错，光盘可能已损坏")},
    {0x03, 0x11, -1, QT_TRANSLATE_NOOP("Velmora", "读取光盘时出错，光盘可能已损坏")},
    {0x03, 0x73, -1, QT_TRANSLATE_NOOP("Velmora", "光盘电源校准区已满或出错，无法继续刻录")},
    {0x04, -1, -1, QT_TRANSLATE_NOOP("Velmora", "刻录机硬件故障")},
    {0x05, 0x20, -1, QT_TRANSLATE_NOOP("Velmora", "刻录机不支持此命令")},
    {0x05, 0x21, 0x02, QT_TRANSLATE_NOOP("Velmora", "光盘的这个位置不能写入")},
    {0x05, 0x21, -1, QT_TRANSLATE_NOOP("Velmora", "超出光盘容量")},
    {0x05, 0x24, -1, QT_TRANSLATE_NOOP("Velmora", "刻录机拒绝了命令参数")},
    {0x05, 0x26, -1, QT_TRANSLATE_NOOP("Velmora", "刻录机不接受此写入方式")},
    {0x05, 0x2C, -1, QT_TRANSLATE_NOOP("Velmora", "命令顺序错误")},
    {0x05, 0x30, -1, QT_TRANSLATE_NOOP("Velmora", "光盘类型不受支持或不可写入")},
    {0x05, 0x64, -1, QT_TRANSLATE_NOOP("Velmora", "此轨道不支持该模式")},
    {0x06, 0x28, -1, QT_TRANSLATE_NOOP("Velmora", "光驱中的光盘已更换")},
    {0x06, 0x29, -1, QT_TRANSLATE_NOOP("Velmora", "刻录机已复位")},
};

// The layer's own conditions: the short words, and the reason with what to do ("" where
// the short words say it all).
struct OwnText { ResultCode code; const char *text; const char *advice; };
// Searched from the top, so a code listed twice would only ever show its first row. An advice of
// "" makes resultAdvice fall back to the short text. DriveGone shares its advice with
// RecorderNotFound.
static const OwnText kOwnTexts[] = {
    {Result::Ok, QT_TRANSLATE_NOOP("Velmora", "操作成功完成"), ""},
    {Result::NoMedium, QT_TRANSLATE_NOOP("Velmora", "光驱中没有光盘"),
     QT_TRANSLATE_NOOP("Velmora", "光驱中没有光盘，请放入光盘后再试。")},
    {Result::MediumNotSupported, QT_TRANSLATE_NOOP("Velmora", "光盘类型不受支持"),
     QT_TRANSLATE_NOOP("Velmora", "这张光盘不能用于此任务（例如只读光盘，或光盘类型不符），请换一张。")},
    {Result::MediumNotBlank, QT_TRANSLATE_NOOP("Velmora", "光盘不是空白盘"),
     QT_TRANSLATE_NOOP("Velmora", "光盘不是空白盘。请换一张空白光盘；可重写光盘可以先在“光盘擦除”中擦除。")},
    {Result::NotEnoughSpace, QT_TRANSLATE_NOOP("Velmora", "光盘空间不足"),
     QT_TRANSLATE_NOOP("Velmora", "光盘空间不足。请减少要刻录的内容，或换用容量更大的光盘。")},
    {Result::RecorderNotFound, QT_TRANSLATE_NOOP("Velmora", "找不到刻录机"),
     QT_TRANSLATE_NOOP("Velmora", "找不到刻录机，请检查刻录机是否已连接。")},
    {Result::PermissionDenied, QT_TRANSLATE_NOOP("Velmora", "没有使用刻录机的权限，请将当前用户加入 cdrom 组"),
     QT_TRANSLATE_NOOP("Velmora", "没有使用刻录机的权限。请在终端运行 sudo usermod -aG cdrom $USER，"
                                  "然后注销并重新登录。")},
    {Result::DriveNotResponding, QT_TRANSLATE_NOOP("Velmora", "刻录机没有响应"),
     QT_TRANSLATE_NOOP("Velmora", "刻录机没有响应。请稍候，或重新连接刻录机后再试。")},
    {Result::ImageUnreadable, QT_TRANSLATE_NOOP("Velmora", "无法读取镜像文件"), ""},
    {Result::NotADiscImage, QT_TRANSLATE_NOOP("Velmora", "不是光盘映像文件"),
     QT_TRANSLATE_NOOP("Velmora", "这个文件里没有光盘的文件系统（ISO 9660 或 UDF），刻录出来的光盘无法读取。"
                                  "请选择 .iso 映像，或把文件用“添加文件”刻成数据光盘。")},
    {Result::CueSheetUnusable, QT_TRANSLATE_NOOP("Velmora", "CUE 表无法刻录"),
     QT_TRANSLATE_NOOP("Velmora", "CUE 表所说的光盘无法刻录：上面写明了是哪一行和原因。"
                                  "请检查 CUE 表和它提到的文件是否在同一个文件夹里、是否完整。")},
    {Result::NoDiscAtOnce, QT_TRANSLATE_NOOP("Velmora", "刻录机不支持一次写入整张光盘"),
     QT_TRANSLATE_NOOP("Velmora", "这台刻录机不能对这张光盘使用“整盘一次写入”（DAO），"
                                  "而 CUE 映像的间隔和索引只能这样写入。请换用其他刻录机或其他品牌的 CD-R。")},
    {Result::DriveGone, QT_TRANSLATE_NOOP("Velmora", "刻录机已断开"),
     QT_TRANSLATE_NOOP("Velmora", "找不到刻录机，请检查刻录机是否已连接。")},
    {Result::Unexpected, QT_TRANSLATE_NOOP("Velmora", "刻录机返回了无法识别的结果"), ""},
    {Result::Cancelled, QT_TRANSLATE_NOOP("Velmora", "已取消"), ""},
    {Result::ToolMissing, QT_TRANSLATE_NOOP("Velmora", "缺少必要的程序"),
     QT_TRANSLATE_NOOP("Velmora", "缺少必要的程序（ffmpeg、dvdauthor 等），请运行 ./run.sh 安装后再试。")},
    {Result::SourceChanged, QT_TRANSLATE_NOOP("Velmora", "源文件在制作过程中被修改"),
     QT_TRANSLATE_NOOP("Velmora", "有文件在制作过程中被修改，为避免光盘或映像内容不完整已停止。请在文件不再变化时重试。")},
    {Result::SourceMissing, QT_TRANSLATE_NOOP("Velmora", "源文件夹不存在"),
     QT_TRANSLATE_NOOP("Velmora", "要制作的文件夹已不存在（可能已被移动或删除），请重新添加。")},
    {Result::TooManyFolders, QT_TRANSLATE_NOOP("Velmora", "文件夹数量超过 65535 个"),
     QT_TRANSLATE_NOOP("Velmora", "文件夹数量超过 65535 个，ISO 映像无法记录。请减少文件夹数量，或分成几个映像制作。")},
    {Result::DiskFull, QT_TRANSLATE_NOOP("Velmora", "磁盘空间不足"),
     QT_TRANSLATE_NOOP("Velmora", "磁盘空间不足。请清理磁盘，或换一个空间足够的输出文件夹后再试。")},
    {Result::DriveInUse, QT_TRANSLATE_NOOP("Velmora", "该刻录机正在使用中"),
     QT_TRANSLATE_NOOP("Velmora", "该刻录机正在使用中，请等待当前任务完成或换用其他刻录机。")},
    {Result::SourceUnreadable, QT_TRANSLATE_NOOP("Velmora", "无法读取此文件"),
     QT_TRANSLATE_NOOP("Velmora", "有文件无法读取（文件损坏，或没有可用的视频或音频），请检查后从列表中删除它再试。")},
    {Result::SourceReadFailed, QT_TRANSLATE_NOOP("Velmora", "无法读取源文件"),
     QT_TRANSLATE_NOOP("Velmora", "有文件读到一半无法再读取（它所在的磁盘、U 盘或网络位置可能已断开），"
                                  "为避免光盘或映像内容不完整已停止。请检查后重试。")},
    {Result::FolderNotWritable, QT_TRANSLATE_NOOP("Velmora", "无法写入文件夹"),
     QT_TRANSLATE_NOOP("Velmora", "无法在这个文件夹中写入文件（没有写入权限，或是只读的位置）。请换一个文件夹后再试。")},
    {Result::CueSheetRefused, QT_TRANSLATE_NOOP("Velmora", "刻录机不接受整盘一次写入"), ""},
    {Result::NameTaken, QT_TRANSLATE_NOOP("Velmora", "光盘上已有同名项目"), ""},
    {Result::ToolStalled, QT_TRANSLATE_NOOP("Velmora", "刻录程序长时间没有进展，已停止"),
     QT_TRANSLATE_NOOP("Velmora", "刻录程序长时间没有进展，已停止。刻录机可能出了问题：请取出光盘，重新连接刻录机后再试。")},
    {Result::DriveBusy,
     QT_TRANSLATE_NOOP("Velmora", "光盘正在被其他程序使用（可能已被系统挂载），请先弹出或卸载光盘、关闭其他刻录程序后再试"),
     QT_TRANSLATE_NOOP("Velmora", "光盘正在被其他程序使用（可能已被系统自动挂载）。请先在文件管理器中弹出或卸载光盘，"
                                  "关闭其他刻录程序后再试。")},
};

// A linear search. It returns null for any code not in kOwnTexts, and that includes every packed
// sense or errno code.
static const OwnText *ownEntry(ResultCode code)
{
    for (const OwnText &t : kOwnTexts)
        if (t.code == code)
            return &t;
    return nullptr;
}

// Returns an empty string when nothing here can name the code; resultText then supplies a numbered
// fallback.
static QString ownText(ResultCode code)
{
    if (const OwnText *own = ownEntry(code))
        return Velmora::tr(own->text);
    // A top byte of 0xC1 marks a packed sense code: the key is in bits 16–19, the asc in bits 8–15
    // and the ascq in bits 0–7. For example, 0xC1052102 gives key 05, asc 21 and ascq 02, which
    // matches the 05/21/02 row before the 05/21/-1 row and reads "… (SCSI 05/21/02)".
    if ((code & 0xFF000000u) == 0xC1000000u) {
        const quint8 key = (code >> 16) & 0x0F;
        const int asc = (code >> 8) & 0xFF;
        const int ascq = code & 0xFF;
        // The sense bytes in upper-case hex; the words stay as they are (in English, too).
        const auto hex = [](int value) { return QString::number(value, 16).rightJustified(2, QLatin1Char('0')).toUpper(); };
        for (const SenseText &t : kSenseTexts) {
            if (t.key == key && (t.asc < 0 || t.asc == asc) && (t.ascq < 0 || t.ascq == ascq))
                return QStringLiteral("%1 (SCSI %2/%3/%4)")
                    .arg(Velmora::tr(t.text), hex(key), hex(asc), hex(ascq));
        }
        // No row matched, so the generic words carry the three bytes instead.
        return Velmora::tr("刻录机报告错误 (SCSI %1/%2/%3)").arg(hex(key), hex(asc), hex(ascq));
    }
    // Undoes fromErrno's packing. Error 0, or an errno strerror cannot name, gives an empty string
    // so the fallback in resultText applies.
    if ((code & 0xFFFF0000u) == 0x80070000u) {
        const int error = int(code & 0xFFFF);
        // glibc names every errno it knows; the rest read "Unknown error N".
        const QString text = QString::fromLocal8Bit(strerror(error));
        if (error != 0 && !text.startsWith(QLatin1String("Unknown error")))
            return text;
    }
    return QString();
}

// Never returns an empty string. Codes from 0x80040201 to 0x8004FFFF are numbered from 0x80040200,
// so 0x80040205 reads "IDispatch error #5"; 0x80040200 itself is excluded by the check and so
// falls through to the hex form.
QString resultText(ResultCode code)
{
    const QString text = ownText(code);
    if (!text.isEmpty())
        return text;
    if (code >= 0x80040200u && code <= 0x8004FFFFu && code - 0x80040200u != 0)
        return QString::asprintf("IDispatch error #%d", int(code - 0x80040200u));
    // Prints the full code in upper-case hex, for example "Unknown error 0x80041234" for a code
    // outside every range above.
    return QString::asprintf("Unknown error 0x%0lX", static_cast<unsigned long>(code));
}

// Longer advice is shown only for codes in kOwnTexts whose advice is not ""; every other code gets
// the same words as resultText.
QString resultAdvice(ResultCode code)
{
    const OwnText *own = ownEntry(code);
    if (own && *own->advice)
        return Velmora::tr(own->advice);
    return resultText(code);
}
