#include "BookViewKeeper.h"

#include "BookPage.h"
#include "PageScripts.h"

#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace
{

const QUrl &emptyPage()
{
    static const QUrl url(QStringLiteral("about:blank"));
    return url;
}

// Whether `object` is `root` or lies under it.
bool within(const QObject *object, const QObject *root)
{
    for (; object; object = object->parent())
        if (object == root)
            return true;
    return false;
}

} // namespace

BookViewKeeper::BookViewKeeper(QWebEngineProfile *profile, QWidget *window)
    : QWidget(window)
    , m_profile(profile)
{
    setObjectName(QStringLiteral("bookViewKeeper"));
    hide();
}

BookViewKeeper::~BookViewKeeper()
{
    // The page goes with its view, before the profile it was made on.
    disconnect(m_settling);
    delete m_view.data();
}

QWebEngineView *BookViewKeeper::makeView(QWebEngineProfile *profile, QWidget *parent)
{
    auto *view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("bookView"));
    auto *page = new BookPage(profile, view);
    PageScripts::install(page);
    view->setPage(page);
    return view;
}

QWebEngineView *BookViewKeeper::kept() const
{
    return m_view;
}

bool BookViewKeeper::ready() const
{
    return m_view && m_ready;
}

QWebEngineView *BookViewKeeper::take()
{
    if (!ready())
        return makeView(m_profile, nullptr);
    disconnect(m_settling);
    m_ready = false;
    QWebEngineView *view = m_view;
    m_view = nullptr;
    // Still a child of this, in the same window as the pane it goes to.
    return view;
}

void BookViewKeeper::park(QWebEngineView *view, QObject *holder)
{
    QWebEnginePage *page = view->page();
    const QList<QObject *> inView = view->findChildren<QObject *>();
    const auto cut = [&](QObject *object) {
        for (QObject *peer : { static_cast<QObject *>(view), static_cast<QObject *>(page) }) {
            QObject::disconnect(peer, nullptr, object, nullptr);
            QObject::disconnect(object, nullptr, peer, nullptr);
        }
        view->removeEventFilter(object);
        for (QObject *part : inView)
            part->removeEventFilter(object);
    };
    cut(holder);
    for (QObject *object : holder->findChildren<QObject *>())
        if (!within(object, view))
            cut(object);
    view->hide();
    view->setParent(this);
    if (m_view && m_view != view) {
        // One kept view is enough.
        view->deleteLater();
        return;
    }
    m_view = view;
    empty(view);
}

void BookViewKeeper::prewarm()
{
    if (m_view)
        return;
    m_view = makeView(m_profile, this);
    empty(m_view);
}

void BookViewKeeper::empty(QWebEngineView *view)
{
    m_ready = false;
    QWebEnginePage *page = view->page();
    page->triggerAction(QWebEnginePage::Stop);
    page->findText(QString());
    view->setZoomFactor(1.0);
    page->settings()->resetFontSize(QWebEngineSettings::DefaultFontSize);
    page->setBackgroundColor(Qt::white);
    // The book's own scripts (theme, writing mode, a place still waiting)
    // go; the page scripts every book needs stay.
    page->scripts().clear();
    PageScripts::install(page);
    disconnect(m_settling);
    m_settling = connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
        // A load of the last book that ends now is not the empty page.
        if (view != m_view || view->url() != emptyPage())
            return;
        disconnect(m_settling);
        if (!ok) {
            // Not emptied: the next book gets a view of its own.
            m_view = nullptr;
            view->deleteLater();
            return;
        }
        // Going back from the next book reaches nothing of this one.
        view->history()->clear();
        m_ready = true;
        emit becameReady();
    });
    view->load(emptyPage());
}
