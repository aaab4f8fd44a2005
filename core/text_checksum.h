// The checksum that the header of a .Q9 file carries of the program text below it, so that a
// file changed outside the environment is noticed when it is opened again. Whoever rewrites
// the text of a file with a header (the IDE's save, the runner's --beautify --in-place) writes
// the checksum of the new text, or the next opening reports the file as damaged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace q9 {

// The checksum of a text: layout characters (blanks, tabs, line ends) and bytes 0x80 to 0xFF
// are skipped, so re-indenting or re-wrapping a program keeps it. Never 0.
uint32_t TextChecksum(std::string_view text);

// 'header' (the header lines of a .Q9 file, each ending in CR LF, LF or CR, as
// Q9_SkipHeaderLines passes over them) with the number of every checksum line (kind "z")
// replaced by 'checksum'; every other byte, the other lines and the line ends stay as they
// were (a byte-order mark before the first line too). A header without a checksum line comes
// back unchanged.
std::string WithTextChecksum(std::string_view header, uint32_t checksum);

} // namespace q9
