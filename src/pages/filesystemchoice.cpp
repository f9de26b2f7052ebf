#include "pages/filesystemchoice.h"
#include "app/translate.h"

#include "jobs/isojob.h"

#include <QComboBox>

void addFileSystemChoices(QComboBox *box)
{
    box->addItem(QStringLiteral("ISO9660 + Joliet"), int(DiscFileSystem::Joliet));
    box->setItemData(0, Velmora::tr("所有系统都能读取，保留长文件名"), Qt::ToolTipRole);
    box->addItem(QStringLiteral("UDF + ISO9660"), int(DiscFileSystem::Udf));
    box->setItemData(1, Velmora::tr("另加 UDF，供只认 UDF 的播放机和系统读取"), Qt::ToolTipRole);
    box->setCurrentIndex(0);
}
