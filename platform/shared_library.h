// Libraries that only some runs need (sound through SDL, ZIP archives through libzip) are
// opened when first used: a program that never plays a sound or opens an archive starts
// without loading them and the dozens of libraries they bring (audio servers, codecs,
// compression and crypto), which would otherwise be most of q9run's start-up.
//
// A user of a library lists its functions once and gets a table of typed pointers:
//
//     #define Q9_SDL_FUNCTIONS(X) X(SDL_AudioInit) X(SDL_AudioQuit)
//     struct SdlFunctions { Q9_SDL_FUNCTIONS(Q9_LIBRARY_POINTER) };
//     const SdlFunctions *sdl = OpenSharedLibrary<SdlFunctions>("libSDL2-2.0.so.0", [](auto &lib,
//         SdlFunctions &f) { return Q9_SDL_FUNCTIONS(Q9_LIBRARY_RESOLVE) true; });
//
// The table is made once per process (thread-safe); null when the library or one of its
// functions is missing, which the caller reports as the service being unavailable. A library
// without which a statement cannot be carried out at all (drawing, text) is asked for with
// RequireSharedLibrary instead, which throws LibraryUnavailable: the statement that needed it
// fails with an error that names the library.
#pragma once

#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <stdexcept>

namespace q9 {

// A library that could not be loaded (or lacks a function), by its run-time name.
class LibraryUnavailable : public std::runtime_error {
public:
    explicit LibraryUnavailable(const char *soname) : std::runtime_error(soname) {}
    const char *Library() const noexcept { return what(); }
};

// A pointer named like the function, of the function's own type.
#define Q9_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;

#if defined(__EMSCRIPTEN__)
// WebAssembly has no dlopen: the libraries are linked into the program, and the table is filled
// from the linked functions ('lib' is null, the soname unused).
#define Q9_LIBRARY_RESOLVE(name) ((void)lib, (f.name = &::name) != nullptr) &&

template <class Table, class Resolve>
const Table *OpenSharedLibrary(const char *, Resolve resolve) {
    static const Table *const table = [&]() -> const Table * {
        static Table functions;
        if (!resolve(nullptr, functions)) return nullptr;
        return &functions;
    }();
    return table;
}
#else
// Resolves one pointer of the table 'f' from the library handle 'lib'; ends the chain with false
// when the function is missing.
#define Q9_LIBRARY_RESOLVE(name)                                                                   \
    (f.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name))) != nullptr &&

// Opens the library (by its run-time name, its soname) the first time it is asked for and fills
// the table with 'resolve'; the same table, or null, every later time. The library stays loaded
// for the life of the process.
template <class Table, class Resolve>
const Table *OpenSharedLibrary(const char *soname, Resolve resolve) {
    static const Table *const table = [&]() -> const Table * {
        void *lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static Table functions;
        if (!resolve(lib, functions)) return nullptr;
        return &functions;
    }();
    return table;
}
#endif

// The table of OpenSharedLibrary, or LibraryUnavailable (naming 'soname') when there is none.
template <class Table> const Table &RequireSharedLibrary(const Table *table, const char *soname) {
    if (!table) throw LibraryUnavailable(soname);
    return *table;
}

} // namespace q9
