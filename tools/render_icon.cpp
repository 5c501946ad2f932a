// quorls_render_icon: the module's icon as the desktop's hicolor theme wants
// it, drawn by the platform's painter and enlarged or reduced pixel by pixel,
// so each of the period's pixels stays a sharp square.
//   quorls_render_icon ICON-ID NAME OUT-DIR SIZE...
// writes OUT-DIR/SIZExSIZE/apps/NAME.png for each size.
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/png_file.h"
#include "platform/graphics/painter.h"
#include "platform/module.h"

namespace {

// Not in the 16-colour palette, so no icon pixel is taken for it.
constexpr ColorRef kTransparent = RGB(0x12, 0x34, 0x56);

const platform::IconEntry* FindModuleIcon(int id) {
    const platform::ModuleDefinition& module = platform::HostedModule();
    for (std::size_t i = 0; i < module.iconCount; ++i) {
        if (module.icons[i].id == id) return &module.icons[i];
    }
    return nullptr;
}

// Nearest neighbour: each target pixel takes the source pixel its centre falls on.
platform::Surface Resized(const platform::Surface& source, int size) {
    platform::Surface target(size, size, kTransparent);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            target.Set(x, y, source.Get((2 * x + 1) * source.Width() / (2 * size),
                                        (2 * y + 1) * source.Height() / (2 * size)));
        }
    }
    return target;
}

int ParseSize(const char* text) {
    int size = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || size > 4096) return 0;
        size = size * 10 + (*c - '0');
    }
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: quorls_render_icon ICON-ID NAME OUT-DIR SIZE...\n");
        return 2;
    }
    const platform::IconEntry* icon = FindModuleIcon(ParseSize(argv[1]));
    if (icon == nullptr) {
        std::fprintf(stderr, "quorls_render_icon: the module has no icon %s\n", argv[1]);
        return 2;
    }
    platform::Surface drawn(icon->width, icon->height, kTransparent);
    platform::Painter(drawn).DrawIcon(*icon, 0, 0);
    for (int i = 4; i < argc; ++i) {
        int size = ParseSize(argv[i]);
        if (size < 1 || size > 4096) {
            std::fprintf(stderr, "quorls_render_icon: \"%s\" is not a size from 1 to 4096\n", argv[i]);
            return 2;
        }
        std::filesystem::path dir = std::filesystem::path(argv[3]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code failed;
        std::filesystem::create_directories(dir, failed);
        std::string error;
        if (failed || !platform::WritePng((dir / (std::string(argv[2]) + ".png")).string(), Resized(drawn, size), error,
                                          kTransparent)) {
            std::fprintf(stderr, "quorls_render_icon: %s\n", failed ? (dir.string() + ": " + failed.message()).c_str()
                                                                    : error.c_str());
            return 1;
        }
    }
    return 0;
}
