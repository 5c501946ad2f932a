// Reading help files: topics by number, each a title and paragraphs.
#include "platform/dialogs/help_file.h"

#include <dirent.h>
#include <sys/stat.h>

#ifdef _WIN32
#include "platform/win32/native.h"
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

#include "platform/profile/profile.h"
#include "platform/core/text_util.h"

namespace platform {

namespace {

// Finds a help file by name in a fixed series of directories and splits its text into numbered
// topics. FindHelpFile tries each directory through FindInDirectory and returns the first match,
// while ParseHelpFile works on text already read and touches no files. Lines are trimmed of
// blanks, tabs and carriage returns before they are judged, so files with either kind of line
// ending parse alike.
std::string Trim(const std::string& line) {
    std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    std::size_t end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file in dir whose name matches without regard to case.
std::optional<std::string> FindInDirectory(const std::string& dir, const char* name) {
    // An empty directory counts as not found, so a failed DataBesideProgram just moves the search
    // on to the next place.
    if (dir.empty()) return std::nullopt;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = readdir(listing)) {
        if (!EqualNoCase(entry->d_name, name)) continue;
        std::string path = dir + "/" + entry->d_name;
        // The first match is kept unless a later entry has exactly the requested spelling. For
        // "help.txt", an earlier "HELP.TXT" gives way to "help.txt", and never the other way
        // round.
        if (IsRegularFile(path) && (!found || std::strcmp(entry->d_name, name) == 0)) found = path;
    }
    closedir(listing);
    return found;
}

// The data directory beside the running program, as the installation lays them out.
std::string DataBesideProgram() {
#ifdef _WIN32
    // The help file is shipped beside quorls.scr.
    return win32::ProgramDirectory();
#else
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1) + QUORLS_DATA_FROM_PROGRAM;
#endif
}

}  // namespace

bool ParseHelpFile(const std::string& text, std::vector<HelpTopic>& topics, std::string& error) {
    topics.clear();
    std::size_t start = 0;
    int lineNumber = 0;
    bool paragraphOpen = false;
    // With <=, text that ends in a line feed yields one more, empty line, which does no harm; end
    // + 1 then passes the size and stops the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        // A comment line leaves paragraphOpen alone, so the lines before and after it still join
        // into one paragraph.
        if (!line.empty() && line[0] == '#') continue;
        if (!line.empty() && line[0] == '@') {
            char* after = nullptr;
            long number = std::strtol(line.c_str() + 1, &after, 10);
            // strtol moved past no digits, so there is no number. In "@12 Title" it stops after
            // 12, and the rest, trimmed, is the title. On failure the topics read so far stay in
            // the list.
            if (after == line.c_str() + 1) {
                error = "line " + std::to_string(lineNumber) + ": a topic needs a number";
                return false;
            }
            topics.push_back({number, Trim(after), {}});
            paragraphOpen = false;
            continue;
        }
        if (line.empty()) {
            paragraphOpen = false;
            continue;
        }
        if (topics.empty()) {
            error = "line " + std::to_string(lineNumber) + ": text before the first topic";
            return false;
        }
        auto& paragraphs = topics.back().paragraphs;
        if (paragraphOpen) {
            paragraphs.back() += " " + line;
        } else {
            paragraphs.push_back(line);
            paragraphOpen = true;
        }
    }
    return true;
}

std::optional<std::string> FindHelpFile(const char* name) {
    // Only a bare file name is accepted, which keeps the lookup inside the directories listed
    // below.
    if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr || std::strstr(name, "..") != nullptr)
        return std::nullopt;
    if (auto beside = FindInDirectory(ProfileDirectory(), name)) return beside;
    if (auto installed = FindInDirectory(DataBesideProgram(), name)) return installed;
    if (auto installed = FindInDirectory(QUORLS_DATA_DIR, name)) return installed;
    return FindInDirectory(QUORLS_SOURCE_DATA_DIR, name);
}

}  // namespace platform
