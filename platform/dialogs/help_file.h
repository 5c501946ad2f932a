// The help engine's file format and where help files are found.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct HelpTopic {
    long number = 0;
    std::string title;
    std::vector<std::string> paragraphs;
};

// "@NUMBER Title" starts a topic; blank lines end paragraphs; '#' lines are comments.
bool ParseHelpFile(const std::string& text, std::vector<HelpTopic>& topics, std::string& error);
// Beside the profile file first, then in the data directory of the installation the program runs
// from (wherever it was installed or unpacked), the one of the prefix it was built for, the source tree's.
std::optional<std::string> FindHelpFile(const char* name);

}  // namespace platform
