// What a module hands the platform at start-up: its identity, its entry
// routine, its exported procedures and its resources (strings, icons,
// dialog templates), all as constant data.
#pragma once

#include <cstddef>

#include "platform/api.h"

namespace platform {

struct ExportEntry {
    const char* name;  // upper case, as the export table spells it
    WORD ordinal;
    FARPROC procedure;
};

struct StringEntry {
    UINT id;
    const char* text;
};

// A 32 x 32 16-colour icon: one character per pixel, '0'..'9' and 'a'..'f'
// index the standard 16-colour palette, '.' is transparent.
struct IconEntry {
    WORD id;
    const char* const* rows;
    int16_t width;
    int16_t height;
};

// Positions and sizes are in dialog units.
struct DialogItemTemplate {
    int16_t id;             // -1 for items without an id
    const char* className;  // "static", "edit", "button" or "scrollbar"
    const char* text;       // "" when none; for icons the resource id as "#100"
    DWORD style;
    int16_t x;
    int16_t y;
    int16_t cx;
    int16_t cy;
};

struct DialogTemplate {
    const char* name;  // null for a numbered template
    WORD id;           // the number when name is null
    DWORD style;
    int16_t x;
    int16_t y;
    int16_t cx;
    int16_t cy;
    const char* caption;
    const char* fontName;  // null: the system font
    int16_t pointSize;
    const DialogItemTemplate* items;
    std::size_t itemCount;
};

// A setting the host takes on its command line for one run. It is laid over the module's
// settings section, so the module reads it as a stored value; it is never written.
struct SettingOption {
    enum class Kind : uint8_t { Number, Flag };
    const char* option;  // "--red"; a flag is also taken as "--no-" followed by the rest ("--no-birth-color")
    const char* key;     // the profile key it stands for
    Kind kind;
    int16_t minimum;     // range of a number, as the module's own settings dialog stores it
    int16_t maximum;
    int16_t defaultValue;  // what the module reads when the key is missing
    const char* help;
};

using EntryProc = int16_t (*)(HINSTANCE instance, HINSTANCE previousInstance, LPCSTR commandLine, int16_t showState);

struct ModuleDefinition {
    const char* name;
    const char* description;
    EntryProc entry;
    const ExportEntry* exports;
    std::size_t exportCount;
    const StringEntry* strings;
    std::size_t stringCount;
    const IconEntry* icons;
    std::size_t iconCount;
    const DialogTemplate* dialogs;
    std::size_t dialogCount;
    // The profile flag that makes the module a lock: a display that cannot keep
    // input away from other programs refuses to start a locking saver.
    const char* lockFile = nullptr;
    const char* lockSection = nullptr;
    const char* lockKey = nullptr;
    // Where the module keeps its stored password: a guardian's lock keeps the one stored as it began.
    const char* passwordFile = nullptr;
    const char* passwordSection = nullptr;
    const char* passwordKey = nullptr;
    // Where the settings that the host takes as options live.
    const char* settingsFile = nullptr;
    const char* settingsSection = nullptr;
    const SettingOption* settingOptions = nullptr;
    std::size_t settingOptionCount = 0;
};

// Provided by the module the host is built with, as a program provides its entry.
const ModuleDefinition& HostedModule();

}  // namespace platform
