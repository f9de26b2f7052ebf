#include "pages/videodvdpage.h"
#include "app/translate.h"


#include "app/formats.h"
#include "widgets/speedcombo.h"
#include "widgets/drivecombo.h"
#include "widgets/capacitybar.h"
#include "widgets/progressdialog.h"
#include "jobs/capacity.h"
#include "jobs/jobrunner.h"
#include "jobs/videodvdjob.h"
#include "widgets/filetable.h"
#include "widgets/settingwidgets.h"
#include "widgets/styledpaint.h"
#include "widgets/menupreviewdialog.h"
#include "jobs/dvdmenu.h"
#include "jobs/subtitles.h"
#include "ui/icons.h"
#include "ui/metrics.h"
#include "ui/style.h"

#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QThread>

#include <atomic>
#include <memory>

VideoDvdSettings::VideoDvdSettings(QWidget *parent) : QWidget(parent)
{
    m_submit = new StartButton(Velmora::tr("开始刻录"), this);
    SettingsColumnFrame frame(this, m_submit);
    m_standard = new SettingCombo(this);
    m_standard->addItem(QStringLiteral("NTSC"), int(jobs::TvStandard::Ntsc));
    m_standard->addItem(QStringLiteral("PAL"), int(jobs::TvStandard::Pal));
    m_driveCombo = new DriveCombo(this);
    m_speed = new SpeedCombo(this);
    m_copies = new CopiesCombo(this);
    m_aspect = new SettingCombo(this);
    m_aspect->addItem(QStringLiteral("4:3"), int(jobs::FrameAspect::Standard));
    m_aspect->addItem(QStringLiteral("16:9"), int(jobs::FrameAspect::Wide));
    frame.addRow(0, Velmora::tr("视频类型："), m_standard);
    frame.addRow(1, Velmora::tr("目标设备："), m_driveCombo->box());
    frame.addRow(2, Velmora::tr("刻录速度："), m_speed);
    frame.addRow(3, Velmora::tr("份数："), m_copies);
    frame.addRow(4, Velmora::tr("宽高比："), m_aspect);

    m_menu = new SettingCombo(this);
    m_menu->addItem(Velmora::tr("有菜单"), true);
    m_menu->addItem(Velmora::tr("无菜单"), false);
    // Under the combo, as a drive's hint is: the column keeps its width.
    m_preview = new QPushButton(Velmora::tr("预览菜单…"), this);
    m_preview->setObjectName(QStringLiteral("menuPreviewButton"));
    m_preview->setFont(textFont);
    m_preview->setCursor(Qt::PointingHandCursor);
    m_preview->setToolTip(Velmora::tr("预览光盘的标题菜单"));
    m_menu->setFixedHeight(comboBoxSize().height());
    auto *menuBox = new QWidget(this);
    auto *menuLayout = new QVBoxLayout(menuBox);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(2);
    menuLayout->addWidget(m_menu);
    menuLayout->addWidget(m_preview, 0, Qt::AlignLeft);
    frame.addRow(5, Velmora::tr("菜单："), menuBox);

    // A first run makes discs for the players sold where the computer is set up for; then
    // the user's own choices.
    m_standard->setCurrentIndex(m_standard->findData(int(jobs::usualStandard(QLocale::system().country()))));
    remembered::combo(m_standard, QStringLiteral("video/standard"));
    remembered::combo(m_aspect, QStringLiteral("video/aspect"));
    remembered::combo(m_menu, QStringLiteral("video/menu"));
    m_aspect->setToolTip(Velmora::tr("没有选择时，跟随列表中第一个视频的画面形状"));

    m_discName = new QLineEdit(this);
    m_discName->setMaxLength(40);
    m_discName->setPlaceholderText(Velmora::tr("我的 DVD"));
    m_discName->setFont(textFont);
    m_discName->setFixedHeight(comboBoxSize().height());
    m_discName->setProperty("look", QStringLiteral("field"));
    style::quietPlaceholder(m_discName);
    frame.addRow(6, Velmora::tr("光盘名称："), m_discName);
}

bool VideoDvdSettings::withMenu() const
{
    return m_menu->currentData().toBool();
}

QString VideoDvdSettings::discName() const
{
    const QString typed = m_discName->text().simplified();
    return typed.isEmpty() ? m_discName->placeholderText() : typed;
}

void VideoDvdSettings::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

VideoDvdList::VideoDvdList(QWidget *parent)
    : FileListArea({Velmora::tr("编号"), Velmora::tr("文件名"), Velmora::tr("文件大小"),
                    Velmora::tr("刻录结果"), Velmora::tr("操作")},
                   new VideoDvdSettings(nullptr), parent)
{
}

VideoDvdPage::VideoDvdPage(QWidget *parent)
    : MediaPage(&videoBurnFormats, MediaNeed::Video, parent), m_list(new VideoDvdList(this))
{
    setUp(m_list);
    connect(m_list->settings()->submitButton(), &QPushButton::clicked, this, &VideoDvdPage::burn);
    connect(m_list->settings()->previewButton(), &QPushButton::clicked, this, &VideoDvdPage::previewMenu);
    for (SettingCombo *choice : {m_list->settings()->menuCombo(), m_list->settings()->aspectCombo()})
        connect(choice, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &VideoDvdPage::updateRoom);
    // Until the user picks one, the frame follows the first video's picture.
    connect(m_list->settings()->aspectCombo(), qOverload<int>(&QComboBox::activated), this, [this] { m_aspectChosen = true; });
    connect(this, &MediaPage::listChanged, this, &VideoDvdPage::followFirstVideo);
    // Nothing to preview without the menu, and one preview at a time.
    connect(m_list->settings()->menuCombo(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { m_list->settings()->previewButton()->setEnabled(m_list->settings()->withMenu() && !m_preview); });
}

namespace {
// A subtitle's language as its speakers write it ("中文", "English"), or its code.
QString languageName(const QString &code)
{
    // Qt names a language by its most spoken variety ("American English", "简体中文"); a
    // subtitle file's code says no more than the language.
    if (code == QLatin1String("en"))
        return QStringLiteral("English");
    if (code == QLatin1String("zh"))
        return QStringLiteral("中文");
    const QLocale locale(code);
    return locale.language() == QLocale::C ? code : locale.nativeLanguageName();
}
} // namespace

void VideoDvdPage::fileProbed(const QString &path, const MediaFacts &facts)
{
    m_shapes.insert(path, facts.displayAspect);
    followFirstVideo();
}

void VideoDvdPage::followFirstVideo()
{
    if (m_aspectChosen || remembered::chosen(QStringLiteral("video/aspect")) || isBusy())
        return;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->isRowExcluded(row))
            continue;
        const double shape = m_shapes.value(m_list->rowPath(row), 0.0);
        if (shape > 0) {
            SettingCombo *aspect = m_list->settings()->aspectCombo();
            aspect->setCurrentIndex(aspect->findData(int(jobs::frameFor(shape))));
        }
        return; // the first file decides, once it is known
    }
}

void VideoDvdPage::rowAppended(int row)
{
    QStringList found;
    for (const jobs::subtitles::Track &track : jobs::subtitles::tracksBeside(m_list->rowPath(row)))
        found << track.path;
    setSubtitles(row, found);
}

QStringList VideoDvdPage::subtitlesOf(int row) const
{
    return m_list->rowCompanions(row);
}

void VideoDvdPage::setSubtitles(int row, const QStringList &paths)
{
    m_list->setRowCompanions(row, paths);
    QPushButton *button = m_list->addRowButton(row, QStringLiteral("subtitles_off"), QStringLiteral("subtitlesButton"),
                                               Velmora::tr("字幕"));
    if (!button)
        return;
    if (!button->property("connected").toBool()) {
        button->setProperty("connected", true);
        connect(button, &QPushButton::clicked, this, [this, button] { chooseSubtitles(button); });
    }
    button->setIcon(ui::icon(paths.isEmpty() ? QStringLiteral("subtitles_off") : QStringLiteral("subtitles")));
    const QString base = QFileInfo(m_list->rowPath(row)).completeBaseName();
    QStringList lines;
    for (const QString &path : paths) {
        const QString language = jobs::subtitles::languageOf(path, base);
        lines << (language.isEmpty() ? QFileInfo(path).fileName()
                                     : Velmora::tr("%1（%2）").arg(QFileInfo(path).fileName(), languageName(language)));
    }
    button->setToolTip(paths.isEmpty() ? Velmora::tr("字幕：无（点击添加）")
                                       : Velmora::tr("字幕：") + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    button->setAccessibleDescription(button->toolTip());
}

void VideoDvdPage::chooseSubtitles(QPushButton *button)
{
    const int row = m_list->rowOf(button);
    if (row < 0 || refuseWhileBusy())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("subtitlesMenu"));
    const QStringList current = subtitlesOf(row);
    const QString base = QFileInfo(m_list->rowPath(row)).completeBaseName();
    for (const QString &path : current) {
        const QString language = jobs::subtitles::languageOf(path, base);
        QAction *action = menu.addAction(language.isEmpty() ? QFileInfo(path).fileName()
                                                            : Velmora::tr("%1（%2）").arg(QFileInfo(path).fileName(), languageName(language)));
        action->setCheckable(true);
        action->setChecked(true);
        action->setData(path);
        connect(action, &QAction::toggled, this, [this, row, path](bool kept) {
            QStringList now = subtitlesOf(row);
            if (kept && !now.contains(path))
                now << path;
            else if (!kept)
                now.removeAll(path);
            setSubtitles(row, now);
        });
    }
    if (!current.isEmpty())
        menu.addSeparator();
    QAction *add = menu.addAction(Velmora::tr("添加字幕文件…"));
    connect(add, &QAction::triggered, this, [this, row] {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            this, Velmora::tr("添加字幕文件"), QFileInfo(m_list->rowPath(row)).absolutePath(),
            Velmora::tr("字幕文件 (*.srt *.ass *.ssa)"));
        QStringList now = subtitlesOf(row);
        for (const QString &path : chosen)
            if (jobs::subtitles::isSubtitleFile(path) && !now.contains(path))
                now << path;
        setSubtitles(row, now);
    });
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
}

void VideoDvdPage::previewMenu()
{
    VideoDvdSettings *param = m_list->settings();
    const auto standard = jobs::TvStandard(param->standardCombo()->currentData().toInt());
    const auto aspect = jobs::FrameAspect(param->aspectCombo()->currentData().toInt());
    const QString discName = param->discName();
    // The first page's videos, as the disc will have them.
    QStringList files;
    QList<qint64> durations;
    for (int row = 0; row < m_list->rowCount() && files.size() < jobs::dvdmenu::videosPerPage(aspect); ++row) {
        if (m_list->isRowExcluded(row))
            continue;
        files << m_list->rowPath(row);
        durations << m_list->rowDuration(row);
    }
    const int total = jobFiles().size();
    auto *dialog = new MenuPreviewDialog(this);
    dialog->show();
    // The stills are taken on a thread of the preview's own, stopped when the dialog
    // closes (or the page goes); the button waits for it.
    auto picture = std::make_shared<QImage>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QThread *worker = QThread::create([=] {
        QList<jobs::dvdmenu::MenuVideo> videos;
        for (int i = 0; i < files.size() && !*cancel; ++i)
            videos << jobs::dvdmenu::MenuVideo{jobs::dvdmenu::videoTitle(files.at(i)),
                                               jobs::dvdmenu::takeStill(files.at(i), durations.at(i), [cancel] { return cancel->load(); })};
        if (*cancel)
            return;
        const QList<jobs::dvdmenu::MenuPage> pages = jobs::dvdmenu::layoutPages(qMax(1, total), standard, aspect);
        *picture = jobs::dvdmenu::drawPage(pages.first(), videos, discName, standard, aspect);
    });
    m_preview = worker;
    m_previewCancel = cancel;
    param->previewButton()->setEnabled(false);
    connect(worker, &QThread::finished, dialog, [dialog, picture] { dialog->setPicture(*picture); });
    connect(worker, &QThread::finished, this, [this, param, worker] {
        if (m_preview == worker)
            m_preview = nullptr;
        param->previewButton()->setEnabled(param->withMenu());
        worker->deleteLater();
    });
    connect(dialog, &QObject::destroyed, this, [cancel] { *cancel = true; });
    worker->start();
}

VideoDvdPage::~VideoDvdPage()
{
    if (m_preview) {
        *m_previewCancel = true;
        m_preview->wait();
        delete m_preview; // its finished signal finds no page to tell
    }
}

DriveCombo *VideoDvdPage::targetDrives() const
{
    return m_list->settings()->driveCombo();
}

SpeedCombo *VideoDvdPage::speedChoice() const
{
    return m_list->settings()->speedCombo();
}

void VideoDvdPage::startJob(const DriveEntry &drive)
{
    VideoDvdSettings *param = m_list->settings();
    beginJob();
    jobs::VideoDvdParams params;
    params.acceptShort = acceptedShort();
    params.standard = jobs::TvStandard(param->standardCombo()->currentData().toInt());
    params.aspect = jobs::FrameAspect(param->aspectCombo()->currentData().toInt());
    params.drive = drive;
    params.files = jobFiles();
    params.writeSpeed = param->speedCombo()->choice();
    params.copies = param->copiesCombo()->copies();
    params.menu = param->withMenu();
    // Each file's subtitles, in the list's order as jobFiles() took the files.
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->isRowExcluded(row))
            continue;
        QList<jobs::subtitles::Track> tracks;
        const QString base = QFileInfo(m_list->rowPath(row)).completeBaseName();
        for (const QString &path : subtitlesOf(row))
            tracks << jobs::subtitles::Track{path, jobs::subtitles::languageOf(path, base)};
        params.subtitles << tracks;
    }
    params.discName = param->discName();
    startRunner(new jobs::JobRunner(std::make_unique<jobs::VideoDvdJob>(params)), drive);
}

namespace {
struct VideoRoom
{
    qint64 milliseconds = 0;
    qint64 room = 0;    // bytes
    bool usual = false; // no blank DVD known: measured against a 4.7 GB disc
    int kbps = 0;       // the video rate the job will use; 0: too long even at the floor
};

VideoRoom measure(const VideoDvdList *list, const MediumInfo &medium)
{
    VideoRoom room;
    int videos = 0;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (!list->isRowExcluded(row)) {
            room.milliseconds += qMax<qint64>(0, list->rowDuration(row));
            ++videos;
        }
    }
    const capacity::Room disc = capacity::roomFor(medium, capacity::Disc::Dvd);
    room.room = disc.sectors * 2048;
    // The menu takes its part as the job counts it.
    if (list->settings()->withMenu())
        room.room -= capacity::dvdMenuBytes(videos, jobs::FrameAspect(list->settings()->aspectCombo()->currentData().toInt()));
    room.usual = disc.usual;
    room.kbps = capacity::fitVideoKbps(room.milliseconds, room.room);
    return room;
}

// Where a list is too long for a rate, its length is rounded up and the room down: "60 /
// 60" never hides a list a minute too long. Where it fits, both up: a list that fits never
// reads longer than its room, and a short clip is not "0 分钟".
enum class Rounding { Up, Down };
QString minutes(qint64 milliseconds, Rounding rounding = Rounding::Up)
{
    const qint64 m = rounding == Rounding::Up ? (milliseconds + 59999) / 60000 : milliseconds / 60000;
    return m >= 60 ? Velmora::tr("%1 小时 %2 分钟").arg(m / 60).arg(m % 60) : Velmora::tr("%1 分钟").arg(m);
}
} // namespace

void VideoDvdPage::showRoom(CapacityBar *bar, const MediumInfo &medium)
{
    const VideoRoom room = measure(m_list, medium);
    // The bar shows the playing time against what the disc holds at the usual rate; a
    // list past that still fits at a lower rate, down to the floor.
    // Each line says one thing: it fits; it fits at a lower rate; or it does not fit even
    // at the lowest, by how much, and what to do.
    const qint64 atUsual = capacity::fullRateMilliseconds(room.room);
    const qint64 atFloor = capacity::floorRateMilliseconds(room.room);
    QString text;
    if (room.kbps == 0)
        text = Velmora::tr("总时长 %1，光盘最多约 %2（已按最低画质计算），请删掉约 %3 分钟的视频")
                   .arg(minutes(room.milliseconds), minutes(atFloor, Rounding::Down))
                   .arg(capacity::excessMinutes(room.milliseconds, room.room));
    else if (room.kbps < capacity::kDvdVideoKbps)
        text = Velmora::tr("总时长 %1，超过标准画质的约 %2，将降低码率（%3k）刻录")
                   .arg(minutes(room.milliseconds), minutes(atUsual, Rounding::Down))
                   .arg(room.kbps);
    else
        text = Velmora::tr("总时长 %1 / 约 %2")
                   .arg(minutes(room.milliseconds), minutes(atUsual));
    if (room.usual)
        text += Velmora::tr("（按 4.7 GB 光盘计算）");
    // Against the floor's room when even that is too little, so the bar shows by how much.
    if (room.kbps == 0)
        bar->setMeasure(double(room.milliseconds), double(atFloor), text);
    else
        bar->setMeasure(qMin<double>(room.milliseconds, atUsual), double(atUsual), text);
}

QString VideoDvdPage::roomProblem(const MediumInfo &medium)
{
    const auto aspect = jobs::FrameAspect(m_list->settings()->aspectCombo()->currentData().toInt());
    if (m_list->settings()->withMenu() && jobFiles().size() > jobs::dvdmenu::mostVideos(aspect))
        return Velmora::tr("有菜单时最多刻录 %1 个视频，请减少文件或选择“无菜单”").arg(jobs::dvdmenu::mostVideos(aspect));
    const VideoRoom room = measure(m_list, medium);
    if (room.kbps > 0)
        return QString();
    return Velmora::tr("视频总时长过长，超出光盘容量约 %1 分钟").arg(capacity::excessMinutes(room.milliseconds, room.room));
}
