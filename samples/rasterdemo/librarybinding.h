// Binding a library entry point at the moment of use: the library by its
// Windows file name ("Tilestitch.dll" is libTilestitch.so from the program's
// folder first, see compat::libraryFile), the entry point by its exported
// name. A library that does not load or an entry point that is missing is
// said in a warning box; the caller gets null and calls nothing.
#pragma once

#include <QLibrary>
#include <QString>

namespace rasterdemo {

class LibraryBinding
{
public:
    explicit LibraryBinding(const QString& dllName);

    // The entry point, or null (after the warning box).
    template <class Fn>
    Fn resolve(const char* entry)
    {
        return reinterpret_cast<Fn>(resolveAddress(entry));
    }
    // Releases the load this handle made (the others stay).
    void unload() { m_library.unload(); }

    // The one folder the libraries are taken from (tests put doubles
    // there); empty: compat's search from the program's folder.
    static void setLibraryFolder(const QString& folder);
    static QString fileFor(const QString& dllName);

private:
    QFunctionPointer resolveAddress(const char* entry);

    QString m_name;
    QLibrary m_library;
};

} // namespace rasterdemo
