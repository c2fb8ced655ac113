// The book view kept warm between books: the next book is shown in the same
// page and renderer, with nothing of the book before it.
#include "core/platform/DataFolder.h"
#include "support/TextEpub.h"
#include "ui/AppShellFixture.h"
#include "ui/reader/BookViewKeeper.h"
#include "ui/reader/PageScripts.h"

#include <QWebEngineHistory>

namespace
{

// Two books with words of their own; the first one's second chapter runs
// for many screens.
bool installTwoBooks(Library library)
{
    QByteArray longChapter;
    for (int i = 0; i < 200; ++i)
        longChapter += QStringLiteral("<p>Alpha paragraph %1, long enough to wrap across the page at the "
                                      "width the reader gives it.</p>")
                           .arg(i)
                           .toUtf8();
    DataFolder::createContentsFolder();
    const QString alpha = DataFolder::contentsFolder() + QStringLiteral("/alpha.epub");
    const QString beta = DataFolder::contentsFolder() + QStringLiteral("/beta.epub");
    return writeTextEpub(alpha, QStringLiteral("Alpha"),
               { { QStringLiteral("Alpha one"), "<h1>Alpha heading</h1><p>alpha words</p>" },
                   { QStringLiteral("Alpha two"), "<h1>Alpha two</h1>" + longChapter } })
        && writeTextEpub(beta, QStringLiteral("Beta"),
            { { QStringLiteral("Beta one"), "<h1>Beta heading</h1><p>beta words</p>" },
                { QStringLiteral("Beta two"), "<p>beta end</p>" } })
        && library.books().parseBook(alpha) && library.books().parseBook(beta);
}

// The result of `script` in the page scripts' world.
QVariant scriptValue(QWebEngineView *view, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    PageScripts::run(view->page(), script, [result](const QVariant &v) { *result = v; });
    waitUntil([&] { return result->has_value(); });
    return result->value_or(QVariant());
}

// The book `fileName` in the reader, its first document shown and ready.
QPointer<ReaderVC> openShown(AppDelegate &app, const QString &fileName)
{
    app.changeToReader(ShelfVC::bookInfo(app.library(), fileName));
    QPointer<ReaderVC> reader = app.readerVC();
    if (!reader || !reader->epubPane())
        return nullptr;
    QWebEngineView *view = reader->epubPane()->web();
    if (!waitUntil([&] {
            return view->isVisible() && view->width() > 400 && view->url().scheme() == u"epub"
                && scriptValue(view, QStringLiteral("typeof qmCurrentPlace === 'function'")).toBool()
                && pageValue(view, QStringLiteral("document.readyState === 'complete'")).toBool();
        }))
        return nullptr;
    return reader;
}

// Back to the shelf: the reader gone and the book view ready for the next
// book (a person takes longer to choose one).
bool backToShelf(AppDelegate &app)
{
    QPointer<ReaderVC> closed = app.readerVC();
    app.changeToShelf();
    return waitUntil([&] { return closed.isNull() && app.bookViews().ready(); });
}

// The URLs the page's history can go back or forward to.
QStringList historyUrls(QWebEngineView *view)
{
    QStringList urls;
    for (const QWebEngineHistoryItem &item : view->history()->items())
        urls << item.url().toString();
    return urls;
}

TEST_F(AppShellTest, TheNextBookIsShownInTheWarmBookViewWithNothingOfTheLast)
{
    launch();
    ASSERT_TRUE(installTwoBooks(library()));
    QPointer<ReaderVC> first = openShown(*m_app, QStringLiteral("alpha.epub"));
    ASSERT_TRUE(first);
    QWebEngineView *view = first->epubPane()->web();
    QPointer<QWebEnginePage> page = view->page();
    const qint64 renderer = page->renderProcessPid();
    ASSERT_GT(renderer, 0);
    const QString alphaHost = view->url().host();

    // Everything a reader can leave on the page: zoom, a search's marks and
    // find, a selection, a place waiting for the next document, a jump.
    view->setZoomFactor(1.5);
    pageValue(
        view, QStringLiteral("window.getSelection().selectAllChildren(document.querySelector('h1')); 1"));
    ASSERT_TRUE(waitUntil([&] { return view->hasSelection(); }));
    scriptValue(view, QStringLiteral("highlightSearchTerm('alpha'); 1"));
    page->findText(QStringLiteral("alpha"));
    ReadingPlace waiting = ReadingPlace::at(1, 0.8);
    first->epubPane()->setPendingPlace(waiting);
    ASSERT_TRUE(backToShelf(*m_app));
    EXPECT_FALSE(view->isVisible()) << "kept hidden while no book is open";

    QPointer<ReaderVC> second = openShown(*m_app, QStringLiteral("beta.epub"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->epubPane()->web(), view) << "the same view";
    EXPECT_EQ(second->epubPane()->webPage(), page.data()) << "the same page";
    EXPECT_EQ(page->renderProcessPid(), renderer) << "no new renderer process";

    // Only the second book, as it comes.
    const QString text = pageValue(view, QStringLiteral("document.body.innerText")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Beta heading"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("lpha"))) << text.toStdString();
    EXPECT_NE(view->url().host(), alphaHost);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(
        scriptValue(view, QStringLiteral("document.querySelectorAll('.qmSearchHighlight').length")).toInt(),
        0);
    EXPECT_EQ(scriptValue(view, QStringLiteral("typeof window.qmPendingPlace")).toString(), u"undefined")
        << "the first book's place is not the second's";
    EXPECT_NE(
        pageValue(view, QStringLiteral("document.documentElement.style.visibility")).toString(), u"hidden");
    EXPECT_EQ(second->epubPane()->currentPlace().spineIndex, 0);
    EXPECT_EQ(second->page(), 0);
    for (const QString &url : historyUrls(view))
        EXPECT_FALSE(url.contains(alphaHost)) << "the first book stays out of reach: " << url.toStdString();

    // Paging on goes through the second book.
    second->tapDir(1);
    EXPECT_TRUE(waitUntil([&] { return view->url().path().endsWith(QStringLiteral("c2.xhtml")); }));
    EXPECT_TRUE(pageValue(view, QStringLiteral("document.body.innerText")).toString().contains(u"beta end"));
}

TEST_F(AppShellTest, AnswersDueToTheLastBookNeverReachTheNext)
{
    launch();
    ASSERT_TRUE(installTwoBooks(library()));
    QPointer<ReaderVC> first = openShown(*m_app, QStringLiteral("alpha.epub"));
    ASSERT_TRUE(first);
    QWebEngineView *view = first->epubPane()->web();
    const QString alphaHost = view->url().host();
    // Asked of the page just before the book is left: a screen on (the
    // short first chapter ends on screen, so the answer is "the next
    // chapter"), and the picture under the pointer.
    first->epubPane()->pageScreen(true);
    auto imageOpened = std::make_shared<std::optional<bool>>();
    first->epubPane()->openImageAt(
        view->rect().center(), [imageOpened](bool opened) { *imageOpened = opened; });
    ASSERT_TRUE(backToShelf(*m_app));

    QPointer<ReaderVC> second = openShown(*m_app, QStringLiteral("beta.epub"));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->epubPane()->web(), view);
    settle(500);
    EXPECT_TRUE(view->url().path().endsWith(QStringLiteral("c1.xhtml")))
        << view->url().toString().toStdString();
    EXPECT_NE(view->url().host(), alphaHost);
    EXPECT_EQ(second->page(), 0);
    EXPECT_EQ(pageValue(view, QStringLiteral("window.scrollY")).toInt(), 0);
    EXPECT_NE(*imageOpened, std::optional<bool>(true));
    for (const QString &url : historyUrls(view))
        EXPECT_FALSE(url.contains(alphaHost)) << url.toStdString();
}

} // namespace
