// Files the host writes whole: written beside the target under a temporary
// name and renamed over it once complete, so the target is either the new
// file or what it was before.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // An uncommitted file is removed.
    ~ReplacingFile();

    // False with "PATH: reason".
    bool Open(const std::string& path, std::string& error);
    std::FILE* Stream() const { return stream_; }
    // Flushes, syncs and renames over the target; false with "PATH: reason" and nothing left behind.
    bool Commit(std::string& error);

private:
    std::string path_;       // as the caller named it, for messages
    std::string target_;     // the file replaced: path_, or where its link leads
    std::string temporary_;
    std::FILE* stream_ = nullptr;
};

// The bytes as the whole of the file at path.
bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t size, std::string& error);

}  // namespace platform
