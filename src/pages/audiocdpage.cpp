#include "pages/audiocdpage.h"
#include "app/translate.h"

#include "app/logging.h"
#include "app/formats.h"
#include "ui/metrics.h"
#include "jobs/audiocdjob.h"
#include "jobs/jobrunner.h"
#include "widgets/speedcombo.h"
#include "widgets/filetable.h"
#include "widgets/drivecombo.h"
#include "widgets/capacitybar.h"
#include "widgets/progressdialog.h"
#include "jobs/capacity.h"
#include "widgets/settingwidgets.h"
#include "widgets/styledpaint.h"

#include <QDate>
#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>

AudioCdSettings::AudioCdSettings(QWidget *parent) : QWidget(parent)
{
    m_submit = new StartButton(Velmora::tr("开始刻录"), this);
    SettingsColumnFrame frame(this, m_submit);
    m_driveCombo = new DriveCombo(this);
    m_speed = new SpeedCombo(this);
    m_copies = new CopiesCombo(this);
    m_pause = new SettingCombo(this);
    m_pause->addItem(Velmora::tr("无间隔"), 0);
    m_pause->addItem(Velmora::tr("2秒"), capacity::kAudioPauseSectors);
    m_pause->setCurrentIndex(1);
    m_pause->setToolTip(Velmora::tr("“无间隔”：曲目之间不插入静音，现场专辑和连续混音不会中断"));
    m_discName = new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), this);
    m_discName->setFont(textFont);
    m_discName->setFixedHeight(comboBoxSize().height());
    m_discName->setProperty("look", QStringLiteral("field"));
    m_discName->setToolTip(Velmora::tr("播放机上显示的光盘名称（CD-TEXT）"));
    frame.addRow(0, Velmora::tr("目标设备："), m_driveCombo->box());
    frame.addRow(1, Velmora::tr("刻录速度："), m_speed);
    frame.addRow(2, Velmora::tr("份数："), m_copies);
    frame.addRow(3, Velmora::tr("曲间间隔："), m_pause);
    frame.addRow(4, Velmora::tr("光盘名称："), m_discName);
    remembered::combo(m_pause, QStringLiteral("audio/pause"));
}

int AudioCdSettings::pauseSectors() const
{
    return m_pause->currentData().toInt();
}

void AudioCdSettings::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

AudioCdList::AudioCdList(QWidget *parent)
    : FileListArea({Velmora::tr("编号"), Velmora::tr("曲目"), Velmora::tr("时长"),
                    Velmora::tr("刻录结果"), Velmora::tr("操作")},
                   new AudioCdSettings(nullptr), parent)
{
}

AudioCdPage::AudioCdPage(QWidget *parent)
    : MediaPage(&audioBurnFormats, MediaNeed::Audio, parent), m_list(new AudioCdList(this))
{
    setUp(m_list);
    AudioCdSettings *param = m_list->settings();
    connect(param->submitButton(), &QPushButton::clicked, this, &AudioCdPage::burn);
    // The pause changes what the disc must hold.
    connect(param->pauseCombo(), QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MediaPage::listChanged);
    connect(param->discNameEdit(), &QLineEdit::textEdited, this, [this] { m_discNameTyped = true; });
    // A stand-in "Track N" follows its row's place.
    connect(m_list, &FileListArea::rowMoved, this, &AudioCdPage::noteStandInTitles);
    connect(m_list->table()->model(), &QAbstractItemModel::rowsRemoved, this, &AudioCdPage::noteStandInTitles);
}

void AudioCdPage::fileProbed(const QString &path, const MediaFacts &facts)
{
    m_tags.insert(path, facts);
    // The track as the tags name it, as a player shows it.
    QString title = facts.title.trimmed();
    const QString artist = facts.performer.trimmed();
    if (!title.isEmpty() && !artist.isEmpty())
        title = Velmora::tr("%1 – %2").arg(artist, title);
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->rowPath(row) == path)
            m_list->setRowTitle(row, title);
    }
    suggestDiscName();
    noteStandInTitles();
}

void AudioCdPage::suggestDiscName()
{
    if (m_discNameTyped)
        return;
    // The album every listed file names, or the date.
    QString album;
    bool common = true;
    for (int row = 0; row < m_list->rowCount() && common; ++row) {
        if (m_list->isRowExcluded(row))
            continue;
        const QString tag = m_tags.value(m_list->rowPath(row)).album;
        common = !tag.isEmpty() && (album.isEmpty() || album == tag);
        album = tag;
    }
    m_list->settings()->discNameEdit()->setText(
        common && !album.isEmpty() ? album : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

namespace {
// What the files' tags agree on, or nothing.
QString commonValue(const QStringList &values)
{
    const QString first = values.value(0);
    for (const QString &v : values)
        if (v != first)
            return QString();
    return first;
}
} // namespace

DriveCombo *AudioCdPage::targetDrives() const
{
    return m_list->settings()->driveCombo();
}

SpeedCombo *AudioCdPage::speedChoice() const
{
    return m_list->settings()->speedCombo();
}

namespace {
QString wantedTitle(const QString &path, const MediaFacts &tags)
{
    return tags.title.isEmpty() ? QFileInfo(path).completeBaseName() : tags.title;
}

QString standInText(const QString &title)
{
    return Velmora::tr("光盘文字（CD-TEXT）只能使用西文字符，播放机上此曲目将显示为“%1”").arg(title);
}
} // namespace

QString AudioCdPage::playerTitle(const QString &path, int index) const
{
    const QString title = jobs::playerText(wantedTitle(path, m_tags.value(path)), QFileInfo(path).completeBaseName());
    return title.isEmpty() ? QStringLiteral("Track %1").arg(index + 1) : title;
}

void AudioCdPage::noteStandInTitles()
{
    if (isBusy())
        return;
    const QString notStarted = Velmora::tr("未开始");
    int index = 0;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->isRowExcluded(row))
            continue;
        const QString path = m_list->rowPath(row);
        const int track = index++;
        const QString status = m_list->rowStatus(row);
        // A result of a burn stays until the next one.
        if (!m_tags.contains(path) || (status != notStarted && !m_standInNotes.contains(status)))
            continue;
        const QString title = playerTitle(path, track);
        if (title == wantedTitle(path, m_tags.value(path))) {
            m_list->setRowStatus(row, notStarted, FileListArea::Tone::Neutral);
            m_list->setRowDetail(row, QString());
            continue;
        }
        const QString note = Velmora::tr("将显示为“%1”").arg(title);
        m_standInNotes.insert(note);
        m_list->setRowStatus(row, note, FileListArea::Tone::Warning);
        m_list->setRowDetail(row, standInText(title));
    }
}

void AudioCdPage::startJob(const DriveEntry &drive)
{
    beginJob();
    AudioCdSettings *param = m_list->settings();
    // CD-TEXT from the tags: the disc's name from the field, each track's title (or its
    // file's name) and performer. Players show ISO 8859-1 only: other titles become the
    // file name in ASCII, which the row's tooltip says.
    const QStringList files = jobFiles();
    QStringList performers, albumPerformers;
    for (const QString &path : files) {
        performers << m_tags.value(path).performer;
        albumPerformers << m_tags.value(path).albumPerformer;
    }
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString typed = param->discNameEdit()->text().trimmed();
    QString discTitle = jobs::playerText(typed.isEmpty() ? date : typed, typed);
    if (discTitle.isEmpty())
        discTitle = date;
    QString discPerformer = commonValue(albumPerformers);
    if (discPerformer.isEmpty())
        discPerformer = commonValue(performers);
    if (!jobs::showsOnPlayers(discPerformer))
        discPerformer.clear();
    audiocd::DiscOptions options;
    options.pauseSectors = param->pauseSectors();
    options.acceptShort = acceptedShort();
    options.writeSpeed = param->speedCombo()->choice();
    options.copies = param->copiesCombo()->copies();
    options.text.disc = {discTitle, discPerformer};
    const QList<int> rows = jobRows();
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        const MediaFacts tags = m_tags.value(path);
        const QString title = playerTitle(path, i);
        if (title != wantedTitle(path, tags))
            m_list->setRowDetail(rows.value(i), standInText(title));
        options.text.tracks.append({title, jobs::showsOnPlayers(tags.performer) ? tags.performer : QString()});
    }
    startRunner(new jobs::JobRunner(std::make_unique<jobs::AudioCdJob>(files, drive, options)), drive);
}

namespace {
constexpr int kSectorsPerSecond = 75;

struct AudioRoom
{
    qint64 needed = 0; // sectors, with the pauses between tracks
    qint64 room = 0;
    bool usual = false; // no blank CD known: measured against the usual 80 minutes
};

AudioRoom measure(const FileListArea *list, const MediumInfo &medium, int pauseSectors)
{
    QVector<qint64> tracks;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->isRowExcluded(row))
            continue;
        tracks << qMax<qint64>(0, list->rowDuration(row)) * 44100 / 1000 * 4;
    }
    AudioRoom room;
    // As the recorder writes it: disc at once with the chosen pause.
    room.needed = capacity::audioSectorsNeeded(tracks, pauseSectors);
    const capacity::Room disc = capacity::roomFor(medium, capacity::Disc::Cd);
    room.room = disc.sectors;
    room.usual = disc.usual;
    return room;
}

QString minutes(qint64 sectors)
{
    const qint64 seconds = (sectors + kSectorsPerSecond - 1) / kSectorsPerSecond;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qint64 excessMinutes(const AudioRoom &room)
{
    const qint64 over = room.needed - room.room;
    return (over + kSectorsPerSecond * 60 - 1) / (kSectorsPerSecond * 60);
}
} // namespace

void AudioCdPage::showRoom(CapacityBar *bar, const MediumInfo &medium)
{
    const AudioRoom room = measure(m_list, medium, m_list->settings()->pauseSectors());
    QString text = Velmora::tr("总时长 %1 / %2").arg(minutes(room.needed), minutes(room.room));
    if (room.needed > room.room)
        text += m_list->settings()->pauseSectors() > 0
                    ? Velmora::tr("，超出 %1 分钟，请删掉一些曲目或选“无间隔”").arg(excessMinutes(room))
                    : Velmora::tr("，超出 %1 分钟，请删掉一些曲目").arg(excessMinutes(room));
    if (room.usual)
        text += Velmora::tr("（按 80 分钟光盘计算）");
    bar->setMeasure(double(room.needed), double(room.room), text);
}

QString AudioCdPage::roomProblem(const MediumInfo &medium)
{
    const AudioRoom room = measure(m_list, medium, m_list->settings()->pauseSectors());
    if (room.needed <= room.room)
        return QString();
    return Velmora::tr("光盘空间不足，超出 %1 分钟。请减少曲目后再刻录。").arg(excessMinutes(room));
}
