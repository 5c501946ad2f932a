// PNG pictures: every colour type reads as 8-bit RGB, a written picture reads
// back exactly, and broken files are refused with the path in the error.
#include "host/png_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A PNG encoder small enough to trust: stored (uncompressed) deflate blocks.
uint32_t Crc(const Bytes& data, std::size_t from) {
    // The register starts with all bits set and is inverted at the end, as CRC-32 in PNG requires.
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        // The subtraction makes a mask without a branch: a low bit of 1 gives all ones and applies
        // the polynomial, a low bit of 0 gives zero and leaves just the shift.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the highest byte first, as PNG wants its numbers: 0x01020304 becomes 01 02 03 04.
void Put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
    Put32(png, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length.
    std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32(png, Crc(png, start));
}

Bytes Zlib(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    // The two running sums of Adler-32 over the uncompressed bytes; for empty input they stay 1
    // and 0.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    // The body runs once even for empty input, because a deflate stream needs a final block. That
    // gives the tests a well-formed stream that holds no rows.
    do {
        // A stored block keeps its length in 16 bits, so longer data is split.
        std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        bool last = at + n == raw.size();
        // Bit 0 marks the final block and the zero type bits mean stored. The length follows low
        // byte first, then its complement: 6 bytes give 06 00 F9 FF.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    // Unlike the block lengths, this checksum goes highest byte first.
    Put32(out, (b << 16) | a);
    return out;
}

// rows: the filtered image data, each row led by its filter byte (0).
Bytes EncodePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const Bytes& rows,
                const Bytes& palette = {}, const Bytes& transparency = {}, bool interlaced = false) {
    // Nothing here checks the rows against the size in the header, and the tests for broken files
    // depend on that to build pictures whose data is missing.
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32(header, width);
    Put32(header, height);
    // After the sizes come depth, colour type, compression method, filter method and interlacing,
    // 13 bytes in all.
    header.insert(header.end(), {depth, colourType, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
    Chunk(png, "IHDR", header);
    // The order matters to a reader: the palette comes before its transparency, and both come
    // before the image data.
    if (!palette.empty()) Chunk(png, "PLTE", palette);
    if (!transparency.empty()) Chunk(png, "tRNS", transparency);
    Chunk(png, "IDAT", Zlib(rows));
    Chunk(png, "IEND", {});
    return png;
}

// Gives each test an empty directory of its own, so that Files() can show exactly what a write
// left behind.
class PngFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quorls-png-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = (dir_ / name).string();
        // The unnamed stream closes at the end of the statement, so the file is complete when the
        // path is returned. An existing file of that name is replaced.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(PngFileTest, EveryColourTypeReadsAsEightBitRgb) {
    struct Case {
        const char* name;
        Bytes png;
        std::vector<ColorRef> pixels;  // 2 x 2, row by row
    };
    const Bytes palette{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    // Bits are read from the high end: in "grey 1" the byte 0x80 is a white pixel then a black
    // one, and in "palette 2" 0xB0 is 10 11, entries 2 and 3. Of 16-bit samples the high byte is
    // kept without rounding, so 0x3FFF gives 0x3F. Alpha has no effect on the colour, even at 0,
    // whether it comes with the pixel or from the palette's transparency.
    const std::vector<Case> cases = {
        {"grey 8", EncodePng(2, 2, 8, 0, {0, 0, 255, 0, 128, 7}),
         {RGB(0, 0, 0), RGB(255, 255, 255), RGB(128, 128, 128), RGB(7, 7, 7)}},
        {"grey 1", EncodePng(2, 2, 1, 0, {0, 0x80, 0, 0x40}),
         {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)}},
        {"grey 16", EncodePng(2, 2, 16, 0, {0, 0x12, 0x34, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x00}),
         {RGB(0x12, 0x12, 0x12), RGB(255, 255, 255), RGB(0, 0, 0), RGB(0x80, 0x80, 0x80)}},
        {"grey and alpha", EncodePng(2, 2, 8, 4, {0, 10, 0, 20, 255, 0, 30, 128, 40, 1}),
         {RGB(10, 10, 10), RGB(20, 20, 20), RGB(30, 30, 30), RGB(40, 40, 40)}},
        {"rgb 8", EncodePng(2, 2, 8, 2, {0, 1, 2, 3, 4, 5, 6, 0, 250, 251, 252, 253, 254, 0}),
         {RGB(1, 2, 3), RGB(4, 5, 6), RGB(250, 251, 252), RGB(253, 254, 0)}},
        {"rgb 16", EncodePng(2, 2, 16, 2, {0, 0xAB, 1, 0xCD, 2, 0xEF, 3, 0, 0, 0, 0, 0, 0,
                                           0, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0x7F, 0xFF, 0x3F, 0xFF}),
         {RGB(0xAB, 0xCD, 0xEF), RGB(0, 0, 0), RGB(1, 2, 3), RGB(0xFF, 0x7F, 0x3F)}},
        {"rgba: alpha dropped, colour kept", EncodePng(2, 2, 8, 6, {0, 9, 8, 7, 0, 1, 1, 1, 255, 0, 50, 60, 70, 128,
                                                                    200, 100, 0, 1}),
         {RGB(9, 8, 7), RGB(1, 1, 1), RGB(50, 60, 70), RGB(200, 100, 0)}},
        {"palette 8", EncodePng(2, 2, 8, 3, {0, 0, 1, 0, 2, 3}, palette),
         {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(10, 20, 30)}},
        {"palette 2 with transparency", EncodePng(2, 2, 2, 3, {0, 0x10, 0, 0xB0}, palette, {0, 0, 0, 0}),
         {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(10, 20, 30)}},
        // Adam7 on 2 x 2: pass 1 holds (0,0), pass 6 (1,0), pass 7 the second row.
        {"interlaced rgb", EncodePng(2, 2, 8, 2, {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}, {}, {}, true),
         {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface picture;
        std::string error;
        ASSERT_TRUE(ReadPng(Write("in.png", c.png), picture, error)) << error;
        ASSERT_EQ(picture.Width(), 2);
        ASSERT_EQ(picture.Height(), 2);
        EXPECT_EQ(std::vector<ColorRef>(picture.Pixels().begin(), picture.Pixels().end()), c.pixels);
    }
}

TEST_F(PngFileTest, AWrittenPictureReadsBackExactlyAndLeavesNoTemporaryFile) {
    Surface picture(37, 23);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            // The three channels vary differently with x and y, so swapped axes or swapped
            // channels would show. The cast wraps the blue value: at (35, 20) it is 55 * 5 = 275,
            // stored as 19.
            picture.Set(x, y, RGB(static_cast<BYTE>(x * 7), static_cast<BYTE>(y * 11), static_cast<BYTE>((x ^ y) * 5)));
        }
    }
    std::string path = (dir_ / "out.png").string();
    // An old file is put in place first, so the write has to replace it and not merely create one.
    Write("out.png", {'o', 'l', 'd'});
    std::string error;
    ASSERT_TRUE(WritePng(path, picture, error)) << error;
    Surface back;
    ASSERT_TRUE(ReadPng(path, back, error)) << error;
    EXPECT_EQ(back.Width(), 37);
    EXPECT_EQ(back.Height(), 23);
    EXPECT_EQ(back.Pixels(), picture.Pixels());
    EXPECT_EQ(Files(), std::vector<std::string>{"out.png"});
}

TEST_F(PngFileTest, AWriteThroughALinkReplacesWhereItLeadsAndKeepsTheLink) {
    Write("target.png", {'o', 'l', 'd'});
    fs::create_symlink(dir_ / "target.png", dir_ / "link.png");
    std::string error;
    ASSERT_TRUE(WritePng((dir_ / "link.png").string(), Surface(5, 4, RGB(9, 8, 7)), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
    Surface back;
    ASSERT_TRUE(ReadPng((dir_ / "target.png").string(), back, error)) << error;
    // The last pixel of the 5 by 4 picture, read through the target's own name, shows that the new
    // data went there.
    EXPECT_EQ(back.Get(4, 3), RGB(9, 8, 7));
    EXPECT_EQ(Files(), (std::vector<std::string>{"link.png", "target.png"}));
}

TEST_F(PngFileTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
    std::string path = (dir_ / "out.png").string();
    Write("out.png", {'o', 'l', 'd'});
    std::string error;
    // A default Surface has no pixels, so it cannot be written as a PNG. The old three bytes must
    // survive the attempt.
    EXPECT_FALSE(WritePng(path, Surface(), error));
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_EQ(Files(), std::vector<std::string>{"out.png"});
    EXPECT_EQ(fs::file_size(path), 3u);

    std::string nowhere = (dir_ / "missing" / "out.png").string();
    EXPECT_FALSE(WritePng(nowhere, Surface(4, 4), error));
    EXPECT_EQ(error, nowhere + ": No such file or directory");
}

TEST_F(PngFileTest, ABrokenFileIsRefusedWithItsPath) {
    Bytes good = EncodePng(2, 2, 8, 2, {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12});
    // The signature and the header chunk take 33 bytes and the next length and type 8, so byte 50
    // falls 9 bytes into the 25 bytes of image data.
    Bytes truncated(good.begin(), good.begin() + 50);
    Bytes badCrc = good;
    // 8 bytes of signature, 4 of length, 4 of type and 13 of header data come before this one.
    badCrc[29] ^= 0xFF;  // the header's checksum
    Bytes badData = good;
    // Counted from the end: 12 bytes of IEND, 4 of chunk checksum and 4 of Adler-32, so this hits
    // the first byte of the Adler-32 sum.
    badData[good.size() - 20] ^= 0x55;  // inside the image data
    // One filter byte and 20000 pixels: the data is complete, so the size is the only ground for
    // refusing it.
    Bytes wide = EncodePng(20000, 1, 8, 0, Bytes(20001, 0));
    Bytes noData = EncodePng(2, 2, 8, 2, {});
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;  // after "PATH: "
    };
    // An empty error text means that only the "damaged PNG file" prefix is compared. The 16384 by
    // 16384 header is just within the size limit, so it must fail for its missing rows and not for
    // its size.
    const std::vector<Case> cases = {
        {"empty", {}, "not a PNG file"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, "not a PNG file"},
        {"truncated", truncated, ""},
        {"header checksum", badCrc, ""},
        {"image data", badData, ""},
        {"no image data", noData, ""},
        {"wider than any screen", wide, "the picture is 20000x1 pixels, outside 1 to 16384 pixels a side"},
        {"a huge header with no rows", EncodePng(16384, 16384, 8, 2, {}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write("broken.png", c.bytes);
        Surface picture(3, 3, RGB(1, 1, 1));
        std::string error;
        EXPECT_FALSE(ReadPng(path, picture, error));
        if (c.error.empty()) {
            EXPECT_EQ(error.rfind(path + ": damaged PNG file (", 0), 0u) << error;
        } else {
            EXPECT_EQ(error, path + ": " + c.error);
        }
        // The message has to stay on one line, whatever detail is put between the brackets.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(picture.Width(), 3) << "the caller's picture is left alone";
    }

    Surface picture;
    std::string error;
    EXPECT_FALSE(ReadPng((dir_ / "missing.png").string(), picture, error));
    EXPECT_EQ(error, (dir_ / "missing.png").string() + ": No such file or directory");
    EXPECT_FALSE(ReadPng(dir_.string(), picture, error));
    EXPECT_EQ(error, dir_.string() + ": Is a directory");
}

TEST_F(PngFileTest, TheCallersLimitsAreCheckedAgainstTheHeader) {
    struct Case {
        uint32_t width, height;
        std::string error;  // after "PATH: "; empty: read
    };
    // Both bounds are inclusive and hold for width and height separately: 16x64 is read, 15x16 and
    // 16x65 are not.
    const PictureLimits limits{16, 64};
    const std::vector<Case> cases = {
        {16, 16, ""},
        {64, 64, ""},
        {16, 64, ""},
        {15, 16, "the picture is 15x16 pixels, outside 16 to 64 pixels a side"},
        {16, 15, "the picture is 16x15 pixels, outside 16 to 64 pixels a side"},
        {65, 16, "the picture is 65x16 pixels, outside 16 to 64 pixels a side"},
        {16, 65, "the picture is 16x65 pixels, outside 16 to 64 pixels a side"},
        {1, 1, "the picture is 1x1 pixels, outside 16 to 64 pixels a side"},
        {0x7FFFFFFF, 1, "the picture is 2147483647x1 pixels, outside 16 to 64 pixels a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Rows only for the sizes that are read: the refusal must come from the header alone.
        Bytes rows;
        if (c.error.empty()) {
            for (uint32_t y = 0; y < c.height; ++y) {
                rows.push_back(0);
                // Each row is filled with its own number, so the last row of a 64-pixel-high
                // picture must read back as 63.
                rows.insert(rows.end(), c.width, static_cast<uint8_t>(y));
            }
        }
        std::string path = Write("sized.png", EncodePng(c.width, c.height, 8, 0, rows));
        Surface picture(3, 3);
        std::string error;
        bool read = ReadPng(path, picture, error, limits);
        if (c.error.empty()) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(picture.Width(), static_cast<int>(c.width));
            EXPECT_EQ(picture.Get(0, static_cast<int>(c.height) - 1), RGB(c.height - 1, c.height - 1, c.height - 1));
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, path + ": " + c.error);
            EXPECT_EQ(picture.Width(), 3);
        }
    }
}

TEST_F(PngFileTest, DamageInTheLastRowRefusesTheWholePicture) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        Bytes rows;
        for (int y = 0; y < 40; ++y) {
            rows.push_back(0);
            // The largest value is 29 + 39 = 68, so no pixel wraps.
            for (int x = 0; x < 30; ++x) rows.push_back(static_cast<uint8_t>(x + y));
        }
        // Adam7 rows of a 30 x 40 grey picture: every pass leads its rows with a filter byte.
        if (interlaced) {
            Bytes passes;
            // Start and step of the seven Adam7 passes. The first takes each eighth pixel of each
            // eighth row from (0,0), and the last takes whole odd rows.
            const int startX[] = {0, 4, 0, 2, 0, 1, 0}, startY[] = {0, 0, 4, 0, 2, 0, 1};
            const int stepX[] = {8, 8, 4, 4, 2, 2, 1}, stepY[] = {8, 8, 8, 4, 4, 2, 2};
            for (int pass = 0; pass < 7; ++pass) {
                for (int y = startY[pass]; y < 40; y += stepY[pass]) {
                    // Each row of each pass has its own filter byte. The picture is wide enough
                    // that no pass is empty; an empty pass would have to add no bytes at all.
                    passes.push_back(0);
                    for (int x = startX[pass]; x < 30; x += stepX[pass]) passes.push_back(static_cast<uint8_t>(x + y));
                }
            }
            rows = passes;
        }
        Bytes good = EncodePng(30, 40, 8, 0, rows, {}, {}, interlaced);
        Surface picture;
        std::string error;
        // The undamaged file must read first, so that the refusal below can come only from the
        // changed byte.
        ASSERT_TRUE(ReadPng(Write("good.png", good), picture, error)) << error;
        EXPECT_EQ(picture.Get(29, 39), RGB(68, 68, 68));
        EXPECT_EQ(picture.Get(3, 5), RGB(8, 8, 8));

        Bytes bad = good;
        // IEND takes 12 bytes, the chunk checksum and Adler-32 take 8, and the third byte before
        // those is pixel (27, 39). In both layouts row 39 is stored last, so a reader that hands
        // over rows as it decodes them would already have changed the caller's picture.
        bad[bad.size() - 12 - 8 - 3] ^= 0x55;  // a pixel of the last row: the data's checksum fails
        std::string path = Write("bad.png", bad);
        Surface untouched(2, 2);
        EXPECT_FALSE(ReadPng(path, untouched, error));
        EXPECT_EQ(error.rfind(path + ": damaged PNG file (", 0), 0u) << error;
        EXPECT_EQ(untouched.Width(), 2);
    }
}

}  // namespace
}  // namespace platform
