// The profile file: case-blind lookup, byte-exact values, writes that touch
// only their key, the file's location, failures that leave the old file whole,
// damaged files and writers in several processes at once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/api.h"
#include "platform/profile/profile.h"
#include "tests/support/cut_short_saves.h"
#include "tests/support/permissions_bind.h"

using namespace std::string_literals;

namespace {

constexpr const char* kFile = "control.ini";

// Each test gets a temporary tree of its own, with the profile directory one level below root_ so
// that a test can also put things outside it. The helpers work on the disk directly through dir_,
// while the profile calls use the directory last given to SetProfileDirectory; a test that changes
// one has to keep the other in step if it uses both.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorls-profile-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        dir_ = root_ + "/profile";
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        platform::SetProfileDirectory(dir_);
    }

    void TearDown() override {
        // The chosen directory and the overlay outlive a fixture object, so without this they
        // would carry over into the next test.
        platform::ResetProfileForTests();
        std::error_code ignored;
        // A test can end with a directory at mode 0500, whose entries an ordinary user cannot
        // delete, so access is given back before the tree is removed.
        for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored))
            if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0700);
        std::filesystem::remove_all(root_, ignored);
    }

    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

    // Replaces the whole file without going through the profile calls, as another program would.
    // The return type has to be void because the ASSERT macros return from the function.
    void Put(const std::string& bytes, const std::string& name = kFile) const {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good());
    }

    // The file's bytes, or nothing when it is missing.
    std::optional<std::string> Contents(const std::string& name = kFile) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The buffer is one byte longer than the size passed on, and the returned length must point at
    // the terminator. The default "DEF" tells a missing entry from a present but empty one, which
    // gives "".
    static std::string Read(const char* section, const char* key, const char* file = kFile, int16_t size = 256) {
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '#');
        int16_t length = GetPrivateProfileString(section, key, "DEF", buffer.data(), size, file);
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0');
        return std::string(buffer.data(), static_cast<std::size_t>(length));
    }

    // Dot files are listed as well, so a lock file or a forgotten temporary file shows up when a
    // test compares the whole set.
    std::set<std::string> Entries(const std::string& dir) const {
        std::set<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
        return names;
    }

    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits. stat
    // follows links, so for a link this is the target's mode.
    static mode_t ModeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::string root_;
    std::string dir_;
};

// Runs body in a child process and gives its exit status (0 = it returned true).
template <typename Body>
pid_t Spawn(Body body) {
    // _exit ends the child here, without the exit handlers and stream flushes inherited from the
    // parent and without running on into the other tests. An EXPECT that fails inside body is
    // recorded only in the child, so body has to report through its return value.
    pid_t pid = fork();
    if (pid == 0) _exit(body() ? 0 : 1);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal gives 128 plus the signal's number, so signal 9 gives 137, which
    // cannot be taken for the 0 or 1 that Spawn's child returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- reading ---------------------------------------------------------------------------------

struct ReadCase {
    const char* what;
    // A std::string, so that a case can hold NUL bytes; those rows use the s suffix, which keeps
    // the length of the literal where a plain C string would stop at the first NUL.
    std::string text;
    const char* section;
    const char* key;
    std::string expected;
};

// Folding case by a plain shift of 0x20 over the upper half would be wrong: it rightly joins 0xC9
// and 0xE9, but also 0xD7 and 0xF7, which must stay distinct. The search ends with the first
// section of the asked name, so a key that stands only in a later namesake counts as missing.
TEST_F(ProfileTest, ReadsHandWrittenFiles) {
    const ReadCase cases[] = {
        {"section and key ignore case", "[Screen Saver.Quorls]\nMaxQuorls=5\n", "SCREEN SAVER.quorls", "maxquorls",
         "5"},
        {"accented capitals fold", "[\xC9T\xC9]\nK\xC0=1\n", "\xE9t\xE9", "k\xE0", "1"},
        {"0xD7 and 0xF7 are signs, not letters", "[A\xD7]\nk=1\n", "a\xF7", "k", "DEF"},
        {"first key wins", "[S]\na=1\nA=2\n", "S", "a", "1"},
        {"first section wins", "[S]\na=1\n[s]\na=2\n", "S", "a", "1"},
        {"a later namesake section is not consulted", "[S]\na=1\n[s]\nb=2\n", "S", "b", "DEF"},
        {"comments are skipped", "[S]\n;a=1\n  ; a=3\na=2\n", "S", "a", "2"},
        {"a commented header opens nothing", "[S]\n;[T]\na=1\n", "S", "a", "1"},
        {"CRLF lines", "[S]\r\na=1\r\nb=2\r\n", "S", "a", "1"},
        {"blanks around names and values", " \t[ S ]  \n \t a \t=\t 1 2 \t\n", "S", "a", "1 2"},
        {"blanks around the asked names", "[S]\na=1\n", " S\t", " a ", "1"},
        {"quotes and semicolons stay", "[S]\na=\"x\" ;y\n", "S", "a", "\"x\" ;y"},
        {"'=' inside the value", "[S]\na=b=c\n", "S", "a", "b=c"},
        {"empty value is not the default", "[S]\na=\n", "S", "a", ""},
        {"key of another section", "[S]\na=1\n[T]\n", "T", "a", "DEF"},
        {"keys before any section", "a=1\n[S]\n", "S", "a", "DEF"},
        {"last line without newline", "[S]\na=1", "S", "a", "1"},
        {"text after ']'", "[S] ; note\na=1\n", "S", "a", "1"},
        {"header missing ']' still opens its section", "[S\na=1\n", "S", "a", "1"},
        {"header missing ']' ends the section before", "[S]\n[T\na=1\n", "S", "a", "DEF"},
        {"lines without '=' and binary bytes", "[S]\nnoise\n\x01\x00\xFF\n=orphan\na=1\n"s, "S", "a", "1"},
        {"a NUL cuts the value", "[S]\na=x\0y\n"s, "S", "a", "x"},
        {"missing section", "[S]\na=1\n", "Other", "a", "DEF"},
    };
    for (const ReadCase& c : cases) {
        Put(c.text);
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.what;
    }
}

// A lookup matches an existing file in whatever case it is spelled, and a write keeps that
// spelling. The lock's name comes from the lower-cased name instead, so writers that use different
// spellings still meet at one lock.
TEST_F(ProfileTest, FileNamesIgnoreCase) {
    Put("[S]\na=hand\n", "Control.Ini");
    Put("", "control.hlp");
    EXPECT_EQ(Read("S", "a", "CONTROL.INI"), "hand");
    EXPECT_EQ(Read("S", "a", "control.ini"), "hand");
    EXPECT_EQ(platform::ProfileFilePath("CONTROL.HLP"), PathOf("control.hlp"));

    // Both spellings write the one file, keeping its own name.
    EXPECT_TRUE(WritePrivateProfileString("S", "b", "2", "CONTROL.INI"));
    EXPECT_TRUE(WritePrivateProfileString("S", "c", "3", "control.ini"));
    EXPECT_EQ(Contents("Control.Ini"), "[S]\na=hand\nb=2\nc=3\n");
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"Control.Ini", "control.hlp", ".control.ini.lock"}));
}

// ProfileFilePath gives the lower-cased path although no such file exists yet. The first write
// makes all three missing directory levels, and both they and the file are closed to other users,
// which matters for a file that holds a password entry.
TEST_F(ProfileTest, NewFileIsLowerCasedPrivateAndItsDirectoriesMade) {
    std::string dir = root_ + "/a/b/c";
    platform::SetProfileDirectory(dir);
    EXPECT_EQ(platform::ProfileFilePath("CONTROL.INI"), dir + "/control.ini");
    ASSERT_TRUE(WritePrivateProfileString("ScreenSaver", "Password", "x", "CONTROL.INI"));

    EXPECT_EQ(Entries(dir), (std::set<std::string>{"control.ini", ".control.ini.lock"}));
    EXPECT_EQ(ModeOf(dir + "/control.ini"), 0600u);
    for (const char* sub : {"/a", "/a/b", "/a/b/c"}) EXPECT_EQ(ModeOf(root_ + sub), 0700u) << sub;
}

// The two texts have the same length and are written one right after the other, so a cache that
// trusted size and a coarse time stamp would still answer 1 at the second read. Removing the file
// must show at once as well.
TEST_F(ProfileTest, ReadsTheFileAfreshEachTime) {
    Put("[S]\na=1\n");
    EXPECT_EQ(Read("S", "a"), "1");
    Put("[S]\na=2\n");
    EXPECT_EQ(Read("S", "a"), "2");
    ASSERT_EQ(unlink(PathOf(kFile).c_str()), 0);
    EXPECT_EQ(Read("S", "a"), "DEF");
}

// The size counts the terminator: size 4 leaves room for "abc" and gives length 3. The default is
// cut in the same way, and a null default reads as an empty string.
TEST_F(ProfileTest, StringIsCutToBufferSize) {
    Put("[S]\na=abcdef\n");
    struct Case {
        const char* key;
        const char* defaultValue;
        int16_t size;
        const char* expected;
    } cases[] = {
        {"a", "", 1, ""},        {"a", "", 4, "abc"},         {"a", "", 6, "abcde"},
        {"a", "", 7, "abcdef"},  {"a", "", 100, "abcdef"},    {"missing", "defaults", 4, "def"},
        {"missing", nullptr, 8, ""},
    };
    for (const Case& c : cases) {
        char buffer[128];
        // The fill makes a byte written just past c.size visible below. The largest size used is
        // 100, so that byte lies inside the buffer.
        std::memset(buffer, '#', sizeof buffer);
        int16_t length = GetPrivateProfileString("S", c.key, c.defaultValue, buffer, c.size, kFile);
        EXPECT_STREQ(buffer, c.expected) << c.key << " size " << c.size;
        EXPECT_EQ(length, static_cast<int16_t>(std::strlen(c.expected))) << c.key << " size " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
    // With size 0 there is no room even for a terminator, so nothing may be written.
    char untouched = '#';
    EXPECT_EQ(GetPrivateProfileString("S", "a", "", &untouched, 0, kFile), 0);
    EXPECT_EQ(untouched, '#');
}

// Read as the 16-bit platform read them: a present value without digits is 0, only a missing key
// (or file) gives the default.
TEST_F(ProfileTest, IntReadsLeadingDigitsAndSaturates) {
    struct Case {
        const char* file;   // the whole profile; nullptr: no file at all
        int16_t expected;   // GetPrivateProfileInt("S", "k", 77, ...)
    } cases[] = {
        {"[S]\nk=12\n", 12},         {"[S]\nk=-5\n", -5},         {"[S]\nk=+7\n", 7},
        {"[S]\nk=  42  \n", 42},     {"[S]\nk=\t9\n", 9},         {"[S]\nk=007\n", 7},
        {"[S]\nk=12abc\n", 12},      {"[S]\nk=3 quorls\n", 3},    {"[S]\nk=0x10\n", 0},
        {"[S]\nk=5000\n", 5000},     {"[S]\nk=1.9\n", 1},         {"[S]\nk=abc\n", 0},
        {"[S]\nk=\n", 0},             {"[S]\nk=   \n", 0},         {"[S]\nk\t=\n", 0},
        {"[S]\nk=-\n", 0},            {"[S]\nk=- 5\n", 0},         {"[S]\nk=+-5\n", 0},
        {"[S]\nk=32767\n", 32767},   {"[S]\nk=32768\n", 32767},   {"[S]\nk=-32768\n", -32768},
        {"[S]\nk=-32769\n", -32768}, {"[S]\nk=99999999999999999999999\n", 32767},
        {"[S]\nk=-99999999999999999999999\n", -32768},
        {"[S]\nk=18446744073709551617\n", 32767},  // 2^64 + 1 must not wrap to 1
        {"[S]\nk=-18446744073709551617\n", -32768},
        {"[S]\nother=1\n", 77},       {"[T]\nk=1\n", 77},           {"", 77},
        {"[S]\nk\n", 77},             // a line without '=' holds no key
        {nullptr, 77},
    };
    for (const Case& c : cases) {
        // An empty text still makes a file, of zero bytes. Only nullptr stands for no file, and
        // then the one left by the case before has to go.
        if (c.file) {
            Put(c.file);
        } else {
            unlink(PathOf(kFile).c_str());
        }
        EXPECT_EQ(GetPrivateProfileInt("S", "k", 77, kFile), c.expected) << (c.file ? c.file : "no file");
    }
}

// ---- round trip --------------------------------------------------------------------------------

// Every byte an encoded password can hold.
std::string AdmissibleBytes() {
    std::string bytes;
    // b is an int because an unsigned char could never exceed 0xFF and the loop would not end.
    for (int b = 0x21; b <= 0xFF; ++b) {
        // Left out are the three characters that sections and keys are marked with, 0x7F, and 0x80
        // to 0x9F except 0x91 and 0x92. That leaves 91 + 2 + 96 = 189 bytes. The blank is below
        // the loop's start, as blanks at either end of a value are trimmed on reading.
        bool admissible = (b <= 0x7E && b != '[' && b != ']' && b != '=') || b == 0x91 || b == 0x92 || b >= 0xA0;
        if (admissible) bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

TEST_F(ProfileTest, EveryAdmissibleValueRoundTrips) {
    std::string all = AdmissibleBytes();
    std::vector<std::string> values{all, std::string(all.rbegin(), all.rend()), ";leading", "trailing;",
                                    "\"quoted\"", "\"", ";", "a;b\"c", "\xA0\xFF\x91\x92"};
    // Each byte stands alone and then at both ends of a value, the places where trimming blanks,
    // stripping quotes or taking ';' for a comment would do harm.
    for (char b : all) values.push_back(std::string(1, b));
    for (char b : all) values.push_back(std::string(1, b) + "mid" + b);
    // A fixed seed gives the same values on each run. The index is taken from bit 16 upwards
    // because the low bits of a generator of this kind repeat after short periods.
    uint32_t state = 12345;
    for (int i = 0; i < 40; ++i) {
        std::string value;
        for (int j = 0; j < 20; ++j) {
            state = state * 214013u + 2531011u;
            value.push_back(all[(state >> 16) % all.size()]);
        }
        values.push_back(value);
    }

    // Everything is written before anything is read back, so a write that harmed an earlier entry
    // is found too. The size of 1024 used for reading is well above the longest value, which has
    // 189 characters.
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string key = "k" + std::to_string(i);
        ASSERT_TRUE(WritePrivateProfileString("ScreenSaver", key.c_str(), values[i].c_str(), kFile)) << i;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string key = "k" + std::to_string(i);
        EXPECT_EQ(Read("SCREENSAVER", key.c_str(), kFile, 1024), values[i]) << i;
    }
    // A stored password of 20 characters fills the 21-byte buffer exactly.
    std::string lastKey = "k" + std::to_string(values.size() - 1);
    EXPECT_EQ(Read("ScreenSaver", lastKey.c_str(), kFile, 21), values.back());
}

// ---- preservation on write ----------------------------------------------------------------------

struct WriteCase {
    const char* what;
    // Compared byte for byte with the outcome, so line ends and blanks in both texts count.
    std::string before;
    const char* section;
    const char* key;
    const char* value;  // nullptr deletes
    std::string after;
};

// A new key goes right after the section's last key, not at the section's end, so blank lines and
// comments above the next header stay with that header. Added lines take the line ending the file
// already uses. Replacing an unterminated last line leaves it unterminated, while adding a key
// ends it first: "[A]\nx=1" becomes "[A]\nx=1\nw=5\n". Deleting removes every spelling of the key
// in its section, since a second one left behind would become the value that is read.
TEST_F(ProfileTest, WriteChangesOnlyItsKey) {
    const WriteCase cases[] = {
        {"replace keeps spacing and the rest", "; top\n[A]\nx = 1\n  y=2 ; not a comment\n[B]\nz=3\n", "A", "x", "9",
         "; top\n[A]\nx = 9\n  y=2 ; not a comment\n[B]\nz=3\n"},
        {"replace keeps the file's spelling", "[SCREENSAVER]\nPASSWORD=old\n", "ScreenSaver", "Password", "new",
         "[SCREENSAVER]\nPASSWORD=new\n"},
        {"new key after the section's last key", "[A]\nx=1\n\n; about B\n[B]\nz=3\n", "A", "w", "5",
         "[A]\nx=1\nw=5\n\n; about B\n[B]\nz=3\n"},
        {"new key in an empty section", "[A]\n[B]\n", "a", "w", "5", "[A]\nw=5\n[B]\n"},
        {"junk after the last key stays after the new one", "[A]\nx=1\nnoise\n[B]\n", "A", "w", "5",
         "[A]\nx=1\nw=5\nnoise\n[B]\n"},
        {"new section at the end", "[A]\nx=1\n", "C", "k", "v", "[A]\nx=1\n\n[C]\nk=v\n"},
        {"new section after a blank line", "[A]\nx=1\n\n", "C", "k", "v", "[A]\nx=1\n\n[C]\nk=v\n"},
        {"new section in an empty file", "", "C", "k", "v", "[C]\nk=v\n"},
        {"no trailing newline: replace", "[A]\nx=1", "A", "x", "22", "[A]\nx=22"},
        {"no trailing newline: new key", "[A]\nx=1", "A", "w", "5", "[A]\nx=1\nw=5\n"},
        {"no trailing newline: new key under a bare header", "[A]", "A", "w", "5", "[A]\nw=5\n"},
        {"no trailing newline: new section", "[A]\nx=1", "C", "k", "v", "[A]\nx=1\n\n[C]\nk=v\n"},
        {"CRLF: replace", "[A]\r\nx=1\r\n", "A", "x", "2", "[A]\r\nx=2\r\n"},
        {"CRLF: new key", "[A]\r\nx=1\r\n[B]\r\n", "A", "w", "5", "[A]\r\nx=1\r\nw=5\r\n[B]\r\n"},
        {"CRLF: new section", "[A]\r\nx=1\r\n", "C", "k", "v", "[A]\r\nx=1\r\n\r\n[C]\r\nk=v\r\n"},
        // A lone CR at the very end ends its line: what follows it starts a line of its own.
        {"lone CR at the end: new key", "[A]\r\nx=1\r", "A", "w", "5", "[A]\r\nx=1\rw=5\r\n"},
        {"lone CR at the end: new key under the header", "[A]\r", "A", "w", "5", "[A]\rw=5\r"},
        {"lone CR at the end: new section", "[A]\nx=1\r", "C", "k", "v", "[A]\nx=1\r\n[C]\nk=v\n"},
        {"delete one key", "[A]\nx=1\ny=2\n[B]\nx=3\n", "A", "x", nullptr, "[A]\ny=2\n[B]\nx=3\n"},
        {"delete every spelling in the section", "[A]\nx=1\n;c\nX=2\n", "A", "x", nullptr, "[A]\n;c\n"},
        {"delete the unterminated last line", "[A]\ny=2\nx=1", "A", "x", nullptr, "[A]\ny=2\n"},
        {"delete a missing key", "[A]\ny=2", "A", "x", nullptr, "[A]\ny=2"},
        {"a namesake section later is left alone", "[A]\ny=1\n[a]\nx=5\n", "A", "x", "3",
         "[A]\ny=1\nx=3\n[a]\nx=5\n"},
        {"keys before any section are not the section's", "x=1\n[A]\n", "A", "x", "2", "x=1\n[A]\nx=2\n"},
        {"damaged lines kept byte for byte", "junk\n[A]\n\x01\x00\xFF\nno equals\n=v\nx=1\n[B\nq=1\n"s, "A", "x", "2",
         "junk\n[A]\n\x01\x00\xFF\nno equals\n=v\nx=2\n[B\nq=1\n"s},
    };
    for (const WriteCase& c : cases) {
        Put(c.before);
        // Deleting a key that is not there counts as success too and leaves the bytes as they
        // were.
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, kFile)) << c.what;
        EXPECT_EQ(Contents(), c.after) << c.what;
    }
}

// What other editors and a save cut short leave: a byte-order mark, bare CR or CRLF line ends,
// and temporary files beside the profile, of which a write removes only its own, however fresh.
struct Leftover {
    const char* name;
    // The Link and Directory rows have names that would pass for a temporary copy, so only their
    // type can spare them.
    enum Kind { File, Link, Directory } kind;
    bool old;       // last touched a minute ago
    bool survives;  // still there after the write
};

struct ForeignCase {
    const char* what;
    std::string before;
    const char* expectedA;  // [S] a as read before the write
    std::string after;      // once [S] w=5 is written
    std::vector<Leftover> leftovers;
};

// A copy is known by its name, ".control.ini." and six more characters, and by being a regular
// file: "bak" is too short and "Ab3xYzz" too long. Age does not matter, as the fresh copy goes
// like the old one. A byte-order mark has to be skipped when reading, or the first header would
// not begin with '[', and it has to stay the file's first bytes when a section is added.
TEST_F(ProfileTest, FilesOfOtherEditorsAndOfCutShortSavesAreReadAndWrittenAsTheirOwn) {
    const ForeignCase cases[] = {
        {"copies of saves cut short go, nothing else does", "[S]\na=1\n", "1", "[S]\na=1\nw=5\n",
         {{".control.ini.Ab3xYz", Leftover::File, true, false},
          {".control.ini.QQ1QQQ", Leftover::File, false, false},
          {".control.ini.bak", Leftover::File, true, true},
          {".control.ini.Ab3xYzz", Leftover::File, true, true},
          {".control.ini.L1nk00", Leftover::Link, true, true},
          {".control.ini.D1r000", Leftover::Directory, true, true},
          {".other.ini.Ab3xYz", Leftover::File, true, true},
          {"control.ini.Ab3xYz", Leftover::File, true, true}}},
        {"a UTF-8 byte-order mark is skipped and kept", "\xEF\xBB\xBF[S]\na=1\n", "1", "\xEF\xBB\xBF[S]\na=1\nw=5\n", {}},
        {"a byte-order mark alone", "\xEF\xBB\xBF", "DEF", "\xEF\xBB\xBF[S]\nw=5\n", {}},
        {"bare CR ends lines", "[S]\ra=1\r[T]\rb=2\r", "1", "[S]\ra=1\rw=5\r[T]\rb=2\r", {}},
        {"bare CR: a new section", "[T]\rb=2", "DEF", "[T]\rb=2\r\r[S]\rw=5\r", {}},
        {"CRLF after a byte-order mark", "\xEF\xBB\xBF[S]\r\na=1\r\n", "1", "\xEF\xBB\xBF[S]\r\na=1\r\nw=5\r\n", {}},
        {"CRLF: a new section", "[T]\r\nb=2\r\n", "DEF", "[T]\r\nb=2\r\n\r\n[S]\r\nw=5\r\n", {}},
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.before);
        for (const Leftover& l : c.leftovers) {
            std::string path = PathOf(l.name);
            int made = 0;
            if (l.kind == Leftover::File) Put("[ScreenSaver]\nPassword=old\n", l.name);
            // The link leads to the profile itself, so anything that followed it would reach the
            // live file.
            if (l.kind == Leftover::Link) made = symlink(PathOf(kFile).c_str(), path.c_str());
            if (l.kind == Leftover::Directory) made = mkdir(path.c_str(), 0700);
            ASSERT_EQ(made, 0) << l.name;
            timespec times[2] = {{time(nullptr) - (l.old ? 60 : 0), 0}, {time(nullptr) - (l.old ? 60 : 0), 0}};
            // AT_SYMLINK_NOFOLLOW dates the link; without it the call would change the times of
            // the profile behind it.
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
        EXPECT_EQ(Read("S", "a"), c.expectedA);
        EXPECT_TRUE(WritePrivateProfileString("S", "w", "5", kFile));
        EXPECT_EQ(Contents(), c.after);
        EXPECT_EQ(Read("S", "w"), "5");
        for (const Leftover& l : c.leftovers) {
            struct stat info {};
            // lstat looks at the link itself, so a surviving link is not judged by its target.
            EXPECT_EQ(lstat(PathOf(l.name).c_str(), &info) == 0, l.survives) << l.name;
            std::filesystem::remove_all(PathOf(l.name));
        }
    }
}

TEST_F(ProfileTest, WriteCreatesTheFileAndKeepsAnExistingMode) {
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "1", kFile));
    EXPECT_EQ(Contents(), "[A]\nx=1\n");
    EXPECT_EQ(ModeOf(PathOf(kFile)), 0600u);

    // A save that puts a new file in the old one's place has to carry the mode over, or 0640 would
    // fall back to the 0600 of a new profile.
    ASSERT_EQ(chmod(PathOf(kFile).c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "2", kFile));
    EXPECT_EQ(ModeOf(PathOf(kFile)), 0640u);
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{kFile, ".control.ini.lock"})) << "temporary file left behind";
}

// Renaming a new file over the link would turn it into a plain file and leave the target at x=1.
// The name must still be a link afterwards, and since reading through it gives 2, the target was
// the file that changed.
TEST_F(ProfileTest, WriteEditsTheTargetOfALinkedProfile) {
    std::string elsewhere = root_ + "/dotfiles";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    { std::ofstream(elsewhere + "/control.ini") << "[A]\nx=1\n"; }
    ASSERT_EQ(symlink((elsewhere + "/control.ini").c_str(), PathOf(kFile).c_str()), 0);

    ASSERT_TRUE(WritePrivateProfileString("A", "x", "2", kFile));
    struct stat link {};
    ASSERT_EQ(lstat(PathOf(kFile).c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(Read("A", "x"), "2");
}

// These entries would not read back as written: a line end in a value starts a new line that could
// open section B, the key "x=y" would end at its first '=', ";x" would read as a comment and "[x"
// as a header. A null section or key is refused as well, while a null value is the request to
// delete.
TEST_F(ProfileTest, RejectsEntriesThatWouldBreakTheFile) {
    Put("[A]\nx=1\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "x", "1\n[B]"}, {"A", "x", "a\rb"}, {"A", "x=y", "1"}, {"A]", "x", "1"}, {"A\nB", "x", "1"},
        {"A", "", "1"},        {"", "x", "1"},    {"A", ";x", "1"},  {"A", "[x", "1"}, {nullptr, "x", "1"},
        {"A", nullptr, "1"},
    };
    for (const Case& c : cases) EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, kFile));
    EXPECT_EQ(Contents(), "[A]\nx=1\n");
}

// ---- location ------------------------------------------------------------------------------------

class SavedEnvironment {
public:
    // The values are copied because the memory getenv points to may change with the next setenv.
    // An unset variable is kept as nullopt, apart from one set to an empty string. The names are
    // held as bare pointers and must outlive this object, as literals do.
    explicit SavedEnvironment(std::vector<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    // Runs even when an ASSERT leaves the test early, so later tests find the environment as it
    // was.
    ~SavedEnvironment() {
        for (auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The option comes first, then QUORLS_PROFILE_DIR, then XDG_CONFIG_HOME, then HOME. The directory
// is worked out afresh on each call, as each change of the environment shows at once. A relative
// XDG_CONFIG_HOME is passed over, and an empty QUORLS_PROFILE_DIR counts as unset.
TEST_F(ProfileTest, DirectoryFollowsOptionThenEnvironment) {
    SavedEnvironment saved({"QUORLS_PROFILE_DIR", "XDG_CONFIG_HOME", "HOME"});
    // SetUp has already chosen a directory, which would outrank all the variables tested here.
    platform::ResetProfileForTests();
    unsetenv("QUORLS_PROFILE_DIR");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", (root_ + "/home").c_str(), 1);
    EXPECT_EQ(platform::ProfileDirectory(), root_ + "/home/.config/quorls");

    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(platform::ProfileDirectory(), root_ + "/home/.config/quorls");

    setenv("XDG_CONFIG_HOME", (root_ + "/xdg").c_str(), 1);
    EXPECT_EQ(platform::ProfileDirectory(), root_ + "/xdg/quorls");
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "1", "CONTROL.INI"));
    EXPECT_EQ(ModeOf(root_ + "/xdg/quorls/control.ini"), 0600u);

    setenv("QUORLS_PROFILE_DIR", (root_ + "/env").c_str(), 1);
    EXPECT_EQ(platform::ProfileDirectory(), root_ + "/env");
    // The entry was stored under xdg. Just the one chosen directory is searched, with no falling
    // back to the next.
    EXPECT_EQ(Read("A", "x"), "DEF");

    setenv("QUORLS_PROFILE_DIR", "", 1);
    EXPECT_EQ(platform::ProfileDirectory(), root_ + "/xdg/quorls");

    // The slash at the end is dropped from the directory reported.
    platform::SetProfileDirectory(root_ + "/option/");
    EXPECT_EQ(platform::ProfileDirectory(), root_ + "/option");
}

TEST_F(ProfileTest, PathLikeFileNamesAreRejected) {
    { std::ofstream(root_ + "/control.ini") << "[A]\nx=outside\n"; }
    // A real file waits at ../control.ini, so letting that name through would give "outside" and
    // not merely a missing file. Slashes, backslashes and two dots in a row are refused wherever
    // they stand, as "x..y" shows, and so are "." and the empty name.
    for (const char* name : {"../control.ini", "sub/control.ini", "/etc/passwd", "..", ".", "", "..\\control.ini",
                             "a\\b", "x..y"}) {
        EXPECT_EQ(platform::ProfileFilePath(name), "") << name;
        EXPECT_EQ(Read("A", "x", name), "DEF") << name;
        EXPECT_EQ(GetPrivateProfileInt("A", "x", 5, name), 5) << name;
        EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", name)) << name;
    }
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", nullptr));
    EXPECT_EQ(Read("A", "x", nullptr), "DEF");
    // A refused name must leave no trace at all, not even a lock file or a new directory.
    EXPECT_EQ(Entries(root_), (std::set<std::string>{"control.ini", "profile"}));
    EXPECT_TRUE(Entries(dir_).empty());
}

// ---- write failures --------------------------------------------------------------------------------

TEST_F(ProfileTest, ReadOnlyPlacesFailAndKeepTheFile) {
    Put("[A]\nx=1\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", kFile));  // the lock file exists from here on
    ASSERT_EQ(chmod(PathOf(kFile).c_str(), 0400), 0);
    // A privileged user may write whatever the mode says, so for such a user the failures below
    // would not occur.
    if (access(PathOf(kFile).c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
    // Replacing a file by rename needs write access to its directory only, so a mode of 0400 is
    // respected only if the save looks at the file as well.
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "9", kFile)) << "read-only file";

    ASSERT_EQ(chmod(PathOf(kFile).c_str(), 0600), 0);
    // Mode 0500 lets existing files be opened but none be created or renamed. The lock of
    // control.ini is already there, so that write has to fail at a later step, while other.ini
    // lacks even its lock.
    ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "9", kFile)) << "read-only directory";
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "9", "other.ini")) << "no lock file can be made";
    EXPECT_EQ(Contents(), "[A]\nx=1\ny=2\n");
    EXPECT_EQ(Read("A", "x"), "1");
}

TEST_F(ProfileTest, UncreatableDirectoryFails) {
    { std::ofstream(root_ + "/plain") << "not a directory"; }
    // A component of this path is a plain file, so no directory can be made below it, whatever the
    // user's rights. A write reports the failure; a read treats it like a missing file.
    platform::SetProfileDirectory(root_ + "/plain/profile");
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", kFile));
    EXPECT_EQ(Read("A", "x"), "DEF");
}

TEST_F(ProfileTest, FullDiskFailsAndKeepsTheOldFile) {
    // 4 + 200 + 5 = 209 bytes, so a new copy of the same length cannot fit within the limit of 100
    // set below.
    std::string before = "[A]\n" + std::string(200, ';') + "\nx=1\n";
    Put(before);
    // A file-size limit makes the temporary file's write fail as a full disk would.
    pid_t child = Spawn([] {
        // Going over the limit raises SIGXFSZ, which would end the child. With the signal ignored
        // the write call returns an error instead, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // Set in a child because the hard limit is lowered too, and an ordinary process cannot
        // raise that again.
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        return WritePrivateProfileString("A", "x", "2", kFile) == FALSE;
    });
    EXPECT_EQ(Wait(child), 0) << "the write did not report its failure";
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{kFile, ".control.ini.lock"})) << "temporary file left behind";
}

TEST_F(ProfileTest, AFailedSaveSaysOnStandardErrorWhichFileAndTheSystemsReason) {
    // Longer than the full disk's limit, which the one line is not.
    const std::string before = "[A]\n;" + std::string(300, '-') + "\nx=1\n";
    Put(before);
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "1", kFile));  // the lock file is there
    { std::ofstream(root_ + "/plain") << "not a directory"; }
    struct Case {
        const char* what;
        std::function<bool()> prepare;  // in the child, before the save; false: the case cannot be made here
        std::string line;
    };
    const std::string dir = dir_;
    const std::string root = root_;
    const std::vector<Case> cases = {
        {"a read-only folder",
         [dir] { return chmod(dir.c_str(), 0500) == 0 && testsupport::MakePermissionsBind(dir.c_str()); },
         "quorls: cannot save " + PathOf(kFile) + ": Permission denied\n"},
        {"a folder under a plain file",
         [root] {
             platform::SetProfileDirectory(root + "/plain/profile");
             return true;
         },
         "quorls: cannot save " + root_ + "/plain/profile/" + kFile + ": Not a directory\n"},
        {"a full disk",
         [] {
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{200, 200};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         "quorls: cannot save " + PathOf(kFile) + ": File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string errFile = root_ + "/stderr";
        pid_t child = fork();
        if (child == 0) {
            int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(err, STDERR_FILENO);
            if (!c.prepare()) _exit(77);
            _exit(WritePrivateProfileString("A", "x", "9", kFile) == FALSE ? 0 : 1);
        }
        int status = Wait(child);
        chmod(dir_.c_str(), 0700);
        if (status == 77) {
            ADD_FAILURE() << "the case could not be made here";
            continue;
        }
        EXPECT_EQ(status, 0) << "the save did not fail";
        std::ifstream in(errFile);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), c.line);
        EXPECT_EQ(Contents(), before);
    }
}

// ---- damaged files ------------------------------------------------------------------------------------

TEST_F(ProfileTest, VeryLongLinesAreReadAndKept) {
    // 3 MiB, used once as a line without '=' and once as a value, so the file is over 6 MiB long.
    // Reading lines through a buffer of fixed size would split them.
    std::string noise(3u << 20, 'x');
    std::string before = noise + "\n[S]\nbig=" + noise + "\na=1\n";
    Put(before);
    EXPECT_EQ(Read("S", "a"), "1");
    EXPECT_EQ(Read("S", "big", kFile, 64), std::string(63, 'x'));
    ASSERT_TRUE(WritePrivateProfileString("S", "b", "2", kFile));
    // a is the section's last key and ends the file, so the new line comes after all the old
    // bytes.
    EXPECT_EQ(Contents(), before + "b=2\n");
}

TEST_F(ProfileTest, BinaryGarbageIsKeptAndReadAround) {
    std::string garbage;
    // The fixed seed gives the same 65536 bytes on each run, so a failure can be repeated.
    uint32_t state = 99;
    for (int i = 0; i < 65536; ++i) {
        state = state * 1103515245u + 12345u;
        garbage.push_back(static_cast<char>(state >> 24));
    }
    Put(garbage);
    EXPECT_EQ(Read("ScreenSaver", "Password"), "DEF");
    EXPECT_EQ(GetPrivateProfileInt("Screen Saver.Quorls", "Red", 1, kFile), 1);
    ASSERT_TRUE(WritePrivateProfileString("Quorls Test Section", "k", "v", kFile));
    std::optional<std::string> after = Contents();
    ASSERT_TRUE(after);
    // The new section is appended, so the old bytes must be an exact prefix. The bytes after it
    // are not compared, because the line ends added depend on those already in the file.
    EXPECT_EQ(after->substr(0, garbage.size()), garbage);
    EXPECT_EQ(Read("Quorls Test Section", "k"), "v");
}

TEST_F(ProfileTest, SomethingOtherThanAFileUnderTheName) {
    // A plain open of a FIFO for reading waits for a writer, and none comes here, so an unguarded
    // read would hang the test.
    ASSERT_EQ(mkfifo(PathOf(kFile).c_str(), 0600), 0);
    EXPECT_EQ(Read("A", "x"), "DEF") << "a FIFO must not block the reader";
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", kFile));
    ASSERT_EQ(unlink(PathOf(kFile).c_str()), 0);

    // A directory can be opened for reading but holds no bytes to read as a file, so it takes a
    // different way to the same answer.
    ASSERT_EQ(mkdir(PathOf(kFile).c_str(), 0700), 0);
    EXPECT_EQ(Read("A", "x"), "DEF");
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", kFile));
}

// ---- several processes ----------------------------------------------------------------------------------

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
    // That makes 8 * 20 * 3 = 480 saves, each of them reading, editing and storing the whole file.
    // Unless one lock covers all three steps, a writer could store a copy it read before another's
    // save and lose that key. Each writer has keys of its own, so the value left at the end is
    // known: w3k5 must hold r2_w3k5.
    constexpr int kWriters = 8;
    constexpr int kKeys = 20;
    constexpr int kRounds = 3;
    Put("; shared\n[Race]\nstable=kept\n");

    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        children.push_back(Spawn([w] {
            bool ok = true;
            for (int round = 0; round < kRounds; ++round) {
                for (int k = 0; k < kKeys; ++k) {
                    std::string key = std::string("w").append(std::to_string(w)).append("k").append(std::to_string(k));
                    std::string value = std::string("r").append(std::to_string(round)).append("_").append(key);
                    // The keys alternate between two sections, and the second does not exist at
                    // first. If two writers both added it, the keys in the later one would be lost
                    // to readers, who search only the first.
                    const char* section = k % 2 ? "Race" : "Race Odd";
                    // The call stands left of &&, so a failed write does not keep the remaining
                    // ones from being tried.
                    ok = WritePrivateProfileString(section, key.c_str(), value.c_str(), "CONTROL.INI") && ok;
                }
            }
            return ok;
        }));
    }
    // A reader never catches the file half written or missing.
    pid_t reader = Spawn([] {
        char buffer[16];
        for (int i = 0; i < 2000; ++i) {
            // The default is empty, so a file that is missing or cut off for a moment reads as ""
            // and ends the reader with status 1.
            GetPrivateProfileString("race", "STABLE", "", buffer, sizeof buffer, kFile);
            if (std::string(buffer) != "kept") return false;
        }
        return true;
    });
    for (pid_t child : children) EXPECT_EQ(Wait(child), 0);
    EXPECT_EQ(Wait(reader), 0);

    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeys; ++k) {
            std::string key = std::string("w").append(std::to_string(w)).append("k").append(std::to_string(k));
            EXPECT_EQ(Read(k % 2 ? "Race" : "Race Odd", key.c_str()), std::string("r").append(std::to_string(kRounds - 1)).append("_").append(key));
        }
    }
    // 9 + 7 + 12 = 28 bytes, the file as first put; the new keys come after them.
    EXPECT_EQ(Contents()->substr(0, 28), "; shared\n[Race]\nstable=kept\n");
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{kFile, ".control.ini.lock"}));
}

// kill -9 in the middle of saves: the profile stays one whole save, and no copy of it (a whole profile,
// the encoded password included) outlives the first read of a run, unless a save is going on then.
TEST_F(ProfileTest, SavesCutShortLeaveTheProfileWholeAndNoCopyOnceARunReadsIt) {
    struct Case {
        const char* what;
        // Runs after one complete save and before the lock is opened. It leaves the directory as
        // an interrupted run would, either by really killing writers or by placing files under the
        // names of temporary copies.
        std::function<void()> cutShort;
        bool saveGoingOn;  // another process holds the writers' lock while the run reads
        int copiesAfterRead;
    };
    const Case cases[] = {
        {"writers killed at random while they save", [] { testsupport::CutSavesShort(4, 200); }, false, 0},
        {"copies an older version left under their names, old and fresh",
         [this] {
             Put("[S]\nk=old\n", ".control.ini.Ab3xYz");
             Put("[S]\nk=old\n", ".control.ini.QQ1QQQ");
             // One copy is dated a minute back and the other stays fresh, so both ages are
             // covered.
             timespec times[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
             utimensat(AT_FDCWD, PathOf(".control.ini.Ab3xYz").c_str(), times, 0);
         },
         false, 0},
        {"a copy while another save is going on", [this] { Put("[S]\nk=new\n", ".control.ini.S4v1ng"); }, true, 1},
    };
    // PathOf, Put and Contents all work from dir_, so moving it to each case's directory takes the
    // helpers and the lambdas above along.
    const std::string top = dir_;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A profile directory of its own: the first read of a run looks for copies there once.
        dir_ = top + "/case" + std::to_string(n++);
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        platform::SetProfileDirectory(dir_);
        ASSERT_TRUE(WritePrivateProfileString("S", "k", std::string(4000, 'a').c_str(), kFile));
        c.cutShort();
        int lock = open(PathOf(".control.ini.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        if (c.saveGoingOn) {
            // A flock lock belongs to the open file, not to the process, so it also holds against
            // an open of the lock file made elsewhere in this process. The read below must
            // therefore not wait for the lock, as the test would then hang on itself.
            ASSERT_EQ(flock(lock, LOCK_EX), 0);
        }

        // 4096 leaves room for the 4000 characters and the terminator, so the value is not cut. It
        // must be all a or all b; a mixture would mean that two saves had run together.
        std::string read = Read("S", "k", kFile, 4096);
        EXPECT_TRUE(read == std::string(4000, 'a') || read == std::string(4000, 'b'));
        // While the lock is held the copy may belong to the save going on, and removing it would
        // spoil that save, so the last case expects it to stay.
        EXPECT_EQ(testsupport::CopiesOfTheProfile(dir_), c.copiesAfterRead);
        std::optional<std::string> contents = Contents();
        EXPECT_TRUE(contents == testsupport::WholeSave('a') || contents == testsupport::WholeSave('b'))
            << "the profile is not one whole save";
        // Once the save has ended, the next read finds no save going on.
        close(lock);
        // Closing the descriptor gave up the lock. A clean-up put off because of a save has to be
        // made up by a later read of the same run, not dropped for good.
        Read("S", "k");
        EXPECT_EQ(testsupport::CopiesOfTheProfile(dir_), 0);
    }
    dir_ = top;
    platform::SetProfileDirectory(dir_);
}

}  // namespace

// ---- the overlay of one run's setting options ----------------------------------------------------

TEST_F(ProfileTest, TheOverlayIsReadInItsSectionOnlyAndNeverWritten) {
    Put("[Saver.X]\nRed=7\nBlue=2\n[Other]\nRed=9\n");
    // Red is both stored as 7 and laid over as 3, Blue is only stored and Green only laid over.
    // The default of 1 used below appears in neither place, so a 1 means that nothing was found.
    platform::SetProfileOverlay("CONTROL.INI", "Saver.X", {{"Red", "3"}, {"Green", "10"}});

    EXPECT_EQ(GetPrivateProfileInt("Saver.X", "Red", 1, "CONTROL.INI"), 3);
    // The overlay's names are matched like those in the file, without regard to case or to blanks
    // around them.
    EXPECT_EQ(GetPrivateProfileInt(" saver.x ", "RED", 1, "control.ini"), 3);
    EXPECT_EQ(Read("Saver.X", "Green"), "10");
    EXPECT_EQ(GetPrivateProfileInt("Saver.X", "Blue", 1, "CONTROL.INI"), 2);   // not laid over: stored
    EXPECT_EQ(GetPrivateProfileInt("Other", "Red", 1, "CONTROL.INI"), 9);      // another section
    EXPECT_EQ(GetPrivateProfileInt("Saver.X", "Red", 1, "other.ini"), 1);      // another file

    // A write edits the file as it is on disk: no laid-over value reaches it.
    ASSERT_TRUE(WritePrivateProfileString("Saver.X", "Blue", "5", "CONTROL.INI"));
    EXPECT_EQ(Contents(), "[Saver.X]\nRed=7\nBlue=5\n[Other]\nRed=9\n");
    // A write to a key that is laid over still goes to the disk alone: Red becomes 4 in the file
    // and goes on reading as 3.
    ASSERT_TRUE(WritePrivateProfileString("Saver.X", "Red", "4", "CONTROL.INI"));
    EXPECT_EQ(Contents(), "[Saver.X]\nRed=4\nBlue=5\n[Other]\nRed=9\n");
    EXPECT_EQ(GetPrivateProfileInt("Saver.X", "Red", 1, "CONTROL.INI"), 3);

    // Without a file at all the overlay still reads, and nothing is created.
    std::filesystem::remove(PathOf(kFile));
    EXPECT_EQ(GetPrivateProfileInt("Saver.X", "Green", 1, "CONTROL.INI"), 10);
    EXPECT_FALSE(Contents().has_value());

    // The reset drops the directory together with the overlay, so the directory has to be set
    // again. No file is left there, so the default of 1 shows that the overlay is gone.
    platform::ResetProfileForTests();
    platform::SetProfileDirectory(dir_);
    EXPECT_EQ(GetPrivateProfileInt("Saver.X", "Green", 1, "CONTROL.INI"), 1);
}

// A lock's pinned values read in place of the file and of the overlay, in their own key only, and are never written.
TEST_F(ProfileTest, PinnedValuesStandOverTheFileAndTheOverlay) {
    Put("[Saver.X]\nPWProtected=0\nRed=7\n[ScreenSaver]\nPassword=THEIRS\n");
    platform::SetProfileOverlay("CONTROL.INI", "Saver.X", {{"PWProtected", "0"}});
    std::string password = "OURS";
    platform::PinProfileValues({{"CONTROL.INI", "Saver.X", "PWProtected", "1"},
                                {"CONTROL.INI", "ScreenSaver", "Password", password}});

    EXPECT_EQ(GetPrivateProfileInt(" saver.x ", "pwprotected", 0, "control.ini"), 1);
    EXPECT_EQ(Read("ScreenSaver", "Password"), "OURS");
    EXPECT_EQ(Read("ScreenSaver", "Password", kFile, 3), "OU");
    EXPECT_EQ(GetPrivateProfileInt("Saver.X", "Red", 1, "CONTROL.INI"), 7);         // not pinned: stored
    EXPECT_EQ(GetPrivateProfileInt("Saver.X", "PWProtected", 0, "other.ini"), 0);   // another file

    ASSERT_TRUE(WritePrivateProfileString("ScreenSaver", "Password", "NEW", "CONTROL.INI"));
    EXPECT_EQ(Contents(), "[Saver.X]\nPWProtected=0\nRed=7\n[ScreenSaver]\nPassword=NEW\n");
    EXPECT_EQ(Read("ScreenSaver", "Password"), "OURS");

    platform::PinProfileValues({});
    EXPECT_EQ(Read("ScreenSaver", "Password"), "NEW");
    platform::SetProfileOverlay("", "", {});
}
