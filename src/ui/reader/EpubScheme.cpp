#include "EpubScheme.h"

#include "BookLinkSchemeHandler.h"

#include "core/content/BookUrl.h"

#include <QWebEngineUrlScheme>

void EpubScheme::registerScheme()
{
    QWebEngineUrlScheme scheme(BookUrl::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not LocalScheme either: only LocalAccessAllowed schemes may load from a
    // LocalScheme, so a book page could not load its own style sheets and
    // images. Remote pages cannot reach book entries anyway: the handler is
    // installed only on the book profile (BookWebProfile).
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);

    // Links between books: registered so that a click on one is an ordinary
    // navigation the reader's page can see and refuse, not a request to
    // launch an outside program.
    QWebEngineUrlScheme links(BookLinkSchemeHandler::kScheme);
    links.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    links.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(links);

    // Every book is its own site, and the engine starts a new renderer
    // process for each site a page navigates to while it may start more: the
    // book view kept between books (BookViewKeeper) would wait for a new
    // process with every book. One renderer is reused wherever the engine's
    // site isolation allows it; sites it keeps apart still get their own.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--renderer-process-limit")) {
        flags += flags.isEmpty() ? "" : " ";
        flags += "--renderer-process-limit=1";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}
