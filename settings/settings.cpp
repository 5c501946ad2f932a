// Reads the colony settings from the profile file.
#include "settings/settings.h"

#include "settings/resource_texts.h"

// Holds the one shared copy of the settings and fills it from this saver's profile section. Values
// are taken as stored, without a range check, and a missing key gets the default given in its
// call.
SettingsValues Settings = {};

void LoadSettings() {
    const char* section = Texts.SectionName;
    Settings.Red = GetPrivateProfileInt(section, "Red", 1, SettingsFile);
    Settings.Green = GetPrivateProfileInt(section, "Green", 1, SettingsFile);
    Settings.Blue = GetPrivateProfileInt(section, "Blue", 1, SettingsFile);
    Settings.MaxQuorls = GetPrivateProfileInt(section, "MaxQuorls", 512, SettingsFile);
    Settings.Sustenance = GetPrivateProfileInt(section, "Sustenance", 512, SettingsFile);
    Settings.BabyLevel = GetPrivateProfileInt(section, "BabyLevel", 128, SettingsFile);
    Settings.BirthColor = GetPrivateProfileInt(section, "BirthColor", 1, SettingsFile);
    Settings.DeathColor = GetPrivateProfileInt(section, "DeathColor", 1, SettingsFile);
    // The default of 0 means no password is asked for until the flag has been saved.
    Settings.PWProtected = GetPrivateProfileInt(section, Texts.ProtectedKey, 0, SettingsFile);
}
