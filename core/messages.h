// Message catalogue, error conventions and the internal-error path.
//
// Every user-visible sentence lives in one static catalogue, looked up by category and key.
// A key that is missing comes back unchanged, so an already formatted sentence can be passed
// as a key. The catalogue is immutable static data: lookups need no lock.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace q9 {

// Categories are three letters read as a little-endian int ("ETR" + NUL).
inline constexpr int32_t MSG_ETR = 5395525; // run-time errors and texts of the interpreter
inline constexpr int32_t MSG_ETC = 4412485; // compile errors
inline constexpr int32_t MSG_EDI = 4801605; // texts of the development environment

struct MsgEntry {
    int32_t Lang;     // language number; 0 for every real entry, 1 for the end marker
    int32_t Category; // MSG_ETR, MSG_ETC or MSG_EDI
    const char *Key;  // unique within category and language
    const char *Text; // printf-style text
};

// The whole catalogue in declaration order; the last entry has Lang == 1.
const MsgEntry *MsgCatalogue();

// Text of the first entry with this language, category and key (case-sensitive), or the key
// itself when there is none. The system always passes language 0.
const char *GetMsg(int32_t category, const char *key, int32_t lang = 0);

// printf-style formatting into a std::string.
std::string FormatText(const char *fmt, ...);
std::string FormatTextV(const char *fmt, va_list args);

// GetMsg followed by printf-style formatting with the given arguments. The argument types must
// match the placeholders of the catalogue text (%ld takes a long, %d an int, %s a C string).
std::string FormatMsg(int32_t category, const char *key, ...);

// Thrown by the function-call machinery only; the message has already been formatted into the
// throwing thread's call-error buffer. Never crosses a thread boundary.
class Q9_Exception {
public:
    static constexpr int32_t ERR = 4543058; // the letters E, R, R as a multi-character constant
    explicit Q9_Exception(int32_t code = ERR) : Code(code) {}
    int32_t Code;
};

// Internal consistency failures: something ordinary input cannot cause. The text is formatted,
// prefixed by "INTERNAL ERROR:\n" and handed to the hook (stderr by default); then the process
// ends at once. Never use this for anything user input can cause.
using InternalErrorHook = void (*)(const std::string &fullText);
void SetInternalErrorHook(InternalErrorHook hook); // nullptr restores the stderr default
[[noreturn]] void InternalError(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace q9
