// The gallery: every screen, sheet and pop-over of the application in a
// light and a dark palette, kept as pictures in test-artifacts/gallery/
// (<screen>-<palette>.png), with the contrast of every piece of text the
// widgets show measured against the pixels behind it. Text under 4.5 : 1
// fails the test with the screen, the widget and the ratio.
#include "core/app/UpdateCheck.h"
#include "core/dictionary/DictionaryManager.h"
#include "core/reader/ReaderAnnotations.h"
#include "ui/AppShellFixture.h"
#include "ui/app/ChoiceListView.h"
#include "ui/app/UpdateWindows.h"
#include "ui/dictionary/DictionaryWindow.h"
#include "ui/gallery/LabelAudit.h"
#include "ui/reader/MemoPopover.h"
#include "ui/reader/PdfPane.h"
#include "ui/reader/QLBPDFReaderView.h"
#include "ui/reader/ReaderAnnotationActions.h"
#include "ui/reader/ReaderBookMarkVC.h"
#include "ui/reader/ReaderDictMenu.h"
#include "ui/reader/ReaderDictVC.h"
#include "ui/reader/ReaderSearch.h"
#include "ui/reader/Reader_SearchVC.h"
#include "ui/shelf/ShelfBookListModel.h"
#include "ui/store/DownloadSheet.h"
#include "ui/store/LoginWindow.h"
#include "ui/store/StoreVC.h"
#include "ui/top/TopVC.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTreeWidget>
#include <iostream>
#include <vector>

namespace
{

constexpr double kMinimumTextContrast = 4.5;

// Screens whose text is known to be unreadable on the current main line,
// as (screen, palette). The test expects them to fail and says so; once a
// screen reads well the entry makes the test fail, so that it is removed.
struct KnownUnreadable {
    const char *screen;
    const char *palette;
};
const std::vector<KnownUnreadable> kKnownUnreadable = {};

bool knownUnreadable(const QString &screen, const QString &palette)
{
    for (const auto &k : kKnownUnreadable)
        if (screen == QLatin1String(k.screen) && palette == QLatin1String(k.palette))
            return true;
    return false;
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(0x7a, 0xb4, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xc0, 0x9c, 0xff));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x62, 0xa8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Dark, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Shadow, Qt::black);
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

// Fusion's own light palette, with a darker selection: white on its blue
// (#308cc6) is 3.7 : 1 by itself, a fault of that palette and not of the
// screens drawn with it.
QPalette lightPalette()
{
    QPalette p = QApplication::style()->standardPalette();
    p.setColor(QPalette::Highlight, QColor(0x1f, 0x5f, 0xa0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// A page with text on it has been painted: antialiased glyphs give many
// shades, a blank page or a frame a few.
bool painted(QWidget *w)
{
    if (!w || !w->isVisible())
        return false;
    const QImage image = w->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size() > 16;
}

class GalleryTest : public AppShellTest, public ::testing::WithParamInterface<const char *>
{
protected:
    static void SetUpTestSuite()
    {
        AppShellTest::SetUpTestSuite();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QDir().mkpath(QStringLiteral(TAVRO_ARTIFACTS_DIR "/gallery"));
    }
    void SetUp() override
    {
        QApplication::setPalette(palette() == QLatin1String("dark") ? darkPalette() : lightPalette());
        AppShellTest::SetUp();
        UpdateCheck::noticeClosed(1); // the start-up notice is its own picture
    }

    static QString palette() { return QString::fromLatin1(GetParam()); }

    // Keeps the picture of the window `w` is in as <screen>-<palette>.png
    // and checks its text.
    void shoot(const QString &screen, QWidget *w)
    {
        ASSERT_TRUE(w) << screen.toStdString();
        QWidget *window = w->window();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); })) << screen.toStdString();
        // The picture once two grabs in a row agree: layouts and pending
        // paints are done.
        QImage picture = window->grab().toImage();
        waitUntil([&] {
            const QImage next = window->grab().toImage();
            return std::exchange(picture, next) == next;
        });
        const QString name = screen + u'-' + palette();
        picture.save(QStringLiteral(TAVRO_ARTIFACTS_DIR "/gallery/") + name + QStringLiteral(".png"));

        QStringList unreadable;
        for (const LabelAudit::Item &item : LabelAudit::audit(window, picture))
            if (item.sample.ratio < kMinimumTextContrast)
                unreadable << QStringLiteral("%1: %2 on %3, ratio %4")
                                  .arg(item.widget, item.sample.text.name(), item.sample.background.name())
                                  .arg(item.sample.ratio, 0, 'f', 2);
        if (knownUnreadable(screen, palette())) {
            EXPECT_FALSE(unreadable.isEmpty())
                << name.toStdString() << " reads well now: take it off the known unreadable screens";
            std::cout << "[ known    ] " << name.toStdString() << " is unreadable (" << unreadable.size()
                      << " texts)\n";
            return;
        }
        for (const QString &line : unreadable)
            ADD_FAILURE() << "unreadable text in " << name.toStdString() << ": " << line.toStdString();
    }

    // The sample books on the shelf.
    void installSamples()
    {
        for (const char *epub : { "anatomy-basics.epub", "Emergency Medicine Handbook.epub",
                 "臨床薬理学ノート.epub", "cardiology-epub3.epub" })
            library().books().parseBook(installSampleBook(QString::fromUtf8(epub)));
        installSampleBook(QStringLiteral("respiratory-atlas.toc"));
        library().books().parsePDFBook(installSampleBook(QStringLiteral("respiratory-atlas.pdf")),
            { { QStringLiteral("bookId"), QStringLiteral("pdf-respiratory-atlas") },
                { QStringLiteral("bookTitle"), QStringLiteral("Respiratory Atlas") } });
    }

    // The sample dictionary, installed as a download of its package.
    void installDictionary()
    {
        m_app->downloadSheet().doDownload(
            QNetworkRequest(QUrl::fromLocalFile(samplePackagePath(QStringLiteral("pkg-glossary.zip")))));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto rows = m_app->dictionaryManager().doSearchStr(QStringLiteral("高血圧"));
                return rows && !rows->isEmpty() && !m_app->downloadSheet().isVisible();
            },
            60000));
    }

    ReaderVC *openBook(const QString &fileName)
    {
        m_app->changeToReader(ShelfVC::bookInfo(library(), fileName));
        ReaderVC *reader = m_app->readerVC();
        if (!reader)
            return nullptr;
        QWidget *page = reader->epubPane() ? static_cast<QWidget *>(reader->epubPane()->web())
                                           : static_cast<QWidget *>(reader->pdfPane()->view()->viewport());
        EXPECT_TRUE(waitUntil([&] { return painted(page); }, 30000)) << "the page is drawn";
        return reader;
    }

    // The reader's 表示 choice (reading theme and typography), whatever
    // kind of pop-up it opens.
    void shootDisplayChoice(const QString &screen, ReaderVC *reader)
    {
        QAction *display = nullptr;
        for (QAction *action : reader->toolbar()->actions())
            if (action->objectName() == QLatin1String("themeAction"))
                display = action;
        ASSERT_TRUE(display);
        if (QMenu *menu = display->menu())
            menu->popup(reader->mapToGlobal(QPoint(reader->width() / 3, 40)));
        else
            display->trigger();
        QWidget *popup = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            popup = QApplication::activePopupWidget();
            return popup && popup->isVisible();
        }));
        shoot(screen, popup);
        popup->close();
    }

    static void searchFor(ReaderVC *reader, const QString &term)
    {
        reader->search()->tapSearch();
        Reader_SearchVC *popover = reader->search()->popover();
        ASSERT_TRUE(popover && popover->isVisible());
        popover->searchField()->setText(term);
        QTest::keyClick(popover->searchField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !reader->search()->search()->showIndicator(); }));
        ASSERT_GT(popover->searchResultView()->model()->rowCount(), 0);
    }
};

TEST_P(GalleryTest, UpdateAndNoticeWindowsAndTop)
{
    UserDefaults::remove(QString::fromLatin1(UserDefaults::macNotification));
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.9.0")); // the backend offers 1.0.0
    launch();
    // The notice comes after the update window has gone.
    QPointer<UpdateWindow> update;
    const bool updateShown = waitUntil(
        [&] {
            update = m_app->window()->findChild<UpdateWindow *>();
            return update && update->isVisible();
        },
        30000);
    QCoreApplication::setApplicationVersion(version);
    ASSERT_TRUE(updateShown);
    shoot(QStringLiteral("update"), update);
    update->close();
    QPointer<QLBNotificationWindow> notice;
    ASSERT_TRUE(waitUntil(
        [&] {
            notice = m_app->window()->findChild<QLBNotificationWindow *>();
            return notice && notice->isVisible();
        },
        30000));
    shoot(QStringLiteral("notice"), notice);
    notice->close();

    TopVC *top = m_app->topVC();
    ASSERT_TRUE(top);
    EXPECT_TRUE(waitUntil([&] { return top->newsTable()->count() > 0; }, 30000)) << "the news";
    shoot(QStringLiteral("top"), top);
}

TEST_P(GalleryTest, ShelfInBothViews)
{
    launch();
    installSamples();
    m_app->changeToShelf();
    ShelfVC *shelf = m_app->shelfVC();
    ASSERT_TRUE(shelf);
    shelf->reload();
    ASSERT_TRUE(waitUntil([&] { return shelf->list()->model()->rowCount() >= 5; }));
    shelf->setGridMode(true);
    QAbstractItemModel *books = shelf->list()->model();
    ASSERT_TRUE(waitUntil([&] {
        for (int row = 0; row < books->rowCount(); ++row)
            if (!books->index(row, 0).data(ShelfBookListModel::CoverMadeRole).toBool())
                return false;
        return true;
    })) << "every cover is made";
    shoot(QStringLiteral("shelf-covers"), shelf);
    shelf->setGridMode(false);
    shoot(QStringLiteral("shelf-list"), shelf);
}

TEST_P(GalleryTest, EpubReaderWithItsPopOvers)
{
    launch();
    installDictionary();
    installSamples();
    m_app->changeToReader(ShelfVC::bookInfo(library(), QStringLiteral("臨床薬理学ノート.epub")));
    ReaderVC *reader = m_app->readerVC();
    ASSERT_TRUE(reader && reader->epubPane());
    ReaderAnnotationActions *a = reader->annotations();
    QSignalSpy drawn(a, &ReaderAnnotationActions::highlightsDrawn);
    QSignalSpy done(a, &ReaderAnnotationActions::commandDone);
    ASSERT_TRUE(waitUntil([&] { return drawn.count() > 0; }, 30000)) << "the first page is marked up";
    ASSERT_TRUE(waitUntil([&] { return painted(reader->epubPane()->web()); }, 30000));
    shoot(QStringLiteral("reader-epub"), reader);
    shootDisplayChoice(QStringLiteral("reader-display"), reader);

    searchFor(reader, QStringLiteral("クリアランス"));
    shoot(QStringLiteral("reader-search"), reader->search()->popover());
    reader->search()->popover()->hide();

    // A highlight of the first heading with a memo, and a bookmark, for the
    // memo pop-over and the annotation list.
    QWebEngineView *web = reader->epubPane()->web();
    web->page()->runJavaScript(
        QStringLiteral("window.getSelection().selectAllChildren(document.querySelector('h1'))"));
    ASSERT_TRUE(waitUntil([&] { return web->hasSelection(); }));
    std::optional<BookHighlightMemo> made;
    a->highlight([&](const std::optional<BookHighlightMemo> &r) { made = r; });
    ASSERT_TRUE(waitUntil([&] { return made.has_value(); }));
    AnnotationTarget target;
    target.bhm = made;
    target.sel = ReaderAnnotations::identifier(*made);
    a->memo(target);
    ASSERT_TRUE(waitUntil([&] { return a->memoPopover() && a->memoPopover()->isVisible(); }));
    a->memoPopover()->textView()->setPlainText(QStringLiteral("試験に出る: 半減期とクリアランス"));
    shoot(QStringLiteral("reader-memo"), a->memoPopover());
    done.clear();
    a->memoPopover()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }));
    a->bookmarkAction()->trigger();

    a->tapBookMark();
    ReaderBookMarkVC *list = a->bookMarkVC();
    ASSERT_TRUE(list && waitUntil([&] { return list->isVisible(); }));
    shoot(QStringLiteral("reader-annotations"), list);
    list->mainTab()->setCurrentIndex(list->mainTab()->count() - 1);
    shoot(QStringLiteral("reader-annotations-memos"), list);
    list->hide();

    // The sample book's first page holds headwords of the sample
    // dictionary, so that a look-up can be tried from it.
    for (const char *word : { "高血圧", "糖尿病" }) {
        const QString script
            = QStringLiteral("document.body.textContent.includes('%1')").arg(QString::fromUtf8(word));
        EXPECT_TRUE(pageValue(web, script).toBool()) << word;
        EXPECT_TRUE(m_app->dictionaryManager()
                        .doSearchStr(QString::fromUtf8(word))
                        .value_or(QList<QVariantMap>())
                        .size()
            > 0)
            << word;
    }
    ASSERT_TRUE(
        reader->dictMenu()->showFor(QStringLiteral("高血圧"), reader->mapToGlobal(reader->rect().center())));
    ReaderDictVC *dict = reader->dictMenu()->dictVC();
    ASSERT_TRUE(dict && waitUntil([&] { return dict->isVisible(); }));
    shoot(QStringLiteral("reader-dictionary"), dict);
    dict->close();

    DictionaryWindow *window
        = DictionaryWindow::open(m_app->window(), m_app->dictionaryManager(), QStringLiteral("高血圧"));
    ASSERT_TRUE(window);
    shoot(QStringLiteral("dictionary-window"), window);
    window->close();
}

TEST_P(GalleryTest, PdfReaderAndItsSearch)
{
    launch();
    installSamples();
    ReaderVC *reader = openBook(QStringLiteral("respiratory-atlas.pdf"));
    ASSERT_TRUE(reader && reader->pdfPane());
    // The outline's rows come after the first page is drawn.
    ASSERT_TRUE(waitUntil([&] { return reader->pdfPane()->outlineTree()->topLevelItemCount() > 0; }));
    shoot(QStringLiteral("reader-pdf"), reader);
    shootDisplayChoice(QStringLiteral("reader-pdf-display"), reader);
    searchFor(reader, QStringLiteral("Renal"));
    shoot(QStringLiteral("reader-pdf-search"), reader->search()->popover());
    reader->search()->popover()->hide();
}

TEST_P(GalleryTest, SignInStoreAndDownloadSheet)
{
    launch();
    std::optional<bool> result;
    m_app->takeToken([&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return m_app->loginWindow() && m_app->loginWindow()->isVisible(); }));
    LoginWindow *sheet = m_app->loginWindow();
    shoot(QStringLiteral("sign-in"), sheet);
    sheet->findChild<QLineEdit *>(QStringLiteral("txtID"))->setText(QStringLiteral("tanaka"));
    sheet->findChild<QLineEdit *>(QStringLiteral("txtPass"))->setText(QStringLiteral("Tanaka-2026"));
    sheet->findChild<QPushButton *>(QStringLiteral("login"))->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    ASSERT_TRUE(*result);

    m_app->changeToStore();
    StoreVC *store = m_app->storeVC();
    ASSERT_TRUE(store);
    auto storeShows = [&](const QString &text) {
        std::optional<QString> html;
        store->web()->page()->toHtml([&](const QString &h) { html = h; });
        return waitUntil([&] { return html.has_value(); }) && html->contains(text);
    };
    ASSERT_TRUE(waitUntil([&] { return storeShows(QStringLiteral("catalogue")); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return painted(store->web()); }, 30000));
    shoot(QStringLiteral("store"), store);

    // A slow download keeps the sheet up for its picture.
    ASSERT_TRUE(backend->setFault({ { "path", "/files/slow-book.pdf" }, { "status", 200 },
        { "body", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n" },
        { "contentType", "application/pdf" }, { "delayMs", 5000 } }));
    DownloadSheet &download = m_app->downloadSheet();
    download.doDownload(QNetworkRequest(QUrl(backend->baseUrl() + QStringLiteral("/files/slow-book.pdf"))));
    ASSERT_TRUE(waitUntil([&] { return download.isVisible(); }));
    shoot(QStringLiteral("download-sheet"), &download);
    download.tapCancel();
    backend->resetFaults();
}

INSTANTIATE_TEST_SUITE_P(Palettes, GalleryTest, ::testing::Values("light", "dark"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
