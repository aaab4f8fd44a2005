// The fallbacks of the portable header give what the standard library's conversions give, so a
// build on a library without them computes and prints numbers the same way.
#include "platform/portable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace q9;

namespace {

// Besides plain values, the list holds an integer above 2^53, which a double must round, a value
// near the smallest denormal, one too large and one too small for a double, and two texts whose
// tail is no part of the number.
const char *const kNumberTexts[] = {
    "0",
    "1",
    "-2.5",
    "3.141592653589793",
    "1e308",
    "4.9e-324",
    "123456789012345678",
    "0.1",
    "2.5e-3",
    "1e309",
    "1e-400",
    "7abc",
    "12.5.3",
};

TEST(PortableConversions, ParseFallbackAgreesWithTheLibrary) {
    for (const char *text : kNumberTexts) {
        SCOPED_TRACE(text);
        const char *end = text + std::strlen(text);
        // Both results start at -7, which no text yields, so a parser that leaves its output alone
        // on failure differs from one that writes to it.
        double fromLibrary = -7, fromFallback = -7;
        const auto library = ParseDouble(text, end, fromLibrary);
        const auto fallback = ParseDoubleFallback(text, end, fromFallback);
        EXPECT_EQ(library.ec, fallback.ec);
        // The end pointers must match too: for "7abc" parsing stops at the "a", not at end.
        EXPECT_EQ(library.ptr, fallback.ptr);
        EXPECT_EQ(fromLibrary, fromFallback);
    }
}

TEST(PortableConversions, FormatFallbackAgreesWithTheLibrary) {
    const double numbers[] = {0, -0.5, 1.0 / 3, 1e22, 123456, 1e-7, 2.5, 1e308, 5e-324};
    for (int precision : {5, 17, 94}) {
        for (double n : numbers) {
            // The text is taken from the start of the buffer up to the returned ptr, so no
            // terminating zero is needed.
            char a[128], b[128];
            const auto library = FormatDouble(a, a + sizeof a, n, precision);
            const auto fallback = FormatDoubleFallback(b, b + sizeof b, n, precision);
            EXPECT_EQ(std::string(a, library.ptr), std::string(b, fallback.ptr))
                << n << " with " << precision << " digits";
        }
    }
}

// The store must reach value itself, not a copy kept in the reference.
TEST(PortableConversions, AtomicRefReadsAndWritesThePlainObject) {
    int value = 3;
    AtomicRef<int> ref(value);
    EXPECT_EQ(ref.load(std::memory_order_acquire), 3);
    ref.store(9, std::memory_order_release);
    EXPECT_EQ(value, 9);
}

} // namespace
