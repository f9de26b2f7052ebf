#pragma once
#include "jobs/dvdformat.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

// The title menu a video DVD starts in: a dark page with the disc's name, a button per
// video (a still from it and its title), "全部播放", and "上一页 / 下一页" where the videos
// take more than one page. Pages are drawn here as pictures; the job makes them into
// menu MPEGs with spumux's button highlights and lets dvdauthor link the buttons.
namespace jobs::dvdmenu {

// The frame DVD video stores (720 wide, 480 or 576 lines) and the picture it shows on a
// screen with square pixels (640x480 for 4:3 NTSC, 1024x576 for 16:9 PAL).
QSize storedSize(TvStandard standard);
QSize shownSize(TvStandard standard, FrameAspect aspect);

// Videos on one page: three by two on 4:3, four by two on 16:9.
int videosPerPage(FrameAspect aspect);
// The most videos a disc with the menu takes: each is a title of its own (a DVD holds
// 99), and the menu's pages and the commands that play one title after another are
// menus of the disc's, of which dvdauthor numbers 99 too.
int mostVideos(FrameAspect aspect);

enum class ButtonKind { Video, PlayAll, Previous, Next };

struct MenuButton
{
    ButtonKind kind = ButtonKind::Video;
    int video = -1;  // the video's place in the whole list (Video buttons)
    QString name;    // spumux's and dvdauthor's name: "b1", "b2"…
    QRect shown;     // where it is drawn, in the shown picture's pixels
    QRect stored;    // the same in stored pixels, even edges, as spumux takes them
    // The buttons the remote's arrows go to (names), in reading order.
    QString up, down, left, right;
};

struct MenuPage
{
    int number = 1; // 1-based, as dvdauthor counts menus
    QList<MenuButton> buttons;
};

// Every page for count videos; each page's buttons in reading order (its videos row by
// row, then 上一页, 全部播放, 下一页).
QList<MenuPage> layoutPages(int count, TvStandard standard, FrameAspect aspect);

// What a video's button shows: its title (cut to fit when drawn) and a still picture
// (none: a plain frame).
struct MenuVideo
{
    QString title;
    QImage still;
};

// The page as the screen shows it: background, disc name, stills, titles, the buttons'
// faces. In shown pixels; stored() turns it into the frame DVD video stores.
QImage drawPage(const MenuPage &page, const QList<MenuVideo> &videos, const QString &discName,
                TvStandard standard, FrameAspect aspect);
QImage stored(const QImage &shown, TvStandard standard);

// The page's buttons as a 4:3 television shows a 16:9 menu, letterboxed: the picture
// squeezed to three quarters of its height between black bars. A wide menu carries its
// highlights a second time for it, at these places.
MenuPage letterboxed(const MenuPage &page, TvStandard standard);

// The buttons' outlines for spumux in stored pixels, in one colour on transparent,
// without smoothing (a subpicture holds at most four colours).
QImage drawOutlines(const MenuPage &page, TvStandard standard, const QColor &colour);

// spumux's description of a page: its highlight and select pictures and every button
// with its place and neighbours.
QString spumuxXml(const MenuPage &page, const QString &highlightPng, const QString &selectPng);

// The video's title for its button: its title tag, else its file name without suffix;
// the tag read from the file where none is given.
QString videoTitle(const QString &path, const QString &titleTag);
QString videoTitle(const QString &path);

// A still from the video a tenth of the way in (ffmpeg), at most maxWidth wide; a null
// image where none could be taken or cancelled (asked every 200 ms) said to stop.
QImage takeStill(const QString &path, qint64 durationMs, const std::function<bool()> &cancelled = {}, int maxWidth = 360);

} // namespace jobs::dvdmenu
