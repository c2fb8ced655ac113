// How the program draws its web and Qt Quick views: through OpenGL, or with
// the software scene graph. The web engine wants a process-wide OpenGL
// context made with the application object; without a GPU that context is
// the software rasteriser (llvmpipe), which costs tens of megabytes and most
// of the application object's construction before any window is shown, and
// then composes every page on the CPU more slowly than the software scene
// graph does. So with no GPU to be seen the program draws in software, and
// with one it keeps OpenGL. Either can be forced with TAVRO_RENDERING
// ("software" or "opengl"). Pure decisions over what the caller found; any
// thread.
#pragma once

#include <QString>

class RenderingChoice
{
public:
    enum class Backend { OpenGL, Software };

    // What the decision looks at.
    struct Machine {
        QString requested; // TAVRO_RENDERING, as set (empty: not set)
        bool renderNode = false; // a GPU render node (/dev/dri/renderD*) exists
        bool softwareGL = false; // OpenGL is forced onto the CPU (LIBGL_ALWAYS_SOFTWARE)
        QString quickBackend; // QT_QUICK_BACKEND, as set
    };

    // "software" or "opengl" (any case, surrounding blanks ignored) wins; a
    // request the program does not know is ignored, as if unset. Else
    // software when OpenGL would run on the CPU anyway (no render node,
    // software GL forced, or Qt Quick told to draw in software), OpenGL
    // otherwise.
    static Backend choose(const Machine &machine);

    // This process's environment and /dev/dri.
    static Machine thisMachine();

    // "software" or "opengl": the names TAVRO_RENDERING takes.
    static QString name(Backend backend);
};
