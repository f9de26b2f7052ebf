#pragma once
#include "shell/tabbar.h"
#include "widgets/dragstrip.h"

#include <QFrame>
#include <QPointer>

class AudioCdPage;
class ErasePage;
class DiscCopyPage;
class DataDiscPage;
class VideoDvdPage;
class ProgressDialog;
class IsoPage;
class TitleBar;
class QStackedWidget;
class TabBar;
class TabButton;

// The frameless main window: title bar, tab bar, the four task pages, footer.
class MainWidget : public QFrame
{
    Q_OBJECT
public:
    explicit MainWidget(QWidget *parent);

    TitleBar *titleBar() const { return m_titleBar; }
    TabBar *tabBar() const { return m_tabBar; }
    VideoDvdPage *videoDvdPage() const { return m_dvd; }
    AudioCdPage *audioCdPage() const { return m_audio; }
    IsoPage *isoPage() const { return m_iso; }
    ErasePage *erasePage() const { return m_erase; }
    DiscCopyPage *discCopyPage() const { return m_copy; }
    DataDiscPage *dataDiscPage() const { return m_data; }
    QWidget *currentPage() const;
    // The page of a tab.
    QWidget *page(Tab tab) const;
    // True where a press arms a window drag (strictly inside the top strip, clear of
    // the window buttons on the right).
    bool inDragStrip(const QPoint &pos) const;

public slots:
    void switchTab(TabButton *btn);
    // Files and folders given from outside (the command line, "Open with", a second
    // start): videos to the video DVD tab, audio to the audio CD tab, folders to the ISO
    // tab, any other file to the data tab; the tab of the first of them is shown and
    // the window brought to the front.
    void openPaths(const QStringList &paths);

    // Running jobs are asked about ("quit anyway?"), then stopped and waited for (their
    // tools ended, their work folders removed). False when the user keeps them.
    bool mayQuit();
    // In front of the desktop, un-minimized (a second start, files given to it).
    void bringForward();

protected:
    // Every way of closing the window (the title bar's button, the window manager) goes
    // through mayQuit().
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QPointer<ProgressDialog>> m_awayWithWindow; // hidden when the window was minimized
    TitleBar *m_titleBar = nullptr;
    TabBar *m_tabBar = nullptr;
    VideoDvdPage *m_dvd = nullptr;
    AudioCdPage *m_audio = nullptr;
    IsoPage *m_iso = nullptr;
    ErasePage *m_erase = nullptr;
    DiscCopyPage *m_copy = nullptr;
    DataDiscPage *m_data = nullptr;
    QStackedWidget *m_pages = nullptr;
    int m_width;
    int m_height;
    DragStrip m_drag; // the top 60 pixels, clear of the window buttons
};
