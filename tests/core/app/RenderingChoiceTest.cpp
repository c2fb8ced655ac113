// How web views draw: software when OpenGL would run on the CPU anyway,
// OpenGL on a GPU, and what the user asks for above both.
#include "core/app/RenderingChoice.h"

#include <gtest/gtest.h>

namespace
{

using Backend = RenderingChoice::Backend;

TEST(RenderingChoice, SoftwareOnlyWhereOpenGLWouldRunOnTheCpu)
{
    struct Row {
        const char *why;
        RenderingChoice::Machine machine;
        Backend expected;
    };
    const Row rows[] {
        { "a GPU", { {}, true, false, {} }, Backend::OpenGL },
        { "no render node", { {}, false, false, {} }, Backend::Software },
        { "software GL forced on a GPU", { {}, true, true, {} }, Backend::Software },
        { "Qt Quick told to draw in software", { {}, true, false, QStringLiteral("Software") },
            Backend::Software },
        { "another Qt Quick backend", { {}, true, false, QStringLiteral("rhi") }, Backend::OpenGL },
        { "asked for software on a GPU", { QStringLiteral("software"), true, false, {} }, Backend::Software },
        { "asked for OpenGL without a GPU", { QStringLiteral(" OpenGL "), false, false, {} },
            Backend::OpenGL },
        { "asked for OpenGL, software GL forced", { QStringLiteral("opengl"), true, true, {} },
            Backend::OpenGL },
        { "an unknown request on a GPU", { QStringLiteral("vulkan"), true, false, {} }, Backend::OpenGL },
        { "an unknown request without one", { QStringLiteral("fast"), false, false, {} }, Backend::Software },
    };
    for (const Row &row : rows)
        EXPECT_EQ(RenderingChoice::choose(row.machine), row.expected) << row.why;
}

TEST(RenderingChoice, NamesAreWhatTheRequestTakes)
{
    for (const Backend backend : { Backend::OpenGL, Backend::Software }) {
        RenderingChoice::Machine machine { RenderingChoice::name(backend), backend == Backend::Software,
            false, {} };
        EXPECT_EQ(RenderingChoice::choose(machine), backend) << RenderingChoice::name(backend).toStdString();
    }
}

TEST(RenderingChoice, ReadsTheRequestFromTheEnvironment)
{
    qputenv("TAVRO_RENDERING", "software");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "0");
    const RenderingChoice::Machine machine = RenderingChoice::thisMachine();
    EXPECT_EQ(machine.requested, QStringLiteral("software"));
    EXPECT_FALSE(machine.softwareGL) << "\"0\" does not force software GL";
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    EXPECT_TRUE(RenderingChoice::thisMachine().softwareGL);
    qunsetenv("TAVRO_RENDERING");
    qunsetenv("LIBGL_ALWAYS_SOFTWARE");
}

} // namespace
