// Option parsing and data-folder selection shared by the inspector's verbs.
#pragma once

#include "core/library/BookMetaData.h"

#include <QStringList>
#include <QVariantMap>
#include <optional>

class Library;
class LibraryStore;

// Splits "--name value" options from the positional arguments; false on an
// option without a value or one not in `known`.
bool splitOptions(
    const QStringList &args, const QStringList &known, QStringList *positional, QVariantMap *options);

// Points HOME and the XDG data and config folders at `home`, so that the
// data folder and the library store are the ones under it.
bool useHome(const QString &home);

// useHome(home), then opens the library store under it. Returns 0 when the
// store is open; otherwise prints why on standard error and returns the exit
// code for the verb (1).
int openHomeStore(const QString &home, LibraryStore &store);

// The book a BOOKFILE argument names: by its file name in the contents folder
// (a path names it by its last component). Prints "no book NAME in the
// library" on standard error and returns nothing when there is none.
std::optional<BookMetaData> bookNamed(const Library &library, const QString &argument);
