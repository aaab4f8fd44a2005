// The face table the browser's player ships (fonts.txt): which line answers a request, and
// that text drawn through a table of the desktop's files, read from disk or from memory, is
// the text fontconfig's choice draws.
#include "graphics/font_faces.h"
#include "graphics/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace q9;

namespace {

const char *const kTable = "DejaVu Sans\t0\t0\tDejaVuSans.ttf\n"
                           "DejaVu Sans\t1\t0\tDejaVuSans-Bold.ttf\n"
                           "DejaVu Sans\t0\t1\tDejaVuSans-Oblique.ttf\n"
                           "DejaVu Sans\t1\t1\tDejaVuSans-BoldOblique.ttf\n"
                           "Droid Sans Fallback\t0\t0\tDroidSansFallbackFull.ttf\r\n"
                           "sans-serif\t0\t0\tDejaVuSans.ttf\n"
                           "broken line without tabs\n"
                           "Bad Flags\t2\t0\tbad.ttf\n"
                           "Too\t0\t0\tMany\tFields\n"
                           "\n";

struct FindCase {
    const char *Family;
    bool Bold, Italic;
    const char *File;
    const char *Family2; // the family obtained
    bool SyntheticBold;
};

const FindCase kFinds[] = {
    {"DejaVu Sans", false, false, "fonts/DejaVuSans.ttf", "DejaVu Sans", false},
    {"dejavu sans", true, true, "fonts/DejaVuSans-BoldOblique.ttf", "DejaVu Sans", false},
    {"DejaVu Sans", false, true, "fonts/DejaVuSans-Oblique.ttf", "DejaVu Sans", false},
    // No bold face: the regular one, emboldened; no italic face: upright.
    {"Droid Sans Fallback", true, false, "fonts/DroidSansFallbackFull.ttf", "Droid Sans Fallback",
     true},
    {"Droid Sans Fallback", false, true, "fonts/DroidSansFallbackFull.ttf", "Droid Sans Fallback",
     false},
    // A family not in the table gets the first line's family, in the styles asked for.
    {"No Such Face", true, false, "fonts/DejaVuSans-Bold.ttf", "DejaVu Sans", false},
    // A generic family names the real family of its file.
    {"sans-serif", false, false, "fonts/DejaVuSans.ttf", "DejaVu Sans", false},
    {"sans-serif", true, false, "fonts/DejaVuSans.ttf", "DejaVu Sans", true},
};

TEST(FontTable, AnswersEachRequestWithALineOfTheTable) {
    const FontTable table(kTable, "fonts");
    EXPECT_EQ(table.Size(), 6u); // the malformed lines are passed over
    for (const FindCase &c : kFinds) {
        const std::optional<FontFace> face = table.Find(c.Family, c.Bold, c.Italic, 14);
        ASSERT_TRUE(face) << c.Family;
        EXPECT_EQ(face->File, c.File) << c.Family << " " << c.Bold << c.Italic;
        EXPECT_EQ(face->Family, c.Family2) << c.Family;
        EXPECT_EQ(face->SyntheticBold, c.SyntheticBold) << c.Family << " " << c.Bold;
        EXPECT_EQ(face->Index, 0);
    }
    EXPECT_FALSE(FontTable("", "").Find("DejaVu Sans", false, false, 14));
    EXPECT_EQ(FontTable("Mono\t0\t0\tm.ttf\n", "").Find("x", 0, 0, 14)->File, "m.ttf");
}

// What a text table of requests looks like drawn with the faces in use.
std::vector<uint32_t> Draw(const std::vector<FontRequest> &requests) {
    std::unique_ptr<Raster> raster = Raster::Create(160, 120);
    EXPECT_TRUE(raster);
    raster->BeginDirectAccess();
    for (int i = 0; i < raster->Stride() * raster->Height(); ++i)
        raster->Pixels()[i] = 0xFFFFFFFF;
    raster->EndDirectAccess();
    int k = 0;
    for (const FontRequest &request : requests) {
        std::unique_ptr<RasterFont> font = RasterFont::Create(request);
        EXPECT_TRUE(font) << request.Face;
        if (!font) continue;
        raster->DrawText(*font, 10 + 7 * (k % 5), 20 + 13 * k, "Quick fox, \xC3\xA9t\xC3\xA9!",
                         0x102030u * static_cast<uint32_t>(k + 1));
        ++k;
    }
    raster->BeginDirectAccess();
    std::vector<uint32_t> pixels(raster->Pixels(),
                                 raster->Pixels() + raster->Stride() * raster->Height());
    raster->EndDirectAccess();
    return pixels;
}

std::vector<FontRequest> Requests() {
    std::vector<FontRequest> requests;
    const char *families[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
    int k = 0;
    for (const char *family : families)
        for (int style = 0; style < 4; ++style, ++k) {
            FontRequest request;
            request.Face = family;
            request.Pixels = 9 + 3 * k;
            request.Bold = style & 1;
            request.Italic = style & 2;
            request.Underline = k % 3 == 0;
            request.Degrees = k * 17.5;
            requests.push_back(request);
        }
    return requests;
}

// The table the desktop would write for the requests: fontconfig's answers.
std::string TableOf(const std::vector<FontRequest> &requests, std::set<std::string> &files) {
    std::string table;
    for (const FontRequest &request : requests) {
        const std::optional<FontFace> face =
            SystemFontFaces()->Find(request.Face, request.Bold, request.Italic, request.Pixels);
        if (!face) continue;
        table += face->Family + "\t" + (request.Bold ? "1" : "0") + "\t" +
                 (request.Italic ? "1" : "0") + "\t" + face->File + "\n";
        files.insert(face->File);
    }
    return table;
}

class FontTableRoute : public testing::Test {
protected:
    void TearDown() override {
        SetFontFaces(nullptr);
        SetFontFileLoader(nullptr);
    }
};

TEST_F(FontTableRoute, DrawsAsFontconfigsChoiceDrawsFromDiskAndFromMemory) {
    const std::vector<FontRequest> requests = Requests();
    const std::vector<uint32_t> expected = Draw(requests);
    ASSERT_GT(std::count_if(expected.begin(), expected.end(),
                            [](uint32_t pixel) { return (pixel & 0xFFFFFF) != 0xFFFFFF; }),
              1000);
    std::set<std::string> files;
    const std::string table = TableOf(requests, files);
    ASSERT_FALSE(files.empty());

    SetFontFaces(std::make_shared<FontTable>(table, ""));
    EXPECT_EQ(Draw(requests), expected) << "files opened by path";

    // The browser's way: a table of bare names, the bytes fetched by a loader once a file.
    std::string named = table;
    for (const std::string &file : files) {
        const std::string name = "web/" + file.substr(file.rfind('/') + 1);
        for (size_t at = named.find(file); at != std::string::npos; at = named.find(file))
            named.replace(at, file.size(), name);
    }
    SetFontFaces(std::make_shared<FontTable>(named, ""));
    std::vector<std::string> asked;
    SetFontFileLoader([&](const std::string &file, std::vector<unsigned char> &bytes) {
        asked.push_back(file);
        for (const std::string &path : files) {
            if (path.substr(path.rfind('/') + 1) != file.substr(4)) continue;
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return true;
        }
        return false;
    });
    EXPECT_EQ(Draw(requests), expected) << "bytes from the loader";
    EXPECT_EQ(asked.size(), files.size()) << "each file is fetched once";
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());

    // A file nobody has: no font, so Text reports the face as not to be had.
    SetFontFaces(std::make_shared<FontTable>("Gone\t0\t0\tweb/gone.ttf\n", ""));
    FontRequest request;
    request.Face = "Gone";
    EXPECT_FALSE(RasterFont::Create(request));
}

// Fonts of one face and size are shared: tasks on their own threads that write with them at
// once get the pictures one thread alone gets.
TEST(SharedFonts, ThreadsDrawingAtOnceGetWhatOneThreadGets) {
    const std::vector<FontRequest> requests = Requests();
    const std::vector<uint32_t> alone = Draw(requests);
    std::vector<std::vector<uint32_t>> got(4);
    std::vector<std::thread> threads;
    for (auto &pixels : got)
        threads.emplace_back([&pixels, &requests] {
            for (int round = 0; round < 3; ++round)
                pixels = Draw(requests);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &pixels : got)
        EXPECT_EQ(pixels, alone);
}

} // namespace
