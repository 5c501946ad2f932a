// The user's picture: the choice read, a folder's PNG picked, the file read, the picture fitted.
#include "host/chosen_picture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <vector>

#include "host/builtin_picture.h"
#include "host/host_options.h"
#include "host/png_file.h"
#include "platform/graphics/pixel_order.h"
#include "platform/graphics/picture_fit.h"

namespace platform {

namespace {

bool EndsInPng(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".png";
}

// The folder's PNGs (by their names' ending; hidden ones left out), sorted.
std::vector<std::string> PngsIn(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !EndsInPng(name)) continue;
        std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.push_back(path);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

void SwapRedBlueOf(Surface& surface) {
    ColorRef* pixels = surface.Data();
    std::size_t count = static_cast<std::size_t>(surface.Width()) * static_cast<std::size_t>(surface.Height());
    for (std::size_t i = 0; i < count; ++i) pixels[i] = SwapRedBlue(pixels[i]);
}

}  // namespace

ChosenPicture::ChosenPicture(const std::string& option) {
    std::string named = option;
    std::string where = "--picture";
    if (named.empty()) {
        char value[4096] = {};
        GetPrivateProfileString(kPictureSection, kPictureKey, "", value, sizeof value, kPictureFile);
        named = value;
        where = std::string("the profile's ") + kPictureKey;
        // Only the profile's may start from the home folder: a shell has already done it for an option.
        if (named.rfind("~/", 0) == 0) {
            const char* home = std::getenv("HOME");
            if (home != nullptr && *home == '/') named = home + named.substr(1);
        }
        if (!named.empty() && named.front() != '/') {
            // Whatever folder the saver was started in, a relative name would mean something else.
            fault_ = where + " \"" + named + "\" is not an absolute path";
            named.clear();
        }
    }
    named_ = named;
}

void ChosenPicture::Load() {
    if (loaded_) return;
    loaded_ = true;
    if (named_.empty()) return;
    struct stat info {};
    std::string file = named_;
    bool found = stat(named_.c_str(), &info) == 0;
    // A pipe or a device would hold the saver up reading it.
    if (found && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        fault_ = named_ + ": not a regular file or a folder";
        return;
    }
    if (found && S_ISDIR(info.st_mode)) {
        std::vector<std::string> pngs = PngsIn(named_);
        if (pngs.empty()) {
            fault_ = named_ + ": the folder holds no PNG picture";
            return;
        }
        std::random_device seed;
        file = pngs[std::uniform_int_distribution<std::size_t>(0, pngs.size() - 1)(seed)];
    }
    Surface picture;
    std::string error;
    if (!ReadPng(file, picture, error, {1, kLargestScreenSide})) {
        fault_ = error;
        return;
    }
    file_ = file;
    picture_ = std::move(picture);
}

void ChosenPicture::Draw(int width, int height, uint32_t* pixels, std::size_t stride) {
    Load();
    if (picture_) {
        FitPicture(*picture_, width, height, pixels, stride);
        return;
    }
    Surface builtin = BuiltinPicture(width, height);
    for (int y = 0; y < height; ++y) {
        const ColorRef* row = builtin.Row(y);
        uint32_t* out = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) out[x] = SwapRedBlue(row[x]);
    }
}

void ChosenPicture::DrawInto(Surface& surface) {
    Draw(surface.Width(), surface.Height(), surface.Data(), static_cast<std::size_t>(surface.Width()));
    SwapRedBlueOf(surface);
}

std::string ChosenPicture::Name() {
    Load();
    return picture_ ? "the picture " + file_ : "the built-in picture";
}

std::string ChosenPicture::Fault() {
    Load();
    return fault_;
}

}  // namespace platform
