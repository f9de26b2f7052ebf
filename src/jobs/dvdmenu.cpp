#include "jobs/dvdmenu.h"
#include "app/translate.h"
#include "media/mediainforeader.h"
#include "tools/toolrunner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace jobs::dvdmenu {

QSize storedSize(TvStandard standard)
{
    return standard == TvStandard::Ntsc ? QSize(720, 480) : QSize(720, 576);
}

QSize shownSize(TvStandard standard, FrameAspect aspect)
{
    const int lines = storedSize(standard).height();
    const int width = aspect == FrameAspect::Wide ? int(std::lround(lines * 16.0 / 9.0)) : lines * 4 / 3;
    return QSize(width + (width & 1), lines);
}

int videosPerPage(FrameAspect aspect)
{
    return aspect == FrameAspect::Wide ? 8 : 6;
}

int mostVideos(FrameAspect aspect)
{
    const int perPage = videosPerPage(aspect);
    int count = 99;
    // Pages, and a menu of commands for each video but the last.
    while ((count + perPage - 1) / perPage + count - 1 > 99)
        --count;
    return count;
}

namespace {

int columnsOf(FrameAspect aspect)
{
    return aspect == FrameAspect::Wide ? 4 : 3;
}

// The page's parts in shown pixels: kept inside the part of the picture every television
// shows (a tenth or so is lost at the edges on some).
struct Geometry
{
    int width, height, marginX, marginY;
    QRect nameBand, grid, bottomBand;
};

Geometry geometryOf(TvStandard standard, FrameAspect aspect)
{
    const QSize size = shownSize(standard, aspect);
    Geometry g{size.width(), size.height(), int(size.width() * 0.08), int(size.height() * 0.07), {}, {}, {}};
    const int nameHeight = int(g.height * 0.11), bottomHeight = int(g.height * 0.10);
    g.nameBand = QRect(g.marginX, g.marginY, g.width - 2 * g.marginX, nameHeight);
    g.bottomBand = QRect(g.marginX, g.height - g.marginY - bottomHeight, g.width - 2 * g.marginX, bottomHeight);
    const int gridTop = g.nameBand.bottom() + 1 + int(g.height * 0.02);
    const int gridBottom = g.bottomBand.top() - int(g.height * 0.03);
    g.grid = QRect(g.marginX, gridTop, g.width - 2 * g.marginX, gridBottom - gridTop);
    return g;
}

// A video's cell: the still's frame and the title's line under it.
struct Cell
{
    QRect still, title;
};

// The index-th of a page's count videos: a row short of the full width is centred under
// the one above, and a single row sits in the middle of the grid.
Cell cellAt(const Geometry &g, FrameAspect aspect, int index, int count)
{
    const int columns = columnsOf(aspect);
    const int row = index / columns, column = index % columns;
    const int inRow = qMin(columns, count - row * columns);
    const int cellWidth = g.grid.width() / columns, cellHeight = g.grid.height() / 2;
    const int left = g.grid.left() + (columns - inRow) * cellWidth / 2;
    const int top = g.grid.top() + (count <= columns ? cellHeight / 2 : 0);
    const QRect cell(left + column * cellWidth, top + row * cellHeight, cellWidth, cellHeight);
    const int pad = 10, titleHeight = int(g.height * 0.055);
    const double ratio = aspect == FrameAspect::Wide ? 16.0 / 9.0 : 4.0 / 3.0;
    const int maxWidth = cell.width() - 2 * pad, maxHeight = cell.height() - titleHeight - 2 * pad;
    int width = maxWidth, height = int(width / ratio);
    if (height > maxHeight) {
        height = maxHeight;
        width = int(height * ratio);
    }
    const QRect still(cell.left() + (cell.width() - width) / 2, cell.top() + pad, width, height);
    return {still, QRect(still.left(), still.bottom() + 4, still.width(), titleHeight)};
}

QRect pillAt(const Geometry &g, ButtonKind kind)
{
    const int width = int(g.width * 0.22), height = int(g.bottomBand.height() * 0.8);
    const int top = g.bottomBand.top() + (g.bottomBand.height() - height) / 2;
    switch (kind) {
    case ButtonKind::Previous:
        return QRect(g.bottomBand.left(), top, width, height);
    case ButtonKind::Next:
        return QRect(g.bottomBand.right() + 1 - width, top, width, height);
    default:
        return QRect(g.width / 2 - width / 2, top, width, height);
    }
}

// Shown pixels to stored ones, each edge on an even pixel outward: spumux places a
// button by whole pairs of lines.
QRect toStored(const QRect &shown, int shownWidth, int storedWidth)
{
    const double scale = double(storedWidth) / shownWidth;
    int x0 = int(std::floor(shown.left() * scale)), x1 = int(std::ceil((shown.right() + 1) * scale));
    int y0 = shown.top(), y1 = shown.bottom() + 1;
    x0 -= x0 & 1;
    y0 -= y0 & 1;
    x1 += x1 & 1;
    y1 += y1 & 1;
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

QFont menuFont(int pixels, bool bold = false)
{
    QFont font;
    // A font every machine with the program has, with Chinese in it.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString pillText(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::Previous:
        return Velmora::tr("上一页");
    case ButtonKind::Next:
        return Velmora::tr("下一页");
    default:
        return Velmora::tr("全部播放");
    }
}

} // namespace

QList<MenuPage> layoutPages(int count, TvStandard standard, FrameAspect aspect)
{
    const Geometry g = geometryOf(standard, aspect);
    const int perPage = videosPerPage(aspect), columns = columnsOf(aspect);
    const int pageCount = qMax(1, (count + perPage - 1) / perPage);
    const int storedWidth = storedSize(standard).width();
    QList<MenuPage> pages;
    for (int p = 0; p < pageCount; ++p) {
        MenuPage page;
        page.number = p + 1;
        const int first = p * perPage, onPage = qMin(perPage, count - first);
        for (int i = 0; i < onPage; ++i) {
            MenuButton button;
            button.video = first + i;
            button.shown = cellAt(g, aspect, i, onPage).still.adjusted(-5, -5, 5, 5);
            page.buttons << button;
        }
        const auto addPill = [&](ButtonKind kind) {
            MenuButton button;
            button.kind = kind;
            button.shown = pillAt(g, kind).adjusted(-4, -4, 4, 4);
            page.buttons << button;
        };
        if (p > 0)
            addPill(ButtonKind::Previous);
        addPill(ButtonKind::PlayAll);
        if (p + 1 < pageCount)
            addPill(ButtonKind::Next);
        for (int b = 0; b < page.buttons.size(); ++b) {
            page.buttons[b].name = QStringLiteral("b%1").arg(b + 1);
            page.buttons[b].stored = toStored(page.buttons[b].shown, g.width, storedWidth);
        }
        // The arrows: left and right through the reading order, round at the ends; up and
        // down through the grid's columns, to the bottom row's nearest button below the
        // last row and round to the top.
        const int buttonCount = page.buttons.size();
        const int bottomFirst = onPage;
        const auto nearestBottom = [&](int x) {
            int best = bottomFirst;
            for (int b = bottomFirst; b < buttonCount; ++b)
                if (std::abs(page.buttons[b].shown.center().x() - x) < std::abs(page.buttons[best].shown.center().x() - x))
                    best = b;
            return best;
        };
        const auto nearestInRow = [&](int row, int x) {
            int best = row * columns;
            for (int i = row * columns; i < qMin(onPage, (row + 1) * columns); ++i)
                if (std::abs(page.buttons[i].shown.center().x() - x) < std::abs(page.buttons[best].shown.center().x() - x))
                    best = i;
            return best;
        };
        const int lastRow = (onPage - 1) / columns;
        for (int b = 0; b < buttonCount; ++b) {
            MenuButton &button = page.buttons[b];
            button.left = page.buttons[(b + buttonCount - 1) % buttonCount].name;
            button.right = page.buttons[(b + 1) % buttonCount].name;
            const int x = button.shown.center().x();
            if (b < onPage) {
                const int row = b / columns;
                button.down = page.buttons[row < lastRow ? nearestInRow(row + 1, x) : nearestBottom(x)].name;
                button.up = page.buttons[row > 0 ? nearestInRow(row - 1, x) : nearestBottom(x)].name;
            } else {
                button.up = page.buttons[nearestInRow(lastRow, x)].name;
                button.down = page.buttons[nearestInRow(0, x)].name;
            }
        }
        pages << page;
    }
    return pages;
}

QImage drawPage(const MenuPage &page, const QList<MenuVideo> &videos, const QString &discName,
                TvStandard standard, FrameAspect aspect)
{
    const Geometry g = geometryOf(standard, aspect);
    QImage picture(g.width, g.height, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QLinearGradient dark(0, 0, 0, g.height);
    dark.setColorAt(0, QColor(0x0e, 0x14, 0x22));
    dark.setColorAt(1, QColor(0x1b, 0x2b, 0x48));
    painter.fillRect(picture.rect(), dark);

    painter.setPen(Qt::white);
    painter.setFont(menuFont(int(g.height * 0.065), true));
    painter.drawText(g.nameBand, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(discName, Qt::ElideRight, g.nameBand.width()));

    const int onPage = int(std::count_if(page.buttons.begin(), page.buttons.end(),
                                         [](const MenuButton &b) { return b.kind == ButtonKind::Video; }));
    for (int i = 0; i < page.buttons.size(); ++i) {
        const MenuButton &button = page.buttons.at(i);
        if (button.kind != ButtonKind::Video)
            continue;
        const Cell cell = cellAt(g, aspect, i, onPage);
        painter.fillRect(cell.still, Qt::black);
        const MenuVideo video = videos.value(button.video);
        if (!video.still.isNull()) {
            const QSize fitted = video.still.size().scaled(cell.still.size(), Qt::KeepAspectRatio);
            const QRect place(cell.still.left() + (cell.still.width() - fitted.width()) / 2,
                              cell.still.top() + (cell.still.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            painter.drawImage(place, video.still);
        } else {
            // No picture could be taken: a play mark stands for it.
            const QPointF c = QRectF(cell.still).center();
            const double r = cell.still.height() * 0.18;
            QPainterPath play;
            play.moveTo(c.x() - r * 0.6, c.y() - r);
            play.lineTo(c.x() + r, c.y());
            play.lineTo(c.x() - r * 0.6, c.y() + r);
            play.closeSubpath();
            painter.fillPath(play, QColor(0x5a, 0x6b, 0x88));
        }
        // Two lines: a one-line edge flickers on an interlaced television.
        painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
        painter.drawRect(QRectF(cell.still).adjusted(1, 1, -1, -1));
        painter.setPen(QColor(0xe8, 0xee, 0xf8));
        painter.setFont(menuFont(int(g.height * 0.036)));
        painter.drawText(cell.title, Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(video.title, Qt::ElideRight, cell.title.width()));
    }
    for (const MenuButton &button : page.buttons) {
        if (button.kind == ButtonKind::Video)
            continue;
        const QRect pill = pillAt(g, button.kind);
        painter.setPen(Qt::NoPen);
        painter.setBrush(button.kind == ButtonKind::PlayAll ? QColor(0x2f, 0x6f, 0xd6) : QColor(0x2d, 0x40, 0x62));
        painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        painter.setPen(Qt::white);
        painter.setFont(menuFont(int(g.height * 0.042), button.kind == ButtonKind::PlayAll));
        painter.drawText(pill, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(pillText(button.kind), Qt::ElideRight, pill.width() - 8));
    }
    return picture;
}

QImage stored(const QImage &shown, TvStandard standard)
{
    return shown.scaled(storedSize(standard), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

MenuPage letterboxed(const MenuPage &page, TvStandard standard)
{
    const int lines = storedSize(standard).height();
    MenuPage squeezed = page;
    for (MenuButton &button : squeezed.buttons) {
        int top = lines / 8 + button.stored.top() * 3 / 4;
        int bottom = lines / 8 + (button.stored.bottom() + 1) * 3 / 4;
        top -= top & 1;
        bottom += bottom & 1;
        button.stored.setTop(top);
        button.stored.setBottom(bottom - 1);
    }
    return squeezed;
}

QImage drawOutlines(const MenuPage &page, TvStandard standard, const QColor &colour)
{
    QImage outlines(storedSize(standard), QImage::Format_ARGB32);
    outlines.fill(Qt::transparent);
    QPainter painter(&outlines);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int thickness = 4;
    for (const MenuButton &button : page.buttons) {
        const QRect r = button.stored;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), thickness), colour);
        painter.fillRect(QRect(r.left(), r.bottom() + 1 - thickness, r.width(), thickness), colour);
        painter.fillRect(QRect(r.left(), r.top(), thickness, r.height()), colour);
        painter.fillRect(QRect(r.right() + 1 - thickness, r.top(), thickness, r.height()), colour);
    }
    return outlines;
}

QString spumuxXml(const MenuPage &page, const QString &highlightPng, const QString &selectPng)
{
    const auto quoted = [](const QString &text) { return text.toHtmlEscaped(); };
    QString xml = QStringLiteral("<subpictures>\n <stream>\n  <spu start=\"00:00:00.00\" force=\"yes\" highlight=\"%1\" select=\"%2\">\n")
                      .arg(quoted(highlightPng), quoted(selectPng));
    for (const MenuButton &b : page.buttons) {
        xml += QStringLiteral("   <button name=\"%1\" x0=\"%2\" y0=\"%3\" x1=\"%4\" y1=\"%5\" up=\"%6\" down=\"%7\" left=\"%8\" right=\"%9\"/>\n")
                   .arg(b.name).arg(b.stored.left()).arg(b.stored.top()).arg(b.stored.right()).arg(b.stored.bottom())
                   .arg(b.up, b.down, b.left, b.right);
    }
    xml += QStringLiteral("  </spu>\n </stream>\n</subpictures>\n");
    return xml;
}

QString videoTitle(const QString &path, const QString &titleTag)
{
    const QString tag = titleTag.simplified();
    return tag.isEmpty() ? QFileInfo(path).completeBaseName() : tag;
}

QString videoTitle(const QString &path)
{
    MediaInfoReader probe;
    probe.probe(path);
    return videoTitle(path, probe.title());
}

QImage takeStill(const QString &path, qint64 durationMs, const std::function<bool()> &cancelled, int maxWidth)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QImage();
    const QString out = scratch.filePath(QStringLiteral("still.png"));
    const QString at = QString::number(durationMs / 10 / 1000.0, 'f', 3);
    // Square pixels first (a DVD or phone video may store its picture squeezed), then
    // no wider than the button needs.
    // A camcorder's interlaced picture is woven into one first.
    const QString scale = QStringLiteral("bwdif=deint=interlaced,scale='trunc(ih*dar/2)*2':ih,setsar=1,scale='min(%1,iw)':-2").arg(maxWidth);
    tools::Tool ffmpeg;
    if (!ffmpeg.start(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), at,
                       QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-an"),
                       QStringLiteral("-sn"), QStringLiteral("-vf"), scale, QStringLiteral("-update"), QStringLiteral("1"),
                       QStringLiteral("-y"), out},
                      "menu still:"))
        return QImage();
    QElapsedTimer clock;
    clock.start();
    while (ffmpeg.isRunning() && clock.elapsed() < 60000 && !(cancelled && cancelled()))
        ffmpeg.poll(200);
    if (ffmpeg.isRunning()) {
        ffmpeg.stop();
        return QImage();
    }
    return ffmpeg.succeeded() ? QImage(out) : QImage();
}

} // namespace jobs::dvdmenu
