// Profile files: parsing, lookups, in-place edits, file writes and their failures, file
// names, and the platform profile with its fallback to the locale.
#include "platform/services/profile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/services/paths.h"
#include "tests/support/test_support.h"

namespace kudra::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using kudra::test::read_file;
using kudra::test::ScopedEnv;
using kudra::test::TempDir;
using kudra::test::write_file;

// Limits the size of files this process writes, so that a write fails part-way.
class ScopedFileSizeLimit {
  public:
    // SIGXFSZ is ignored before the limit drops. Its default action would kill the test process at
    // the first oversized write; ignored, it lets the write fail with an error the code under test
    // can report.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Lowers the soft limit and keeps the hard one, because an unprivileged process could not
        // raise a lowered hard limit again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse order. The limit goes back up before the signal's old
    // handler returns, so no write meets the low limit with the default action in place.
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    sighandler_t old_handler_{};
};

// Counts the direct entries of a directory without descending into subdirectories. The file tests
// use it to show that a write leaves the profile alone in its directory; it throws if the
// directory is missing.
int entries_in(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// --- parsing and lookups ---------------------------------------------------------------

const char* const kSample =
    "; settings\n"
    "orphan=1\n"
    "[KUDRA]\r\n"
    "  MaxImize = 1 \r\n"
    "a line without equals\n"
    "=no key\n"
    ";THRESHOLD=5\n"
    "THRESHOLD=24\n"
    "THRESHOLD=99\n"
    "EMPTY=\n"
    "[ other ]\n"
    "key = a=b\t\n"
    "[kudra]\n"
    "LATE=7";  // no line end after the last line

struct LookupCase {
    const char* section;
    const char* key;
    // std::nullopt means the key is absent, which the lookups must tell apart from a key present
    // with an empty value, such as EMPTY in the sample.
    std::optional<std::string> value;
};

TEST(IniParse, LooksUpSectionsAndKeysWithoutCase) {
    IniFile ini = parse_ini(kSample);
    // The first match wins, so THRESHOLD gives 24 and not 99. A section that occurs twice is
    // searched as one: LATE stands in the second [kudra] but is found under KUDRA. The orphan line
    // precedes every header and so belongs to no section.
    const LookupCase cases[] = {
        {"KUDRA", "MAXIMIZE", "1"},
        {"kudra", "maximize", "1"},
        {"KUDRA", "THRESHOLD", "24"},
        {"KUDRA", "EMPTY", ""},
        {"KUDRA", "orphan", std::nullopt},
        {"other", "key", "a=b"},
        {"OTHER", "KEY", "a=b"},
        {" other ", " key ", "a=b"},
        {"KUDRA", "LATE", "7"},
        {"KUDRA", "a line without equals", std::nullopt},
        {"KUDRA", "", std::nullopt},
        {"KUDRA", ";THRESHOLD", std::nullopt},
        {"missing", "key", std::nullopt},
        {"other", "MAXIMIZE", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.get(c.section, c.key), c.value) << c.section << " / " << c.key;
}

TEST(IniParse, SectionsListTheEntriesInOrder) {
    // The section list is closer to the text than get(): names keep their spelling, both THRESHOLD
    // entries stay, and KUDRA and kudra remain separate sections. Comments, the line without an
    // equals sign, the line without a key and the orphan entry do not appear.
    std::vector<IniSection> expected = {
        {"KUDRA", {{"MaxImize", "1"}, {"THRESHOLD", "24"}, {"THRESHOLD", "99"}, {"EMPTY", ""}}},
        {"other", {{"key", "a=b"}}},
        {"kudra", {{"LATE", "7"}}},
    };
    EXPECT_EQ(parse_ini(kSample).sections(), expected);
}

TEST(IniParse, KeepsEveryByteForRewriting) {
    // The s suffix makes a std::string of the literal's full length. As a plain C string the text
    // would end at the first NUL, and the bytes after it would go untested.
    std::string text = "[s]\r\nk=a\0b\n\n  ; c\n[\0]\nx"s;
    IniFile ini = parse_ini(text);
    EXPECT_EQ(ini.text(), text + "\n");  // only the missing final line end is added
    // Parsing its own output changes nothing more: the added line end is already there, so
    // repeated rewrites of a file do not make it grow.
    EXPECT_EQ(parse_ini(ini.text()).text(), ini.text());
    EXPECT_EQ(ini.get("s", "k"), "a\0b"s);
    EXPECT_EQ(parse_ini("").text(), "");
}

TEST(IniParse, SurvivesHostileText) {
    std::string text(200000, 'x');
    text += "=1\n[";
    text += std::string(100000, ']');
    text += "\n\n\n=\n[[[\n";
    text += std::string(1000, '\0');
    IniFile ini = parse_ini(text);
    // The seven lines are the long key, the header with many closing brackets, two empty lines,
    // the lone equals sign, the three opening brackets, and the NUL bytes that end the text
    // without a line end.
    EXPECT_EQ(ini.lines.size(), 7u);
    EXPECT_EQ(ini.get("[[", "x"), std::nullopt);
    ini.set("S", "k", "v");
    EXPECT_EQ(ini.get("s", "K"), "v");
}

// --- edits in place ------------------------------------------------------------------

struct EditCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    // nullptr asks for the key to be removed, while an empty string stores an empty value and
    // keeps the line.
    const char* value;
    const char* after;
};

TEST(IniSet, EditsLinesInPlace) {
    // A new key goes straight after the last entry of its section, so "z=3" lands above the
    // comment that introduces [B]. Added lines take the CR LF of their surroundings. A new section
    // is set off by one blank line, which is not doubled when the file already ends with one.
    const EditCase cases[] = {
        {"replace keeps spelling, spacing, CR", "[KUDRA]\r\nMaxImize = 0\r\n", "kudra", "MAXIMIZE",
         "1", "[KUDRA]\r\nMaxImize = 1\r\n"},
        {"new key after the section's last entry", "[A]\nx=1\n; about B\n\n[B]\ny=2\n", "A", "z",
         "3", "[A]\nx=1\nz=3\n; about B\n\n[B]\ny=2\n"},
        {"new key in an empty section", "[A]\n[B]\n", "a", "k", "v", "[A]\nk=v\n[B]\n"},
        {"new key in a CR LF section", "[A]\r\n; c\r\n", "A", "k", "v", "[A]\r\nk=v\r\n; c\r\n"},
        {"new section at the end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new section after a blank line", "[A]\nx=1\n\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new section in a CR LF file", "[A]\r\nx=1\r\n", "B", "k", "v",
         "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        {"empty file", "", " B ", " k ", "v", "[B]\nk=v\n"},
        {"key held by a later duplicate section", "[A]\nx=1\n[B]\n[a]\ny=2\n", "A", "y", "3",
         "[A]\nx=1\n[B]\n[a]\ny=3\n"},
        {"last line without line end", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        {"empty value", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
        {"remove drops every match", "[A]\nx=1\n;c\nX=2\n[B]\nx=3\n[a]\nx=4\n", "A", "x", nullptr,
         "[A]\n;c\n[B]\nx=3\n[a]\n"},
        {"remove an absent key", "[A]\ny=1\n", "A", "x", nullptr, "[A]\ny=1\n"},
        {"line break in value refused", "[A]\n", "A", "k", "a\nb", "[A]\n"},
        {"']' in section refused", "", "A]", "k", "v", ""},
    };
    for (const auto& c : cases) {
        IniFile ini = parse_ini(c.before);
        ini.set(c.section, c.key, c.value);
        EXPECT_EQ(ini.text(), c.after) << c.name;
        // Reading back makes sense just for values that were stored. Removals have no value to
        // compare, and a null pointer must not reach the comparison with a string; refused edits
        // leave the text as it was.
        if (c.value != nullptr && ini_storable(c.section, c.key, c.value)) {
            EXPECT_EQ(ini.get(c.section, c.key), c.value) << c.name;
        }
    }
}

TEST(IniSet, StorableNamesAndValues) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        bool storable;
    };
    // Each refused name or value would read back as something else: a ']' ends a section name
    // early, an '=' ends the key, a leading '[' or ';' turns the entry into a header or comment,
    // and CR or LF splits or trims the line. The same characters do no harm elsewhere, as in
    // "a[b", "k]" and "=;[".
    const Case cases[] = {
        {"KUDRA", "MAXIMIZE", "1", true},
        {"KUDRA", "EXPRESSION", "[ST]-x(2)", true},
        {"KUDRA", "K", nullptr, true},
        {"a[b", "k]", "=;[", true},
        {"", "k", "v", false},
        {"  ", "k", "v", false},
        {"A]", "k", "v", false},
        {"A", "", "v", false},
        {"A", "k=1", "v", false},
        {"A", "[k", "v", false},
        {"A", ";k", "v", false},
        {"A", "k", "v\r", false},
        {"A\n", "k", "v", false},
        {"A", "k\n", "v", false},
    };
    // The null check guards the stream output, since a removal has no text to print and streaming
    // a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(ini_storable(c.section, c.key, c.value), c.storable)
            << c.section << " / " << c.key << " / " << (c.value ? c.value : "(remove)");
    // The table holds C strings, which cannot carry a NUL inside a key, so this case passes a view
    // with an explicit length of 2.
    EXPECT_FALSE(ini_storable("A", std::string_view("k\0", 2), "v"));
}

// --- files ---------------------------------------------------------------------------

class ProfileFile : public ::testing::Test {
  protected:
    // Points the profile at a path in a fresh temporary directory without creating the file, so
    // each test decides whether it starts from a missing file or writes one first.
    void SetUp() override {
        path = dir.file("KUDRA.INI");
        set_profile_override(path);
    }
    // The override outlives the fixture, so it is taken back here. Otherwise later tests would go
    // on using a path in a directory made for this one.
    void TearDown() override { set_profile_override(""); }
    TempDir dir;
    std::string path;
};

TEST_F(ProfileFile, MissingFileReadsTheDefaults) {
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "MAXIMIZE", -1), -1);
    // Filled with other text first, so the checks below prove that both the default and the
    // terminator are really written.
    char buffer[16] = "xxxxxxxxxxxxxxx";
    EXPECT_EQ(read_profile_string(kProfileName, "KUDRA", "SCOREFILE", "pam120.scr", buffer, 16),
              10);
    EXPECT_STREQ(buffer, "pam120.scr");
    // A null default acts as an empty one: the result is 0 and the buffer holds just the
    // terminator.
    EXPECT_EQ(read_profile_string(kProfileName, "KUDRA", "SCOREFILE", nullptr, buffer, 16), 0);
    EXPECT_STREQ(buffer, "");
    // This form takes no default, so the caller can tell a missing entry from one that equals some
    // default.
    EXPECT_EQ(read_profile_value(kProfileName, "KUDRA", "SCOREFILE"), std::nullopt);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ProfileFile, WriteCreatesTheFileAndItsDirectories) {
    // Neither a nor a/b exists yet, so the write has to create both before it can place the file.
    std::string nested = dir.file("a/b/KUDRA.INI");
    set_profile_override(nested);
    ASSERT_TRUE(write_profile_string(kProfileName, "KUDRA", "MAXIMIZE", "1"));
    EXPECT_EQ(read_file(nested), "[KUDRA]\nMAXIMIZE=1\n");
    // The file name, the section and the key are all matched without regard to case, although the
    // file holds them in capitals.
    EXPECT_EQ(read_profile_int("kudra.ini", "kudra", "maximize", -1), 1);
    EXPECT_EQ(entries_in(dir.path() / "a/b"), 1);  // no temporary file left behind
}

TEST_F(ProfileFile, WriteKeepsTheRestOfTheFile) {
    write_file(path, "; my settings\r\n[Other]\r\nx=1\r\n[KUDRA]\r\nMETHOD=0\r\n; end\r\n");
    // The new key goes in after METHOD, the section's last entry, and before the closing comment.
    // The next write finds METHOD through "method" and changes the value but not the spelling of
    // the key.
    ASSERT_TRUE(write_profile_string(kProfileName, "KUDRA", "LISTSIZE", "50"));
    ASSERT_TRUE(write_profile_string(kProfileName, "KUDRA", "method", "1"));
    EXPECT_EQ(read_file(path),
              "; my settings\r\n[Other]\r\nx=1\r\n[KUDRA]\r\nMETHOD=1\r\nLISTSIZE=50\r\n; end\r\n");
    ASSERT_TRUE(write_profile_string(kProfileName, "KUDRA", "METHOD", nullptr));
    EXPECT_EQ(read_file(path),
              "; my settings\r\n[Other]\r\nx=1\r\n[KUDRA]\r\nLISTSIZE=50\r\n; end\r\n");
    EXPECT_EQ(entries_in(dir.path()), 1);
}

TEST_F(ProfileFile, RemovingFromAMissingFileCreatesNothing) {
    // Removing a key that is not there counts as success, because the state asked for already
    // holds and nothing needs writing.
    EXPECT_TRUE(write_profile_string(kProfileName, "KUDRA", "MAXIMIZE", nullptr));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ProfileFile, WriteKeepsThePermissionBits) {
    write_file(path, "[KUDRA]\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_profile_string(kProfileName, "KUDRA", "MAXIMIZE", "0"));
    // Compares the permission bits for owner, group and others, so a rewrite that gave the file
    // any wider access than the owner's read and write would fail here.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProfileFile, FailedWriteLeavesTheOldFile) {
    // The old text is 4020 bytes and the added line makes it 4031, so a full rewrite cannot fit
    // under the limit of 1024 bytes set below.
    std::string old = "[KUDRA]\nEXPRESSION=" + std::string(4000, 'A') + "\n";
    write_file(path, old);
    {
        ScopedFileSizeLimit limit(1024);  // the new file cannot be written whole
        EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "MAXIMIZE", "1"));
    }
    // The old text must survive byte for byte: a write that emptied or overwrote the file in place
    // would leave a cut copy. The entry count then shows that the failed attempt left no partial
    // file beside it.
    EXPECT_EQ(read_file(path), old);
    EXPECT_EQ(entries_in(dir.path()), 1);
}

TEST_F(ProfileFile, WriteFailsWhereNoFileCanBe) {
    write_file(dir.file("plain"), "x");
    set_profile_override(dir.file("plain/KUDRA.INI"));  // its directory is a file
    EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "MAXIMIZE", "1"));
    fs::create_directory(dir.file("adir"));
    set_profile_override(dir.file("adir"));  // the profile is a directory
    EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "MAXIMIZE", "1"));
    // A profile that cannot be read as a file acts like a missing one: reading gives the default
    // and does not report an error.
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "MAXIMIZE", -1), -1);
}

TEST_F(ProfileFile, UnstorableWriteIsRefused) {
    write_file(path, "[KUDRA]\nEXPRESSION=x\n");
    // Stored as it stands, this value would end its line and start a section [X] with an entry of
    // its own. The whole write is refused, and the file keeps its old bytes.
    EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "EXPRESSION", "a\n[X]\nb=c"));
    EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "", "1"));
    EXPECT_EQ(read_file(path), "[KUDRA]\nEXPRESSION=x\n");
}

TEST_F(ProfileFile, AReadOnlyProfileIsReadButNeverWritten) {
    write_file(path, "[KUDRA]\r\nMINNUM=3\r\n");
    set_profile_read_only(true);
    EXPECT_TRUE(profile_read_only());
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "MINNUM", -1), 3);
    EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "MINNUM", "5"));
    EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "SCOREFILE", "x.scr"));
    EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "MINNUM", nullptr));
    // The refusal has to come before any directory is created, which the missing "new" directory
    // proves.
    set_profile_override(dir.file("new/KUDRA.INI"));
    EXPECT_FALSE(write_profile_string(kProfileName, "KUDRA", "MAXIMIZE", "1"));
    EXPECT_FALSE(fs::exists(dir.file("new")));
    set_profile_override(path);
    EXPECT_EQ(read_file(path), "[KUDRA]\r\nMINNUM=3\r\n");
    // The read-only switch is shared by the whole process and TearDown does not reset it, so it
    // must be turned off here. The checks above are EXPECTs, which do not leave the test early.
    set_profile_read_only(false);
    EXPECT_TRUE(write_profile_string(kProfileName, "KUDRA", "MINNUM", "5"));
    EXPECT_EQ(read_file(path), "[KUDRA]\r\nMINNUM=5\r\n");
}

TEST_F(ProfileFile, IntegerValues) {
    struct Case {
        const char* text;
        int value;
    };
    // An optional sign and the digits up to the first other character count: "42abc" gives 42,
    // "0x1F" stops at the x and gives 0, "- 5" has no digit after its sign. Values outside int are
    // held at its ends. The minimum is written as a difference because 2147483648 does not fit an
    // int literal.
    const Case cases[] = {
        {"12", 12},
        {"  -7", -7},
        {"+3", 3},
        {"42abc", 42},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"0x1F", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        write_file(path, std::string("[KUDRA]\nLISTSIZE=") + c.text + "\n");
        EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "LISTSIZE", 99), c.value) << c.text;
    }
    // An absent key gives the default of 99, unlike a present but unreadable value such as "abc",
    // which gives 0.
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "SORTKEY", 99), 99);
}

TEST_F(ProfileFile, StringValuesAreCutToTheBuffer) {
    write_file(path, "[KUDRA]\nSCOREFILE=abcdef\nNUL=ab\0cd\n"s);
    char buffer[8];
    // The size includes the terminator, and the result counts the characters copied without it:
    // size 4 holds "abc" and returns 3, size 7 fits all of "abcdef", and size 1 has room for the
    // terminator alone.
    EXPECT_EQ(read_profile_string(kProfileName, "KUDRA", "SCOREFILE", "", buffer, 4), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(read_profile_string(kProfileName, "KUDRA", "SCOREFILE", "", buffer, 7), 6);
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(read_profile_string(kProfileName, "KUDRA", "SCOREFILE", "", buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'z';
    // With a size of 0 there is no room even for the terminator, so the marker put in the first
    // byte must stay untouched.
    EXPECT_EQ(read_profile_string(kProfileName, "KUDRA", "SCOREFILE", "", buffer, 0), 0);
    EXPECT_EQ(buffer[0], 'z');
    // The value is five bytes long with a NUL in the middle; as a C string it ends there, so 2 is
    // returned and not 5.
    EXPECT_EQ(read_profile_string(kProfileName, "KUDRA", "NUL", "", buffer, 8), 2);
    EXPECT_STREQ(buffer, "ab");
}

// --- file names ----------------------------------------------------------------------

TEST(ProfilePath, OverrideThenEnvironmentThenConfigDirectory) {
    TempDir dir;
    // Puts the configuration directory inside the temporary one, so the expected paths do not
    // depend on the user who runs the tests.
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
    std::string config = (dir.path() / "kudra").string();
    {
        ScopedEnv env("KUDRA_PROFILE", nullptr);
        EXPECT_EQ(profile_path("KUDRA.INI"), config + "/KUDRA.INI");
        EXPECT_EQ(platform_profile_path(), config + "/platform.ini");
    }
    {
        ScopedEnv env("KUDRA_PROFILE", "/somewhere/my.ini");
        EXPECT_EQ(profile_path("KUDRA.INI"), "/somewhere/my.ini");
        EXPECT_EQ(profile_path("Kudra.Ini"), "/somewhere/my.ini");
        // The platform profile has no variable of its own: it is looked for beside whichever main
        // profile is in force.
        EXPECT_EQ(platform_profile_path(), "/somewhere/platform.ini");
        set_profile_override("/other/place.ini");
        EXPECT_EQ(profile_path("kudra.ini"), "/other/place.ini");
        EXPECT_EQ(platform_profile_path(), "/other/platform.ini");
        set_profile_override("bare.ini");
        // A bare file name has no directory part, so the platform profile falls in the current
        // directory, written as "./".
        EXPECT_EQ(platform_profile_path(), "./platform.ini");
        set_profile_override("");
        EXPECT_EQ(profile_path("KUDRA.INI"), "/somewhere/my.ini");
    }
    EXPECT_EQ(profile_path("OTHER.INI"), config + "/OTHER.INI");
    // A name that contains a slash is taken as a path and used unchanged; bare names such as
    // OTHER.INI are placed in the configuration directory.
    EXPECT_EQ(profile_path("sub/OTHER.INI"), "sub/OTHER.INI");
    EXPECT_EQ(profile_path("/abs/KUDRA.INI"), "/abs/KUDRA.INI");
}

// --- the platform profile ------------------------------------------------------------

class PlatformProfile : public ProfileFile {
  protected:
    // The fixture's override lies in the same directory, which is where the platform profile is
    // then looked up.
    std::string platform_file() const { return dir.file("platform.ini"); }
};

TEST_F(PlatformProfile, FileValuesComeFirst) {
    // The C locale would give 0 and "/" for these two keys, so reading 2 and "-" shows that the
    // file outranks it.
    ScopedEnv lc("LC_ALL", "C");
    write_file(platform_file(), "[intl]\niDate=2\nsDate=-\n[windows]\ndevice=PDF,pdf,FILE:\n");
    EXPECT_EQ(platform_profile_path(), platform_file());
    EXPECT_EQ(read_platform_int("INTL", "idate", 9), 2);
    char buffer[32];
    EXPECT_EQ(read_platform_string("intl", "sDate", "/", buffer, 32), 1);
    EXPECT_STREQ(buffer, "-");
    EXPECT_EQ(read_platform_string("windows", "device", "", buffer, 32), 13);
    EXPECT_STREQ(buffer, "PDF,pdf,FILE:");
}

TEST_F(PlatformProfile, MissingIntlValuesComeFromTheLocale) {
    ScopedEnv lc("LC_ALL", "C");
    // The file has an [intl] section but lacks the keys read below, so the fallback works key by
    // key and not for the section as a whole.
    write_file(platform_file(), "[intl]\niDate=1\n");
    EXPECT_EQ(read_platform_int("intl", "iTime", 0), 1);  // the C locale's "%H:%M:%S"
    char buffer[32];
    // The default differs from the locale's "AM" in case, so the result shows that the locale is
    // asked before the caller's default is used.
    read_platform_string("intl", "s1159", "am", buffer, 32);
    EXPECT_STREQ(buffer, "AM");
    read_platform_string("intl", "SDATE", "-", buffer, 32);
    EXPECT_STREQ(buffer, "/");
    // Other sections and keys no locale decides take the default.
    EXPECT_EQ(read_platform_int("intl", "iCountry", 44), 44);
    EXPECT_EQ(read_platform_string("windows", "device", "none", buffer, 32), 4);
    EXPECT_STREQ(buffer, "none");
}

TEST_F(PlatformProfile, AnUnknownLocaleLeavesTheDefaults) {
    // No platform file is written and the locale cannot be loaded, so both sources fail and the
    // caller's defaults are all that remains.
    ScopedEnv lc("LC_ALL", "xx_NOWHERE.NONE");
    EXPECT_EQ(read_platform_int("intl", "iTime", 7), 7);
    char buffer[8];
    read_platform_string("intl", "s2359", "pm", buffer, 8);
    EXPECT_STREQ(buffer, "pm");
}

TEST(IntlFromLocale, TheCLocale) {
    std::map<std::string, std::string> expected = {
        {"iDate", "0"}, {"sDate", "/"},  {"iTime", "1"},
        {"sTime", ":"}, {"s1159", "AM"}, {"s2359", "PM"},
    };
    EXPECT_EQ(intl_from_locale("C"), expected);
    EXPECT_EQ(intl_from_locale("POSIX"), expected);
    EXPECT_TRUE(intl_from_locale("xx_NOWHERE.NONE").empty());
}

TEST(IntlFromLocale, InstalledLocalesGiveADateOrder) {
    int tried = 0;
    for (const char* name : {"de_DE.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", "sv_SE.UTF-8"}) {
        auto intl = intl_from_locale(name);
        // An empty map is how a locale that is not installed shows itself. Such names are passed
        // over, and the test is skipped if none is left, so that it does not pass without checking
        // anything.
        if (intl.empty()) continue;
        ++tried;
        EXPECT_EQ(intl.count("iDate"), 1u) << name;
    }
    if (tried == 0) GTEST_SKIP() << "no national locale installed";
}

TEST(IntlFromFormats, DateOrderAndSeparator) {
    struct Case {
        const char* format;
        const char* order;      // nullptr: absent
        const char* separator;  // nullptr: absent
    };
    // Order 0 is month first, 1 day first and 2 year first. %D and %F are expanded, and flags and
    // the E and O modifiers are passed over. The separator comes from between the first two
    // fields: ". " is reduced to ".", while " // " and the multibyte text give none. An order that
    // fits no number, as in "%d-%Y-%m", can still give a separator.
    const Case cases[] = {
        {"%m/%d/%y", "0", "/"},
        {"%d.%m.%Y", "1", "."},
        {"%Y-%m-%d", "2", "-"},
        {"%D", "0", "/"},
        {"%F", "2", "-"},
        {"%e/%m/%Y", "1", "/"},
        {"%-d.%-m.%Y", "1", "."},
        {"%Y. %m. %d.", "2", "."},
        {"%d %b %Y", "1", " "},
        {"%Ey/%Om/%Od", "2", "/"},
        {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", "2", nullptr},
        {"%d-%Y-%m", nullptr, "-"},
        {"%A %d", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"%", nullptr, nullptr},
        {"%d%m%y", "1", nullptr},
        {"%d // %m/%y", "1", nullptr},
    };
    for (const auto& c : cases) {
        auto intl = intl_from_formats(c.format, "", "", "");
        // Returns a pointer into the map's own string, valid as long as intl lives, or nullptr for
        // an absent key. Using find keeps the lookup from inserting one.
        auto at = [&](const char* key) -> const char* {
            auto it = intl.find(key);
            return it == intl.end() ? nullptr : it->second.c_str();
        };
        if (c.order) {
            EXPECT_STREQ(at("iDate"), c.order) << c.format;
        } else {
            EXPECT_EQ(at("iDate"), nullptr) << c.format;
        }
        if (c.separator) {
            EXPECT_STREQ(at("sDate"), c.separator) << c.format;
        } else {
            EXPECT_EQ(at("sDate"), nullptr) << c.format;
        }
    }
}

TEST(IntlFromFormats, ClockSeparatorAndSuffixes) {
    struct Case {
        const char* format;
        const char* clock;
        const char* separator;
    };
    // Clock 0 is the twelve-hour and 1 the twenty-four-hour form. The separator is the text after
    // the hour and before the minutes: "%Hh%Mm" gives "h", and in "%p %I:%M" the blank before the
    // hour is not taken. Without minutes there is no separator, and without an hour neither value.
    const Case cases[] = {
        {"%H:%M:%S", "1", ":"}, {"%I:%M:%S %p", "0", ":"}, {"%r", "0", ":"},
        {"%T", "1", ":"},       {"%R", "1", ":"},          {"%H.%M", "1", "."},
        {"%k:%M", "1", ":"},    {"%l:%M %P", "0", ":"},    {"%p %I:%M", "0", ":"},
        {"%Hh%Mm", "1", "h"},   {"%H", "1", nullptr},      {"%M:%S", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto intl = intl_from_formats("", c.format, "", "");
        auto at = [&](const char* key) -> const char* {
            auto it = intl.find(key);
            return it == intl.end() ? nullptr : it->second.c_str();
        };
        if (c.clock) {
            EXPECT_STREQ(at("iTime"), c.clock) << c.format;
        } else {
            EXPECT_EQ(at("iTime"), nullptr) << c.format;
        }
        if (c.separator) {
            EXPECT_STREQ(at("sTime"), c.separator) << c.format;
        } else {
            EXPECT_EQ(at("sTime"), nullptr) << c.format;
        }
    }
    auto suffixes = intl_from_formats("", "", "vorm.", "");
    EXPECT_EQ(suffixes["s1159"], "vorm.");
    // An empty suffix gives no entry at all, so a caller's default can still apply. count is used
    // because operator[] would insert the key.
    EXPECT_EQ(suffixes.count("s2359"), 0u);
}

}  // namespace
}  // namespace kudra::platform
