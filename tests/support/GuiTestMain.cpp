// main() of widget and web view tests: a private HOME, the epub scheme
// registered, the program's way of drawing chosen, then a QApplication.
#include "TempHome.h"
#include "ui/app/RenderingSetup.h"
#include "ui/reader/EpubScheme.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TempHome home;
    EpubScheme::registerScheme();
    // The program's own choice of drawing, so that the tests see what users
    // on the same machine see.
    RenderingSetup::apply();
    QApplication app(argc, argv);
    RenderingSetup::applicationMade();
    QApplication::setApplicationName(QStringLiteral("Tavro"));
    QApplication::setOrganizationDomain(QStringLiteral("tavro.jp"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    const int result = RUN_ALL_TESTS();
    // Web pages released with deleteLater() go before the book profile,
    // which QApplication takes with it.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return result;
}
