// PNG pictures through libpng. libpng reports errors by longjmp, so the code
// between setjmp and the end of the libpng calls keeps all its state in a
// caller's struct and builds no C++ objects of its own.
#include "host/png_file.h"

#include "host/replacing_file.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

struct PngCall {
    char message[256] = "";
};

void RecordError(png_structp png, png_const_charp message) {
    auto* call = static_cast<PngCall*>(png_get_error_ptr(png));
    std::snprintf(call->message, sizeof call->message, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One decoding of the file: without a target it only checks every row and the end.
struct ReadJob {
    PngCall call;
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 smallest = 1;
    png_uint_32 largest = 1;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool outOfLimits = false;
    int passes = 1;
    png_byte* row = nullptr;  // one row of 8-bit RGB, width * 3 bytes
    Surface* target = nullptr;
};

// Reads the header, refuses sides outside the limits, and sets the transforms to 8-bit RGB.
bool ReadHeader(ReadJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_init_io(job.png, job.file);
    png_set_sig_bytes(job.png, 8);
    // Text, colour profiles and unknown chunks are skipped unread, so they cannot cost memory.
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // Any side the format allows reaches the check below, which names the caller's limits.
    png_set_user_limits(job.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(job.png, job.info);
    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    job.outOfLimits = job.width < job.smallest || job.height < job.smallest || job.width > job.largest ||
                      job.height > job.largest;
    if (job.outOfLimits) return false;
    png_set_expand(job.png);
    png_set_strip_16(job.png);
    png_set_strip_alpha(job.png);
    png_set_gray_to_rgb(job.png);
    job.passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    if (png_get_rowbytes(job.png, job.info) != static_cast<std::size_t>(job.width) * 3) {
        png_error(job.png, "unexpected row layout");
    }
    return true;
}

// An interlaced pass fills in some pixels of a row, so the row holds what earlier passes read.
bool ReadRows(ReadJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    for (int pass = 0; pass < job.passes; ++pass) {
        for (png_uint_32 y = 0; y < job.height; ++y) {
            ColorRef* pixels = job.target ? job.target->MutableRow(static_cast<int>(y)) : nullptr;
            if (pixels && pass > 0) {
                for (png_uint_32 x = 0; x < job.width; ++x) {
                    job.row[3 * x] = static_cast<png_byte>(pixels[x] & 0xFF);
                    job.row[3 * x + 1] = static_cast<png_byte>((pixels[x] >> 8) & 0xFF);
                    job.row[3 * x + 2] = static_cast<png_byte>((pixels[x] >> 16) & 0xFF);
                }
            }
            png_read_row(job.png, job.row, nullptr);
            if (pixels) {
                for (png_uint_32 x = 0; x < job.width; ++x) {
                    pixels[x] = RGB(job.row[3 * x], job.row[3 * x + 1], job.row[3 * x + 2]);
                }
            }
        }
    }
    png_read_end(job.png, nullptr);
    return true;
}

enum class Decoded { Whole, Damaged, OutOfLimits, NoMemory };

// Decodes the file from just after its signature; the row buffer is the only pixel memory
// taken unless job.target is set.
Decoded Decode(ReadJob& job, std::vector<png_byte>& row) {
    if (std::fseek(job.file, 8, SEEK_SET) != 0) {
        std::snprintf(job.call.message, sizeof job.call.message, "%s", std::strerror(errno));
        return Decoded::Damaged;
    }
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.call, RecordError, IgnoreWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    if (!job.png || !job.info) {
        png_destroy_read_struct(job.png ? &job.png : nullptr, nullptr, nullptr);
        return Decoded::NoMemory;
    }
    bool ok = ReadHeader(job);
    if (ok) {
        row.assign(static_cast<std::size_t>(job.width) * 3, 0);
        job.row = row.data();
        // Unset: the first pass writes every row whole.
        if (job.target) *job.target = Surface::Unset(static_cast<int>(job.width), static_cast<int>(job.height));
        ok = ReadRows(job);
    }
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    job.png = nullptr;
    job.info = nullptr;
    if (job.outOfLimits) return Decoded::OutOfLimits;
    return ok ? Decoded::Whole : Decoded::Damaged;
}

struct WriteJob {
    PngCall call;
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    const Surface* picture = nullptr;
    std::optional<ColorRef> transparent;
    std::vector<png_byte> row;
};

bool WriteRows(WriteJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_init_io(job.png, job.file);
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(job.picture->Width()),
                 static_cast<png_uint_32>(job.picture->Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.transparent) {
        png_color_16 key{};
        key.red = static_cast<png_uint_16>(*job.transparent & 0xFF);
        key.green = static_cast<png_uint_16>((*job.transparent >> 8) & 0xFF);
        key.blue = static_cast<png_uint_16>((*job.transparent >> 16) & 0xFF);
        png_set_tRNS(job.png, job.info, nullptr, 0, &key);
    }
    png_write_info(job.png, job.info);
    for (int y = 0; y < job.picture->Height(); ++y) {
        const ColorRef* source = job.picture->Row(y);
        for (int x = 0; x < job.picture->Width(); ++x) {
            job.row[3 * x] = static_cast<png_byte>(source[x] & 0xFF);
            job.row[3 * x + 1] = static_cast<png_byte>((source[x] >> 8) & 0xFF);
            job.row[3 * x + 2] = static_cast<png_byte>((source[x] >> 16) & 0xFF);
        }
        png_write_row(job.png, job.row.data());
    }
    png_write_end(job.png, nullptr);
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, Surface& out, std::string& error, const PictureLimits& limits) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_byte signature[8];
    std::size_t got = std::fread(signature, 1, sizeof signature, file.get());
    if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = path + (std::ferror(file.get()) ? ": " + std::string(std::strerror(errno)) : ": not a PNG file");
        return false;
    }

    ReadJob job;
    job.file = file.get();
    job.smallest = static_cast<png_uint_32>(std::max(limits.smallestSide, 1));
    job.largest = static_cast<png_uint_32>(std::max(limits.largestSide, 1));
    std::vector<png_byte> row;
    // The first decoding only checks the file; the second, into the picture, runs once it is known whole.
    Decoded result = Decode(job, row);
    Surface picture;
    if (result == Decoded::Whole) {
        job.target = &picture;
        result = Decode(job, row);
    }
    switch (result) {
    case Decoded::Whole: break;
    case Decoded::OutOfLimits:
        error = path + ": the picture is " + std::to_string(job.width) + "x" + std::to_string(job.height) +
                " pixels, outside " + std::to_string(job.smallest) + " to " + std::to_string(job.largest) +
                " pixels a side";
        return false;
    case Decoded::NoMemory: error = path + ": out of memory"; return false;
    case Decoded::Damaged: error = path + ": damaged PNG file (" + job.call.message + ")"; return false;
    }
    picture.ClearChanges();
    out = std::move(picture);
    return true;
}

bool WritePng(const std::string& path, const Surface& picture, std::string& error,
              std::optional<ColorRef> transparent) {
    if (picture.Width() <= 0 || picture.Height() <= 0) {
        error = path + ": an empty picture cannot be written";
        return false;
    }
    ReplacingFile file;
    if (!file.Open(path, error)) return false;

    WriteJob job;
    job.file = file.Stream();
    job.picture = &picture;
    job.transparent = transparent;
    job.row.resize(static_cast<std::size_t>(picture.Width()) * 3);
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.call, RecordError, IgnoreWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    bool ok = job.png && job.info && WriteRows(job);
    if (!job.png || !job.info) std::snprintf(job.call.message, sizeof job.call.message, "out of memory");
    png_destroy_write_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr);
    if (!ok) {
        error = path + ": " + job.call.message;
        return false;
    }
    return file.Commit(error);
}

}  // namespace platform
