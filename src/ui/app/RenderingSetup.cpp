#include "RenderingSetup.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QString>

namespace
{

QtMessageHandler g_previous = nullptr;
bool g_switchedOffOpenGL = false;

// The web engine asks for its shared OpenGL context with the application
// object even when nothing will draw with it; without OpenGL integration the
// X11 platform says once that it cannot make one. That is the intent here,
// not a fault worth a line in the user's terminal.
void quietAboutNoOpenGL(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL")))
        return;
    if (g_previous)
        g_previous(type, context, message);
    else
        qt_message_output(type, context, message);
}

} // namespace

RenderingChoice::Backend RenderingSetup::apply(const RenderingChoice::Machine &machine)
{
    const RenderingChoice::Backend backend = RenderingChoice::choose(machine);
    if (backend == RenderingChoice::Backend::OpenGL)
        return backend;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        g_switchedOffOpenGL = true;
        if (!g_previous)
            g_previous = qInstallMessageHandler(quietAboutNoOpenGL);
    }
    return backend;
}

void RenderingSetup::applicationMade()
{
    if (!g_switchedOffOpenGL)
        return;
    // The X11 platform reads the variable when OpenGL is first asked about
    // and keeps the answer; asking here makes sure that has happened.
    QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv("QT_XCB_GL_INTEGRATION");
    g_switchedOffOpenGL = false;
}
