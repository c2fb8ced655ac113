// The whole application under a reader benchmark: a private HOME, message
// boxes answered at once, and the waits the reader benchmarks share (a
// closed reader really gone, a page's frames painted). Needs the tests'
// wait helper on the include path.
#pragma once

#include "app/AppDelegate.h"
#include "support/Wait.h"
#include "ui/reader/PageScripts.h"
#include "ui/reader/ReaderVC.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>

namespace bench
{

// Before QApplication: HOME and the XDG folders in `home`, the web engine
// without a GPU (unless flags are given) and without its sandbox as root.
inline void usePrivateHome(const QTemporaryDir &home)
{
    for (const char *var : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(var, home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Answers every message box with its first button (what the start-up says
// about servers that answer nothing), for as long as it lives.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w);
                    box && box->isVisible() && !box->buttons().isEmpty())
                    box->buttons().first()->click();
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

// Back to the shelf; true once the closed reader is deleted.
inline bool backToShelf(AppDelegate &app)
{
    QPointer<ReaderVC> closed = app.readerVC();
    app.changeToShelf();
    return waitUntil([&] { return closed.isNull(); });
}

// Waits until `view` has painted two animation frames after this call.
inline bool waitForTwoFrames(QWebEngineView *view)
{
    PageScripts::run(view->page(),
        QStringLiteral("window.benchPainted = false; requestAnimationFrame(function () {"
                       " requestAnimationFrame(function () { window.benchPainted = true; }); }); 1"));
    for (;;) {
        // Shared: an answer after a time-out must find it.
        auto painted = std::make_shared<std::optional<bool>>();
        PageScripts::run(view->page(), QStringLiteral("window.benchPainted === true"),
            [painted](const QVariant &v) { *painted = v.toBool(); });
        if (!waitUntil([&] { return painted->has_value(); }))
            return false;
        if (**painted)
            return true;
    }
}

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace bench
