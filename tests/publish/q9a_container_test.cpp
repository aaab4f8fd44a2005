/*
 * Checks the wrapping of a ZIP into a Q9A container and back, all in memory. WrapQ9a drops the
 * ZIP's first four bytes and stores the rest reversed and XORed with a key stream; UnwrapQ9a must
 * restore the exact ZIP. Both return an empty optional for input they refuse.
 */
#include "publish/q9a_container.h"

#include <gtest/gtest.h>

#include "publish/zip_archive.h"
#include "zip_test_util.h"

namespace q9 {
namespace {

std::string SomeZip() {
    return test::MakeStoredZip({{"prog.Q9", "Forward 10\n"}, {"b.bmp", std::string(300, 'x')}});
}

TEST(Q9aContainer, RoundTripKeepsLengthMagicAndBytes) {
    const std::string zip = SomeZip();
    const std::optional<std::string> container = WrapQ9a(zip);
    ASSERT_TRUE(container);
    // The data starts at offset 17 and leaves out four bytes of the ZIP: 17 - 4 = 13.
    EXPECT_EQ(container->size(), zip.size() + 13);
    EXPECT_EQ(container->substr(0, 3), "Q9A");
    // The stored bytes are the ZIP's bytes 4..N-1 in reverse, each scrambled: none may be
    // stored plainly in forward order.
    EXPECT_EQ(container->find(zip.substr(4, 20)), std::string::npos);
    const std::optional<std::string> back = UnwrapQ9a(*container);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, zip);
}

TEST(Q9aContainer, KeyStreamStartsAfterOneStep) {
    const std::string zip = SomeZip();
    const std::string container = *WrapQ9a(zip);
    uint32_t reg = kQ9aKeySeed;
    // The register is rotated left by one bit and XORed with the step before its low byte is used,
    // so the seed itself never scrambles a byte. Offset 17 holds the ZIP's last byte, offset 18
    // the one before it.
    reg = ((reg << 1) | (reg >> 31)) ^ kQ9aKeyStep;
    EXPECT_EQ(static_cast<uint8_t>(container[17]),
              static_cast<uint8_t>(zip.back()) ^ static_cast<uint8_t>(reg & 0xFF));
    reg = ((reg << 1) | (reg >> 31)) ^ kQ9aKeyStep;
    EXPECT_EQ(static_cast<uint8_t>(container[18]),
              static_cast<uint8_t>(zip[zip.size() - 2]) ^ static_cast<uint8_t>(reg & 0xFF));
}

TEST(Q9aContainer, WriterRefusesWhatIsNoZip) {
    EXPECT_FALSE(WrapQ9a(std::string(19, 'P')));
    std::string notZip = SomeZip();
    // Only the signature is spoiled; the length stays valid.
    notZip[2] = 'X';
    EXPECT_FALSE(WrapQ9a(notZip));
}

TEST(Q9aContainer, ReaderRefusesShortOrForeignFiles) {
    const std::string container = *WrapQ9a(SomeZip());
    EXPECT_FALSE(UnwrapQ9a(container.substr(0, 19)));
    // Twenty bytes are the 17 before the data and three bytes of data.
    EXPECT_TRUE(UnwrapQ9a(container.substr(0, 20))); // long enough; what is inside is ZIP's job
    std::string foreign = container;
    foreign[1] = 'X';
    EXPECT_FALSE(UnwrapQ9a(foreign));
    EXPECT_FALSE(UnwrapQ9a(""));
}

} // namespace
} // namespace q9
