#include "core/text_checksum.h"

#include <gtest/gtest.h>

#include <string>

using namespace q9;

namespace {

// The header of a file whose text was rewritten outside the IDE: only the checksum line's
// number changes, whatever the other lines hold and however the lines end.
TEST(WithTextChecksum, ReplacesOnlyTheChecksumNumber) {
    const std::string marker("//*\x02", 4);
    const struct {
        std::string Header;
        std::string Expected;
    } cases[] = {
        {marker + "E 1 2 3 4\r\n" + marker + "z 1234\r\n" + marker + "b x\r\n",
         marker + "E 1 2 3 4\r\n" + marker + "z ABC0\r\n" + marker + "b x\r\n"},
        {marker + "z 0x12 trailing\n" + marker + "W 1 2 3 4\r",
         marker + "z ABC0\n" + marker + "W 1 2 3 4\r"},
        {"\xEF\xBB\xBF" + marker + "z 1\r\n", "\xEF\xBB\xBF" + marker + "z ABC0\r\n"},
        {marker + "E 1 2 3 4\r\n", marker + "E 1 2 3 4\r\n"}, // no checksum line: none added
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithTextChecksum(c.Header, 0xABC0), c.Expected) << c.Header;
}

TEST(TextChecksum, SkipsLayoutAndIsNeverZero) {
    EXPECT_EQ(TextChecksum("Forward 10\r\n\tLeft 5"), TextChecksum("Forward10\nLeft5"));
    EXPECT_NE(TextChecksum("Forward 10"), TextChecksum("forward 10"));
    EXPECT_NE(TextChecksum(""), 0u);
}

} // namespace
