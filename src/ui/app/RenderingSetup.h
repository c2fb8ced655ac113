// Puts the rendering choice (core/app/RenderingChoice) into effect. It must
// run in main() before the application object is made: the scene graph's
// graphics API and the platform's OpenGL integration are read when
// QApplication is constructed. Main thread only.
#pragma once

#include "core/app/RenderingChoice.h"

class RenderingSetup
{
public:
    // Chooses for `machine` and applies the choice. With software drawing,
    // Qt Quick (the web views' surface) uses its software scene graph, and
    // on X11 the platform gets no OpenGL integration unless
    // QT_XCB_GL_INTEGRATION says otherwise, so that no OpenGL library is
    // loaded; the web engine's compositor then draws on the CPU as well.
    // Returns the backend applied.
    static RenderingChoice::Backend apply(
        const RenderingChoice::Machine &machine = RenderingChoice::thisMachine());

    // Once the application object exists: the platform has settled on no
    // OpenGL, and the switch that apply() put into the environment is taken
    // out again, so that programs started from here (the browser a link
    // opens) draw as they would anyway. Does nothing when apply() set nothing.
    static void applicationMade();
};
