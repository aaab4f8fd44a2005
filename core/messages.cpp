#include "messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The catalogue, in declaration order, ending with the Lang 1 marker.
const MsgEntry kCatalogue[] = {
    {1, 0, "", ""},
};

void DefaultInternalErrorHook(const std::string &fullText)
{
    std::fputs(fullText.c_str(), stderr);
    std::fputc('\n', stderr);
}

InternalErrorHook g_internalErrorHook = DefaultInternalErrorHook;

} // namespace

const MsgEntry *MsgCatalogue() { return kCatalogue; }

const char *GetMsg(int32_t category, const char *key, int32_t lang)
{
    for (const MsgEntry *e = kCatalogue; e->Lang != 1; ++e) {
        if (e->Lang == lang && e->Category == category && std::strcmp(e->Key, key) == 0)
            return e->Text;
    }
    return key;
}

std::string FormatTextV(const char *fmt, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string FormatText(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string out = FormatTextV(fmt, args);
    va_end(args);
    return out;
}

std::string FormatMsg(int32_t category, const char *key, ...)
{
    va_list args;
    va_start(args, key);
    std::string out = FormatTextV(GetMsg(category, key), args);
    va_end(args);
    return out;
}

void SetInternalErrorHook(InternalErrorHook hook)
{
    g_internalErrorHook = hook ? hook : DefaultInternalErrorHook;
}

void InternalError(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = "INTERNAL ERROR:\n" + FormatTextV(fmt, args);
    va_end(args);
    g_internalErrorHook(text);
    std::_Exit(70); // EX_SOFTWARE: the process ends at once, without running destructors
}
