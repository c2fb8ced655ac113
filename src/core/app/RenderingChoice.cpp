#include "RenderingChoice.h"

#include <QDir>

namespace
{

// An environment variable set to anything but "" or "0".
bool flagSet(const char *name)
{
    const QByteArray value = qgetenv(name).trimmed();
    return !value.isEmpty() && value != "0";
}

} // namespace

RenderingChoice::Backend RenderingChoice::choose(const Machine &machine)
{
    const QString requested = machine.requested.trimmed().toLower();
    if (requested == name(Backend::Software))
        return Backend::Software;
    if (requested == name(Backend::OpenGL))
        return Backend::OpenGL;
    const QString quick = machine.quickBackend.trimmed().toLower();
    if (!machine.renderNode || machine.softwareGL || quick == QLatin1String("software"))
        return Backend::Software;
    return Backend::OpenGL;
}

RenderingChoice::Machine RenderingChoice::thisMachine()
{
    Machine machine;
    machine.requested = qEnvironmentVariable("TAVRO_RENDERING");
    machine.softwareGL = flagSet("LIBGL_ALWAYS_SOFTWARE");
    machine.quickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    machine.renderNode = !QDir(QStringLiteral("/dev/dri"))
                              .entryList({ QStringLiteral("renderD*") }, QDir::System | QDir::Files)
                              .isEmpty();
    return machine;
}

QString RenderingChoice::name(Backend backend)
{
    return backend == Backend::Software ? QStringLiteral("software") : QStringLiteral("opengl");
}
