// Linked into every test program and fuzz target, and into q9run in the sanitizer builds. Memory
// that system libraries keep for the life of the process is reported at exit by the leak checker of
// the asan preset: fontconfig's configuration (loaded on the first font match) and SDL's audio
// subsystem (initialised once for the process's sound player). The leak checker asks for these
// suppressions itself.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:FcInitLoadConfigAndFonts\n"
           "leak:libfontconfig.so\n"
           "leak:libSDL2\n";
}

// A run whose only leaks are those above reports nothing, not even the suppressions it used.
extern "C" const char *__lsan_default_options() {
    return "print_suppressions=0";
}

// Qt is not built with the thread checker, so the memory its own threads (the icon loaders, its
// thread pool, Qt Test's watchdog) hand to each other through atomics it cannot see looks like
// races inside Qt's calls to memmove and delete. Those calls are not checked; every access of our
// own code still is, Qt's threads included. cairo is the same: its pools of freed objects pass
// memory between threads drawing on their own surfaces through atomics the checker cannot see,
// and its FreeType backend (the reference the text tests compare with) takes its own locks in an
// order the checker calls a possible deadlock, inside cairo's calls, on one thread.
extern "C" const char *__tsan_default_suppressions() {
    return "race:libcairo.so.2\n"
           "deadlock:libcairo.so.2\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libQt6Test.so.6\n";
}
