// Registration of the "epub" URL scheme with Qt WebEngine. Must run before
// the QApplication is created.
#pragma once

class EpubScheme
{
public:
    // Registers "epub" with host syntax as a secure scheme. It is
    // deliberately not LocalAccessAllowed (a book page could read file://
    // URLs) and not CorsEnabled (one book could read another's entries).
    // Also lets the engine reuse one renderer process for the books shown
    // one after the other (QTWEBENGINE_CHROMIUM_FLAGS, unless it sets a
    // renderer process limit itself).
    static void registerScheme();
};
