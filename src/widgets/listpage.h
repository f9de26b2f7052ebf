#pragma once
#include "jobs/job.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class FileListArea;
class ListActionBar;

// A task page with a list: the busy flag that refuses list changes and new jobs while
// a job runs, and the row removal and clearing every list page offers.
class ListPage : public QWidget
{
    Q_OBJECT
public:
    bool isBusy() const { return m_busy; }

public slots:
    void deleteItem();
    void clearTable();
    // Files and folders dropped on the page, or given to the program: the page takes what
    // it can use and says what it cannot.
    virtual void onDragAndDrop(const QList<QUrl> &urls) = 0;

signals:
    // A job of this page ended (after the page has shown its result).
    void jobEnded(const jobs::Outcome &outcome);

protected:
    explicit ListPage(QWidget *parent);
    void setListArea(FileListArea *area) { m_area = area; }
    // The page as the file pages lay it out: the button bar above the list, filling the
    // page; the bar's clear button empties the list, and clearing or removing rows calls
    // changed (the room the list needs is then worked out again). The add buttons are
    // the page's own to connect.
    void layOutWithBar(ListActionBar *bar, FileListArea *list, const std::function<void()> &changed);
    void setBusy(bool busy);
    // The list's order is the disc's: its rows may be moved, but not while a job runs.
    void setReorderable(bool reorderable);
    // Shows "请等待程序执行完成！" and answers true while a job runs.
    bool refuseWhileBusy();
    void showMessage(const QString &text);
    bool confirm(const QString &question);
    // The folder dialog of the add-folder actions; empty (and logged) when cancelled.
    QString askForFolder();
    // Where this page's file dialogs open: the last folder used here, else the desktop,
    // else the home folder (never a folder that does not exist).
    QString dialogFolder() const;
    // Kept between runs, for each page.
    void rememberFolder(const QString &folder);
    void paintEvent(QPaintEvent *event) override;
    // A drop anywhere on the page counts, not only on its drop zone: on the list too.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    FileListArea *m_area = nullptr;
    bool m_busy = false;
    bool m_reorderable = false;
    QString m_lastFolder;
};
