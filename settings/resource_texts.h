// The module's fixed texts: the string table copied into fixed buffers at
// start, plus the few messages of ours that are not in the string table.
#pragma once

#include "platform/api.h"

// String table ids.
constexpr UINT IDS_PROTECTED_KEY = 1000;
constexpr UINT IDS_PASSWORD_FILE = 1001;
constexpr UINT IDS_PASSWORD_SECTION = 1002;
constexpr UINT IDS_PASSWORD_KEY = 1003;
constexpr UINT IDS_MISMATCH = 1004;
constexpr UINT IDS_CHANGE_CAPTION = 1005;
constexpr UINT IDS_WRONG_OLD = 1006;
constexpr UINT IDS_SECTION_NAME = 1007;
constexpr UINT IDS_HELP_FAILED = 1008;
constexpr UINT IDS_HELP_FILE = 1009;

// Buffer sizes count the terminating zero; a longer text is cut to fit.
struct ResourceTextBuffers {
    char ProtectedKey[22];       // 1000, key of the protection flag
    char PasswordFile[13];       // 1001, profile file holding the password
    char PasswordSection[22];    // 1002, section of the stored password
    char PasswordKey[16];        // 1003, key of the encoded password
    char MismatchMessage[255];   // 1004, new and retyped passwords differ
    char ChangeCaption[30];      // 1005, caption of the change-password messages
    char WrongOldMessage[255];   // 1006, old password is wrong
    char SectionName[40];        // 1007, this saver's profile section and help message name
    char HelpFailedMessage[255]; // 1008, help could not start
    char HelpFile[13];           // 1009, the help file
    char DisplayName[40];        // caption of the password dialogs; nothing fills it, so it stays empty
};

extern ResourceTextBuffers Texts;

void LoadResourceTexts();

// Our own failure messages (not in the string table, so other copies of the
// string table stay exactly as they were).
constexpr const char* PasswordNotSavedText = "The password could not be saved.\n\nThe settings file could not be written.";
constexpr const char* SettingsNotSavedText =
    "The settings could not be saved.\n\nThe settings file CONTROL.INI could not be written.";
constexpr const char* SettingsNotSavedCaption = "Quorls";
