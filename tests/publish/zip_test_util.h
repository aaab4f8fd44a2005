// Hand-made ZIP archives for the reader's tests: entries with any name and, when asked, a
// declared size that differs from the bytes that follow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q9::test {

struct RawEntry {
    std::string Name;
    std::string Bytes;
    uint32_t DeclaredSize = UINT32_MAX; // UINT32_MAX: the real size
    uint32_t Method = 0;                // 0 stored; 8 deflated (Bytes are then raw deflate)
};

inline uint32_t Crc32(const std::string &bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void Put16(std::string &out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string &out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A ZIP archive of stored entries, with local headers, a central directory and its end record.
inline std::string MakeStoredZip(const std::vector<RawEntry> &entries) {
    std::string zip;
    std::string central;
    for (const RawEntry &entry : entries) {
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        const uint32_t size = static_cast<uint32_t>(entry.Bytes.size());
        const uint32_t declared = entry.DeclaredSize == UINT32_MAX ? size : entry.DeclaredSize;
        const uint32_t crc = Crc32(entry.Bytes);
        auto header = [&](std::string &out, bool isCentral) {
            Put32(out, isCentral ? 0x02014b50u : 0x04034b50u);
            if (isCentral) Put16(out, 20); // made by
            Put16(out, 20);                // needed to extract
            Put16(out, 0);                 // flags
            Put16(out, entry.Method);
            Put16(out, 0);    // time
            Put16(out, 0x21); // date
            Put32(out, crc);
            Put32(out, entry.Method == 0 ? declared : size); // compressed size
            Put32(out, declared);
            Put16(out, static_cast<uint32_t>(entry.Name.size()));
            Put16(out, 0); // extra
            if (isCentral) {
                Put16(out, 0); // comment
                Put16(out, 0); // disk
                Put16(out, 0); // internal attributes
                Put32(out, 0); // external attributes
                Put32(out, offset);
            }
            out += entry.Name;
        };
        header(zip, false);
        zip += entry.Bytes;
        header(central, true);
    }
    const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
    zip += central;
    Put32(zip, 0x06054b50u);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<uint32_t>(entries.size()));
    Put16(zip, static_cast<uint32_t>(entries.size()));
    Put32(zip, static_cast<uint32_t>(central.size()));
    Put32(zip, centralOffset);
    Put16(zip, 0);
    return zip;
}

} // namespace q9::test
