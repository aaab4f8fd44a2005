// The .Q9 file: header lines that remember window placements and a checksum of the text,
// followed by the program text.
//
// Free of the user-interface library: the reader takes the file's bytes and hands back the
// header, the text and the keys of the messages to show; it never fails, it salvages.
#pragma once

#include "core/text_checksum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

// A window rectangle as the header stores it; each side a 32-bit signed number.
struct Q9_FileRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const Q9_FileRect &) const = default;
};

struct Q9_FileHeader {
    std::optional<Q9_FileRect> Edit; // the edit window, in MDI-client coordinates
    std::optional<Q9_FileRect> Run;  // the RUN window, same coordinates
    std::optional<Q9_FileRect> Main; // the main window, in screen coordinates
    uint32_t Checksum = 0;           // 0: none
};

// Every header line starts with these four bytes; the fifth is the kind letter.
inline constexpr std::string_view kQ9HeaderMarker("//*\x02", 4);

// The four header lines the writer produces, in their order (E, R, W, z), each ended by CR LF.
std::string FormatQ9Header(const Q9_FileRect &edit, const Q9_FileRect &run, const Q9_FileRect &main,
                           uint32_t checksum);

struct Q9_FileContents {
    Q9_FileHeader Header;
    std::string Text;                   // the program text, byte for byte as in the file
    std::vector<const char *> Messages; // environment message keys to show, in order
};

// Reads a whole file. Header lines may come in any order; a line whose fields do not parse and
// the header lines after it are dropped (message "30" once when a header line follows it); an
// unknown kind letter gives message "4" and drops the rest of the header.
Q9_FileContents ReadQ9File(std::string_view bytes);

} // namespace q9
