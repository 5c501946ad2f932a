// Resources of registered modules: strings, icons, dialog templates, the
// export table, and procedure instances.
#include "platform/core/resources.h"

#include <cstdlib>
#include <cstring>

#include "platform/core/desktop.h"
#include "platform/core/desktop_state.h"
#include "platform/core/failure_injection.h"
#include "platform/core/text_util.h"

namespace platform {

namespace {

// Looks up strings, icons, dialog templates and exports by walking the tables of the module an
// instance handle stands for. Icons also have shared state: LoadIcon enters a module's icon in
// State().icons and hands out this base plus its index, and ResolveIcon turns such a handle back
// into the entry. The order of that list must therefore stay fixed while handles are in use.
constexpr HICON kFirstModuleIcon = 0x2000;

// A resource name as a number: an integer resource, or "#123".
bool ResourceNumber(LPCSTR name, WORD* number) {
    if (IS_INTRESOURCE(name)) {
        *number = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        return true;
    }
    if (name[0] != '#') return false;
    char* end = nullptr;
    long value = std::strtol(name + 1, &end, 10);
    // Turns down "#" alone, trailing characters as in "#12x", and values beyond 16 bits such as
    // "#65536"; the name then counts as text.
    if (end == name + 1 || *end != '\0' || value < 0 || value > 0xFFFF) return false;
    *number = static_cast<WORD>(value);
    return true;
}

}  // namespace

IconRef ResolveIcon(HICON icon) {
    if (icon >= IDI_APPLICATION && icon <= IDI_ASTERISK) return {nullptr, icon};
    auto& icons = State().icons;
    // Handle 0x2003 means index 3; a handle past the end of the list falls through to the empty
    // answer.
    if (icon >= kFirstModuleIcon && static_cast<std::size_t>(icon - kFirstModuleIcon) < icons.size())
        return {icons[icon - kFirstModuleIcon], 0};
    return {};
}

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name) {
    const ModuleDefinition* module = ModuleOf(instance);
    if (module == nullptr || name == nullptr) return nullptr;
    WORD number = 0;
    bool numbered = ResourceNumber(name, &number);
    for (std::size_t i = 0; i < module->dialogCount; ++i) {
        const DialogTemplate& dialog = module->dialogs[i];
        // A template with a name is not found by its id, and one without a name is found by number
        // alone.
        if (numbered ? (dialog.name == nullptr && dialog.id == number)
                     : (dialog.name != nullptr && EqualNoCase(dialog.name, name)))
            return &dialog;
    }
    return nullptr;
}

}  // namespace platform

using namespace platform;

int16_t LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int16_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    const ModuleDefinition* module = ModuleOf(instance);
    if (module != nullptr) {
        for (std::size_t i = 0; i < module->stringCount; ++i) {
            if (module->strings[i].id != id) continue;
            // One byte is kept for the terminator, which the result does not count: size 5 and
            // "Window" give "Wind" and 4.
            std::size_t count = std::min<std::size_t>(std::strlen(module->strings[i].text), size - 1);
            std::memcpy(buffer, module->strings[i].text, count);
            buffer[count] = '\0';
            return static_cast<int16_t>(count);
        }
    }
    buffer[0] = '\0';
    return 0;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    if (name == nullptr) return 0;
    WORD number = 0;
    bool numbered = ResourceNumber(name, &number);
    // Without an instance the number itself becomes the handle, and ResolveIcon knows it by the
    // same range.
    if (instance == 0) return numbered && number >= IDI_APPLICATION && number <= IDI_ASTERISK ? number : 0;
    const ModuleDefinition* module = ModuleOf(instance);
    if (module == nullptr || !numbered) return 0;
    for (std::size_t i = 0; i < module->iconCount; ++i) {
        const IconEntry* icon = &module->icons[i];
        if (icon->id != number) continue;
        auto& icons = State().icons;
        for (std::size_t k = 0; k < icons.size(); ++k) {
            // Loading the same entry again returns its first handle, so the list does not grow.
            // The literal must stay equal to kFirstModuleIcon, which ResolveIcon subtracts.
            if (icons[k] == icon) return static_cast<HICON>(0x2000 + k);
        }
        icons.push_back(icon);
        return static_cast<HICON>(0x2000 + icons.size() - 1);
    }
    return 0;
}

DLGPROC MakeProcInstance(DLGPROC procedure, HINSTANCE instance) {
    // The procedure comes back unchanged, which is why FreeProcInstance has nothing to release.
    if (procedure == nullptr || ModuleOf(instance) == nullptr || ShouldFail(Operation::MakeProcInstance)) return nullptr;
    return procedure;
}

HOOKPROC MakeProcInstance(HOOKPROC procedure, HINSTANCE instance) {
    if (procedure == nullptr || ModuleOf(instance) == nullptr || ShouldFail(Operation::MakeProcInstance)) return nullptr;
    return procedure;
}

void FreeProcInstance(DLGPROC) {}
void FreeProcInstance(HOOKPROC) {}

FARPROC GetProcAddress(HMODULE moduleHandle, LPCSTR name) {
    const ModuleDefinition* module = ModuleOf(moduleHandle);
    if (module == nullptr || name == nullptr) return nullptr;
    for (std::size_t i = 0; i < module->exportCount; ++i) {
        const ExportEntry& entry = module->exports[i];
        // Export names must match in case, unlike the names of dialog templates.
        bool match = IS_INTRESOURCE(name) ? entry.ordinal == reinterpret_cast<uintptr_t>(name)
                                          : std::strcmp(entry.name, name) == 0;
        if (match) return entry.procedure;
    }
    return nullptr;
}
