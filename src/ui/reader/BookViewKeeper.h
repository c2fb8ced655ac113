// The book view kept warm between books: one QWebEngineView with its
// BookPage on the book profile. Its renderer process stays alive while no
// book is open, so the next book is shown without starting one (and
// without a new view's scene graph). An EPUB pane takes it when it opens
// and gives it back when it closes; given back, the view is hidden under
// the keeper and keeps nothing of the book it showed: the empty page is
// loaded, the history holds only that page, and the page's scripts, zoom,
// font size, find marks and background are as new.
//
// A hidden child of the main window, made with the first reader (the web
// engine starts no earlier). Main thread only.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

class BookViewKeeper : public QWidget
{
    Q_OBJECT
public:
    // `profile` (BookWebProfile) must outlive the keeper; `window` owns it.
    BookViewKeeper(QWebEngineProfile *profile, QWidget *window);
    ~BookViewKeeper() override;

    // A book view for a pane: the kept one once it has settled on the empty
    // page, else a new one. The caller puts it into its layout and gives it
    // back with park(); never null. Its page is a BookPage with the page
    // scripts installed.
    QWebEngineView *take();
    // Takes `view` back from `holder`, the pane that showed it: whatever
    // `holder` and the objects under it connected to the view and its page
    // hears no more, their event filters on the view come off, and the view
    // is emptied and hidden here. A second view given back while one is
    // kept is deleted (later: this may run inside the view's own callbacks).
    void park(QWebEngineView *view, QObject *holder);
    // The view kept for the next book, null while a pane has it.
    QWebEngineView *kept() const;
    // Whether take() hands out the kept view.
    bool ready() const;
    // Makes the view ahead of the first book, so that its renderer starts
    // before a book is chosen.
    void prewarm();
    // A new book view on `profile`: its page a BookPage with the page
    // scripts installed; owned by `parent` (or the caller, without one).
    static QWebEngineView *makeView(QWebEngineProfile *profile, QWidget *parent);

signals:
    // The kept view has settled on the empty page.
    void becameReady();

private:
    // The view emptied of its last book: the empty page, then its history
    // cut to it.
    void empty(QWebEngineView *view);

    QWebEngineProfile *m_profile;
    QPointer<QWebEngineView> m_view; // kept, a hidden child of this
    bool m_ready = false; // the kept view shows the empty page
    QMetaObject::Connection m_settling; // the kept view's load of the empty page
};
