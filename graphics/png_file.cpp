/*
 * Encodes rows of 32-bit pixels as a PNG stream and writes it piece by piece to an AtomicFile, so
 * the whole encoded picture is never held in memory. WritePngFile runs the steps in the order the
 * format demands: signature and IHDR, the IDAT chunks, IEND, then the commit. They share one
 * PngWriter, which frames each chunk, and the first step to fail stops those after it.
 */
#include "graphics/png_file.h"

#include "platform/atomic_file.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

namespace q9 {

namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Compressed data is written in IDAT chunks of at most this many bytes.
constexpr size_t kChunkBytes = size_t{1} << 16;

// Most significant byte first whatever the host's byte order, as PNG wants its integers: 13
// becomes 00 00 00 0D.
void PutBigEndian(unsigned char *at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

class PngWriter {
public:
    explicit PngWriter(AtomicFile &out) : file(out) {}

    // The CRC covers the type and the data but not the length. Empty data must skip the second
    // crc32 call, because zlib answers a null buffer with the initial value and the type's CRC
    // would be lost.
    bool Chunk(const char type[4], const unsigned char *data, size_t length) {
        unsigned char head[8];
        PutBigEndian(head, static_cast<uint32_t>(length));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (length > 0) crc = crc32(crc, data, static_cast<uInt>(length));
        unsigned char tail[4];
        PutBigEndian(tail, static_cast<uint32_t>(crc));
        return Put(head, 8) && (length == 0 || Put(data, length)) && Put(tail, 4);
    }

    bool Put(const void *data, size_t length) { return file.Write(data, length); }

private:
    AtomicFile &file;
};

bool WriteHeader(PngWriter &png, int width, int height) {
    unsigned char header[13];
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering (every row uses filter 0, none)
    header[12] = 0; // not interlaced
    return png.Put(kSignature.data(), kSignature.size()) && png.Chunk("IHDR", header, 13);
}

// Deflates the rows (each a filter byte and the RGB bytes) into IDAT chunks.
bool WriteImageData(PngWriter &png, const uint32_t *pixels, int width, int height, int stride) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return false;
    // One filter byte and three bytes a pixel: a width of 3 takes 10 bytes.
    std::vector<unsigned char> row(1 + 3 * static_cast<size_t>(width));
    std::vector<unsigned char> out(kChunkBytes);
    bool good = true;
    // The extra round at y == height feeds no row; it only finishes the stream.
    for (int y = 0; good && y <= height; ++y) {
        const bool last = y == height;
        if (!last) {
            // The stride counts bytes, hence the step through a byte pointer.
            const auto *source = reinterpret_cast<const uint32_t *>(
                reinterpret_cast<const unsigned char *>(pixels) + static_cast<size_t>(y) * stride);
            row[0] = 0;
            for (int x = 0; x < width; ++x) {
                const uint32_t px = source[x];
                row[1 + 3 * static_cast<size_t>(x)] = static_cast<unsigned char>(px >> 16);
                row[2 + 3 * static_cast<size_t>(x)] = static_cast<unsigned char>(px >> 8);
                row[3 + 3 * static_cast<size_t>(x)] = static_cast<unsigned char>(px);
            }
            stream.next_in = row.data();
            stream.avail_in = static_cast<uInt>(row.size());
        }
        int status = Z_OK;
        // A full output buffer may mean more is waiting, so deflate runs again until it leaves
        // room; by then it has consumed the row, whose buffer can be refilled. Z_BUF_ERROR only
        // means no progress and is no failure.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t produced = out.size() - stream.avail_out;
            if (status == Z_STREAM_ERROR ||
                (produced > 0 && !png.Chunk("IDAT", out.data(), produced)))
                good = false;
        } while (good && (stream.avail_out == 0 || (last && status != Z_STREAM_END)));
    }
    // Failures above clear 'good' instead of returning, so zlib's state is freed on every path.
    deflateEnd(&stream);
    return good;
}

} // namespace

bool WritePngFile(const std::string &path, const uint32_t *pixels, int width, int height,
                  int stride, WriteError &error) {
    AtomicFile file(path);
    PngWriter png(file);
    const bool good = WriteHeader(png, width, height) &&
                      WriteImageData(png, pixels, width, height, stride) &&
                      png.Chunk("IEND", nullptr, 0) && file.Commit();
    error = file.Error();
    // A zlib failure leaves no text in the file's error.
    if (!good && error.Text.empty()) error.Text = "the picture could not be encoded";
    return good;
}

} // namespace q9
