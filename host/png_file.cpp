// PNG pictures through libpng. libpng reports errors by longjmp, so the code
// between setjmp and the end of the libpng calls keeps all its state in a
// caller's struct and builds no C++ objects of its own.
#include "host/png_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// Larger than any screen; refused before the rows are allocated.
constexpr png_uint_32 kLargestSide = 16384;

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

struct ReadJob {
    PngCall call;
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool tooLarge = false;
    std::vector<png_byte> pixels;  // sized before the rows are read
    std::vector<png_bytep> rows;
};

// Reads the header and sets the transforms to 8-bit RGB.
bool ReadHeader(ReadJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_init_io(job.png, job.file);
    png_set_sig_bytes(job.png, 8);
    png_read_info(job.png, job.info);
    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    job.tooLarge = job.width > kLargestSide || job.height > kLargestSide;
    if (job.tooLarge) return false;
    png_set_expand(job.png);
    png_set_strip_16(job.png);
    png_set_strip_alpha(job.png);
    png_set_gray_to_rgb(job.png);
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    return true;
}

bool ReadRows(ReadJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_read_image(job.png, job.rows.data());
    png_read_end(job.png, nullptr);
    return true;
}

struct WriteJob {
    PngCall call;
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    const Surface* picture = nullptr;
    std::vector<png_byte> row;
};

bool WriteRows(WriteJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_init_io(job.png, job.file);
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(job.picture->Width()),
                 static_cast<png_uint_32>(job.picture->Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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

bool ReadPng(const std::string& path, Surface& out, std::string& error) {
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
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.call, RecordError, IgnoreWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    if (!job.png || !job.info) {
        png_destroy_read_struct(job.png ? &job.png : nullptr, nullptr, nullptr);
        error = path + ": out of memory";
        return false;
    }
    bool ok = ReadHeader(job);
    if (ok && png_get_rowbytes(job.png, job.info) != static_cast<std::size_t>(job.width) * 3) {
        std::snprintf(job.call.message, sizeof job.call.message, "unexpected row layout");
        ok = false;
    }
    if (ok) {
        job.pixels.resize(static_cast<std::size_t>(job.width) * 3 * job.height);
        job.rows.resize(job.height);
        for (png_uint_32 y = 0; y < job.height; ++y) job.rows[y] = job.pixels.data() + static_cast<std::size_t>(y) * job.width * 3;
        ok = ReadRows(job);
    }
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (job.tooLarge) {
        error = path + ": the picture is " + std::to_string(job.width) + "x" + std::to_string(job.height) +
                " pixels, more than " + std::to_string(kLargestSide) + " on a side";
        return false;
    }
    if (!ok) {
        error = path + ": damaged PNG file (" + job.call.message + ")";
        return false;
    }

    Surface picture(static_cast<int>(job.width), static_cast<int>(job.height));
    for (png_uint_32 y = 0; y < job.height; ++y) {
        const png_byte* source = job.rows[y];
        ColorRef* target = picture.MutableRow(static_cast<int>(y));
        for (png_uint_32 x = 0; x < job.width; ++x) target[x] = RGB(source[3 * x], source[3 * x + 1], source[3 * x + 2]);
    }
    picture.ClearChanges();
    out = std::move(picture);
    return true;
}

bool WritePng(const std::string& path, const Surface& picture, std::string& error) {
    if (picture.Width() <= 0 || picture.Height() <= 0) {
        error = path + ": an empty picture cannot be written";
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; a picture gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    File file(fdopen(descriptor, "wb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        close(descriptor);
        unlink(temporary.c_str());
        return false;
    }

    WriteJob job;
    job.file = file.get();
    job.picture = &picture;
    job.row.resize(static_cast<std::size_t>(picture.Width()) * 3);
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.call, RecordError, IgnoreWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    bool ok = job.png && job.info && WriteRows(job);
    if (!job.png || !job.info) std::snprintf(job.call.message, sizeof job.call.message, "out of memory");
    png_destroy_write_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr);

    std::string cause = job.call.message;
    if (ok && (std::fflush(file.get()) != 0 || fsync(fileno(file.get())) != 0)) {
        ok = false;
        cause = std::strerror(errno);
    }
    if (std::fclose(file.release()) != 0 && ok) {
        ok = false;
        cause = std::strerror(errno);
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        cause = std::strerror(errno);
    }
    if (!ok) {
        unlink(temporary.c_str());
        error = path + ": " + cause;
        return false;
    }
    return true;
}

}  // namespace platform
