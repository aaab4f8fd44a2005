// Linked into every test program and fuzz target. Memory that system libraries keep for the life of
// the process is reported at exit by the leak checker of the asan preset: fontconfig's
// configuration (loaded on the first font match) and SDL's audio subsystem (initialised once
// for the process's sound player). The leak checker asks for these suppressions itself.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:FcInitLoadConfigAndFonts\n"
           "leak:libfontconfig.so\n"
           "leak:libSDL2\n";
}
