// SPDX-License-Identifier: MIT
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/terminfo_reference.h"
#include "test_support/temp_dir.h"

namespace platform::terminal {

// For the failure messages.
void PrintTo(const TerminfoFacts& facts, std::ostream* out) {
  *out << "{colors " << facts.colors << ", bce " << facts.bce << ", direct " << facts.direct_color
       << ", line drawing " << facts.line_drawing << "}";
}

// Stands in the namespace of TerminfoFacts so that argument-dependent lookup finds it when
// EXPECT_EQ compares two optionals of facts. It compares field by field: a field added to the
// struct but not here could differ without a test noticing.
bool operator==(const TerminfoFacts& a, const TerminfoFacts& b) {
  return a.colors == b.colors && a.bce == b.bce && a.direct_color == b.direct_color &&
         a.line_drawing == b.line_drawing;
}

}  // namespace platform::terminal

namespace {

namespace fs = std::filesystem;
using platform::terminal::ParseTerminfo;
using platform::terminal::ReadTerminfo;
using platform::terminal::ReadWithLibtinfo;
using platform::terminal::TerminfoFacts;
using test_support::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Sets (or, for nullptr, unsets) environment variables for a test, and
// puts them back as they were.
class ScopedEnvironment {
 public:
  // Each name is a key of the map and so comes once; what is saved is therefore the value from
  // before this object, not one it has set itself. The pointers need to last only through this
  // constructor, as setenv copies the text.
  explicit ScopedEnvironment(const std::map<std::string, const char*>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      // The old value is copied before Set runs, since the text getenv points to may change or go
      // once the variable is set again.
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      Set(name, value);
    }
  }
  // A copy would put the old values back a second time when it is destroyed, perhaps over those of
  // a later scope.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  // Variables that did not exist go back through nullptr and are unset again, instead of staying
  // behind as empty strings.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) Set(name, value ? value->c_str() : nullptr);
  }

 private:
  // Unset and empty are different cases for the reader: an unset TERMINFO_DIRS is passed over,
  // while an empty one is a list of one empty element, which stands for the system's folders.
  static void Set(const std::string& name, const char* value) {
    if (value == nullptr) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value, 1);
    }
  }
  // No value means that the variable was not set, as opposed to set to an empty text.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Nothing set but what a test sets: no entry of the user's own answers.
const std::map<std::string, const char*> kNoOwnEntries = {
    {"TERMINFO", nullptr}, {"TERMINFO_DIRS", nullptr}, {"HOME", nullptr}};

// A file that cannot be opened gives no bytes and no error, so a caller has to check for an empty
// result, as SetUp of SearchOrderTest does.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the folders above the file too, so a test can name any leaf folder at once. The stream
// closes on return, so the bytes are in the file before a reader opens it.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The system's entries, as ncurses files them.
const std::vector<fs::path> kSystemFolders = {"/etc/terminfo", "/lib/terminfo",
                                              "/usr/share/terminfo"};

// Looks only under the name's first character, not under its hex form, and gives the first
// folder's file; an empty path when none has the name.
fs::path SystemEntry(const std::string& name) {
  for (const fs::path& folder : kSystemFolders) {
    fs::path path = folder / name.substr(0, 1) / name;
    if (fs::is_regular_file(path)) return path;
  }
  return {};
}

// This machine's entries (ncurses-base), as far as the program reads them.
TEST(ReadTerminfoTest, ReadsTheEntriesOfThisMachine) {
  // The object has a name so that it lasts to the end of the test; a temporary would put the
  // user's variables back before the first read.
  const ScopedEnvironment environment(kNoOwnEntries);
  struct Row {
    const char* term;
    int colors;
    bool bce;
    bool line_drawing;
  };
  // Colours of -1 are an entry without that number, which is not the same as no entry: vt100 and
  // dumb must still be found.
  const Row rows[] = {
      {"xterm-256color", 256, true, true}, {"xterm", 8, true, true},
      {"screen", 8, false, true},          {"linux", 8, true, true},
      {"vt100", -1, false, true},          {"dumb", -1, false, false},
  };
  for (const Row& row : rows) {
    const auto facts = ReadTerminfo(row.term);
    // Ends the test here when there is no entry, as the lines below dereference the result.
    ASSERT_TRUE(facts) << row.term;
    EXPECT_EQ(facts->colors, row.colors) << row.term;
    EXPECT_EQ(facts->bce, row.bce) << row.term;
    EXPECT_EQ(facts->line_drawing, row.line_drawing) << row.term;
    EXPECT_FALSE(facts->direct_color) << row.term;
  }
}

TEST(ReadTerminfoTest, NothingForATermWithoutAnEntry) {
  const ScopedEnvironment environment(kNoOwnEntries);
  // This name is well formed and goes through the whole search; the empty one and the null below
  // are refused before any folder is looked at.
  EXPECT_FALSE(ReadTerminfo("no-such-terminal-here"));
  EXPECT_FALSE(ReadTerminfo(""));
  EXPECT_FALSE(ReadTerminfo(nullptr));
}

// Every entry installed here reads as libtinfo reads it.
TEST(ReadTerminfoTest, AgreesWithLibtinfoOnEveryInstalledEntry) {
  const ScopedEnvironment environment(kNoOwnEntries);
  int compared = 0;
  for (const fs::path& folder : kSystemFolders) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& file : fs::recursive_directory_iterator(folder)) {
      // Entries lie one folder down, under their leaf; a file directly in the top folder is not
      // looked up by either reader.
      if (!file.is_regular_file() || file.path().parent_path() == folder) continue;
      const std::string name = file.path().filename();
      // Both readers get the name, not this path, and search by themselves. A name filed in two
      // folders is thus compared twice, with the answer of the place that comes first. An entry
      // that both refuse counts as agreement, nothing against nothing.
      EXPECT_EQ(ReadTerminfo(name.c_str()), ReadWithLibtinfo(name.c_str())) << file.path();
      ++compared;
    }
  }
  // Without a least count the test would pass with nothing compared on a machine that has none of
  // the folders.
  EXPECT_GE(compared, 6);
}

// Entries compiled here by tic from source, read through TERMINFO by both
// readers: the extended flags, the 32-bit numbers, the refused kinds.
TEST(ReadTerminfoTest, AgreesWithLibtinfoOnCompiledEntries) {
  const TempDir folder("quorlane-terminfo-");
  const std::string source = folder.File("entries.src");
  // The first line of each is its names.
  std::ofstream(source) << "q-base|base of the test entries,\n"
                           "\tam, bce, colors#256, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
                           "\tsmacs=\\E(0, rmacs=\\E(B,\n"
                           "q-rgb|RGB as a flag,\n\tRGB, use=q-base,\n"
                           "q-tc|Tc as a flag,\n\tTc, use=q-base,\n"
                           "q-rgb-number|RGB as a number,\n\tRGB#8, use=q-base,\n"
                           "q-rgb-string|RGB as a string,\n\tRGB=8/8/8, use=q-base,\n"
                           "q-values|strings before the names,\n"
                           "\tXA=abc, XB=, XD#3, XF, Tc, use=q-base,\n"
                           "q-direct|direct colour,\n\tcolors#0x1000000, use=q-base,\n"
                           "q-no-acs|no line drawing,\n\tsmacs@, rmacs@, bce@, use=q-base,\n"
                           "q-generic|a line type,\n\tgn, use=q-base,\n"
                           "q-hardcopy|paper,\n\thc, use=q-base,\n";
  // The stream that wrote the source was a temporary, closed at the end of its statement, so tic
  // finds the whole text. With -x tic keeps names it does not know, such as RGB, Tc and XA, in the
  // extended part; without it the flags under test would not be in the entries.
  const std::string compile = "tic -x -o '" + folder.Path() + "' '" + source + "' 2>/dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;

  // TERMINFO comes first in the search, and the other two are unset, so that the user's own
  // entries cannot answer.
  const ScopedEnvironment environment(
      {{"TERMINFO", folder.Path().c_str()}, {"TERMINFO_DIRS", nullptr}, {"HOME", nullptr}});
  struct Row {
    const char* term;
    std::optional<TerminfoFacts> facts;
  };
  // The facts are in the order colors, bce, direct_color, line_drawing. For q-values the reader
  // has to step over the values "abc" and "" with their NULs, 4 + 1 = 5 bytes, before the names
  // begin. RGB counts only as a flag, so as a number or a string it leaves direct_color false.
  const Row rows[] = {
      {"q-base", TerminfoFacts{256, true, false, true}},
      {"q-rgb", TerminfoFacts{256, true, true, true}},
      {"q-tc", TerminfoFacts{256, true, true, true}},
      {"q-rgb-number", TerminfoFacts{256, true, false, true}},
      {"q-rgb-string", TerminfoFacts{256, true, false, true}},
      {"q-values", TerminfoFacts{256, true, true, true}},
      {"q-direct", TerminfoFacts{1 << 24, true, true, true}},
      {"q-no-acs", TerminfoFacts{256, false, false, false}},
      {"q-generic", std::nullopt},
      {"q-hardcopy", std::nullopt},
  };
  for (const Row& row : rows) {
    // Both readers are held against the written facts, not just against each other, so a mistake
    // common to both would show, and a failure tells which one differs.
    EXPECT_EQ(ReadTerminfo(row.term), row.facts) << row.term;
    EXPECT_EQ(ReadWithLibtinfo(row.term), row.facts) << row.term << " through libtinfo";
  }
  // The entry of 2^24 colours needs numbers of 32 bits.
  const Bytes direct = ReadBytes(fs::path(folder.Path()) / "q" / "q-direct");
  ASSERT_GE(direct.size(), 2U);
  // The low byte comes first: 01036 is 0x21e, stored as 0x1e 0x02. This makes sure that the
  // q-direct row did go through the reader's path for wide numbers.
  EXPECT_EQ(direct[0] | (direct[1] << 8), 01036);
}

// A compiled entry made byte by byte as tic lays it out, for the cases tic
// never writes: the places of its parts are kept to change them after.
class EntryBuilder {
 public:
  // The magic also sets the width that Number writes: 2 bytes for 0432, 4 bytes for 01036.
  explicit EntryBuilder(int magic = 0432) : magic_(magic) {}

  // The standard capabilities the program reads, at their places.
  EntryBuilder& Standard(int colors, bool bce, const char* smacs) {
    // Each section ends right after the last place the reader asks for: 29 flags for place 28, 14
    // numbers for place 13 and 26 strings for place 25. The places repeat the reader's constants,
    // so the two must change together. Without this call the sections are empty and
    // smacs_offset_at points at no smacs.
    flags_.assign(29, 0);
    flags_[28] = bce ? 1 : 0;
    numbers_.assign(14, -1);
    numbers_[13] = colors;
    strings_.assign(26, std::nullopt);
    if (smacs != nullptr) strings_[25] = smacs;
    return *this;
  }
  EntryBuilder& Names(std::string names) {
    names_ = std::move(names);
    return *this;
  }
  // The value is the raw byte, not a bool, so that a test can write bytes such as 2 or 0xfe. Flags
  // keep the order of the calls, and a name may come twice.
  EntryBuilder& ExtendedFlag(std::string name, std::uint8_t value) {
    ext_flags_.emplace_back(std::move(name), value);
    return *this;
  }
  EntryBuilder& ExtendedNumber(std::string name, int value) {
    ext_numbers_.emplace_back(std::move(name), value);
    return *this;
  }
  EntryBuilder& ExtendedString(std::string name, std::string value) {
    ext_strings_.emplace_back(std::move(name), std::move(value));
    return *this;
  }

  // Appends the parts in the order in which the reader takes them and notes their places on the
  // way, so those places hold only after this call. It starts from an empty buffer, and a second
  // call gives the same bytes.
  Bytes Build() {
    bytes_.clear();
    std::string table;
    std::vector<int> offsets;
    for (const auto& value : strings_) {
      // A string starts where the table ends so far, and an absent one gets -1. An empty string is
      // present: it has an offset and takes one byte, its NUL.
      offsets.push_back(value ? static_cast<int>(table.size()) : -1);
      if (value) table += *value + '\0';
    }
    // The magic and the five counts, 12 bytes in all. The size of the names includes the NUL
    // appended below.
    for (const int field : {magic_, static_cast<int>(names_.size() + 1),
                            static_cast<int>(flags_.size()), static_cast<int>(numbers_.size()),
                            static_cast<int>(strings_.size()), static_cast<int>(table.size())}) {
      Short(field);
    }
    Append(names_ + '\0');
    bytes_.insert(bytes_.end(), flags_.begin(), flags_.end());
    // The header is even, so the names and flags decide: "odd" with its NUL and 29 flags make 4 +
    // 29 = 33 bytes, and one more is added. The reader works out the same from its counts and
    // would read each number a byte off if the two disagreed.
    Pad();
    for (const int number : numbers_) Number(number);
    // The offsets start here, two bytes each, and smacs is at place 25, so its own offset is 50
    // bytes further on.
    smacs_offset_at = bytes_.size() + std::size_t{2} * 25;
    for (const int offset : offsets) Short(offset);
    standard_table_at = bytes_.size();
    Append(table);
    standard_end = bytes_.size();
    // An entry without extended capabilities ends with its table, with no padding and no second
    // header.
    if (ext_flags_.empty() && ext_numbers_.empty() && ext_strings_.empty()) return bytes_;

    // What comes before the table has an even length, so this pads just when the table is odd:
    // "xy" with its NUL is 3 bytes and gets one more.
    Pad();
    std::string values;
    std::string names;
    std::vector<int> value_offsets;
    std::vector<int> name_offsets;
    for (const auto& [name, value] : ext_strings_) {
      value_offsets.push_back(static_cast<int>(values.size()));
      values += value + '\0';
    }
    // A name's offset counts from the first name, not from the start of the table, where the
    // values lie. With Se as the one value, 6 bytes with its NUL, the first name has offset 0 and
    // lies at byte 6.
    const auto add_name = [&](const std::string& name) {
      name_offsets.push_back(static_cast<int>(names.size()));
      names += name + '\0';
    };
    // Flags, then numbers, then strings: the reader takes a name's position in this order as the
    // index of its flag, and a position past the flags as no flag.
    for (const auto& [name, value] : ext_flags_) add_name(name);
    for (const auto& [name, value] : ext_numbers_) add_name(name);
    for (const auto& [name, value] : ext_strings_) add_name(name);
    extended_header_at = bytes_.size();
    // The five counts of the second header. The fourth, the number of offsets, is one the reader
    // only checks for being negative; the fifth covers values and names together.
    for (const int field :
         {static_cast<int>(ext_flags_.size()), static_cast<int>(ext_numbers_.size()),
          static_cast<int>(ext_strings_.size()),
          static_cast<int>(value_offsets.size() + name_offsets.size()),
          static_cast<int>(values.size() + names.size())}) {
      Short(field);
    }
    for (const auto& [name, value] : ext_flags_) bytes_.push_back(value);
    // The second header starts on an even byte and is 10 bytes long, so an odd number of flags is
    // what calls for padding here.
    Pad();
    for (const auto& [name, value] : ext_numbers_) Number(value);
    for (const int offset : value_offsets) Short(offset);
    name_offsets_at = bytes_.size();
    for (const int offset : name_offsets) Short(offset);
    Append(values + names);
    return bytes_;
  }

  // Where Build put things.
  std::size_t smacs_offset_at = 0;
  std::size_t standard_table_at = 0;
  // Just past the last NUL of the standard table, before any padding byte.
  std::size_t standard_end = 0;
  // Stays 0 when the entry has no extended part.
  std::size_t extended_header_at = 0;
  std::size_t name_offsets_at = 0;

 private:
  // Low byte first. Negative values come out in two's complement, so -1 is ff ff and -2 is fe ff;
  // bits above the sixteenth are dropped.
  void Short(int value) {
    bytes_.push_back(static_cast<std::uint8_t>(value & 0xff));
    bytes_.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
  }
  void Number(int value) {
    Short(value);
    // The upper half follows the lower: 70000 is 0x11170, written as 70 11 01 00. A negative
    // number stays negative, as the shift fills with its sign.
    if (magic_ == 01036) Short(value >> 16);
  }
  void Append(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void Pad() {
    if (bytes_.size() % 2 != 0) bytes_.push_back(0);
  }

  int magic_;
  // 28 characters and a NUL, which with the 29 flags of Standard make 58 bytes: entries that keep
  // this name need no padding before the numbers.
  std::string names_ = "fixture|an entry of the test";
  std::vector<std::uint8_t> flags_;
  std::vector<int> numbers_;
  // No value is an absent string, while an empty one is present.
  std::vector<std::optional<std::string>> strings_;
  std::vector<std::pair<std::string, std::uint8_t>> ext_flags_;
  std::vector<std::pair<std::string, int>> ext_numbers_;
  std::vector<std::pair<std::string, std::string>> ext_strings_;
  Bytes bytes_;
};

// Overwrites two bytes and keeps the size, so the places noted by Build stay true. at() throws for
// a place outside the entry instead of writing there.
void PutShort(Bytes& bytes, std::size_t at, int value) {
  bytes.at(at) = static_cast<std::uint8_t>(value & 0xff);
  bytes.at(at + 1) = static_cast<std::uint8_t>((value >> 8) & 0xff);
}

TEST(ParseTerminfoTest, ReadsCraftedEntries) {
  struct Row {
    const char* what;
    EntryBuilder entry;
    std::optional<TerminfoFacts> facts;
  };
  // Not const, because Build changes the builder. In the row with Tc after extended values the
  // reader passes "Ss" and "Se", 10 + 6 = 16 bytes with their NULs, to reach the names; Tc is then
  // the third offset, and 2 - 2 = 0 makes it the first flag. In the row with two RGB flags the
  // first, unset, decides, as ncurses would answer.
  Row rows[] = {
      {"16-bit numbers", EntryBuilder().Standard(256, true, "\x1b(0"),
       TerminfoFacts{256, true, false, true}},
      {"32-bit numbers", EntryBuilder(01036).Standard(1 << 24, false, nullptr),
       TerminfoFacts{1 << 24, false, true, false}},
      {"32-bit numbers below 2^24", EntryBuilder(01036).Standard(70000, false, nullptr),
       TerminfoFacts{70000, false, false, false}},
      {"a negative number of 16 bits", EntryBuilder().Standard(-5, false, nullptr),
       TerminfoFacts{-1, false, false, false}},
      {"cancelled colors", EntryBuilder().Standard(-2, false, nullptr),
       TerminfoFacts{-1, false, false, false}},
      {"an empty smacs is there", EntryBuilder().Standard(8, false, ""),
       TerminfoFacts{8, false, false, true}},
      {"RGB among extended flags",
       EntryBuilder().Standard(256, true, nullptr).ExtendedFlag("AX", 1).ExtendedFlag("RGB", 1),
       TerminfoFacts{256, true, true, false}},
      {"Tc after extended values",
       EntryBuilder()
           .Standard(8, false, nullptr)
           .ExtendedFlag("Tc", 1)
           .ExtendedNumber("U8", 1)
           .ExtendedString("Ss", "\x1b[%p1%d q")
           .ExtendedString("Se", "\x1b[2 q"),
       TerminfoFacts{8, false, true, false}},
      {"RGB unset", EntryBuilder().Standard(8, false, nullptr).ExtendedFlag("RGB", 0),
       TerminfoFacts{8, false, false, false}},
      {"RGB of byte 2 is no flag",
       EntryBuilder().Standard(8, false, nullptr).ExtendedFlag("RGB", 2),
       TerminfoFacts{8, false, false, false}},
      {"RGB cancelled", EntryBuilder().Standard(8, false, nullptr).ExtendedFlag("RGB", 0xfe),
       TerminfoFacts{8, false, false, false}},
      {"RGB as a number", EntryBuilder().Standard(8, false, nullptr).ExtendedNumber("RGB", 8),
       TerminfoFacts{8, false, false, false}},
      {"RGB as a string", EntryBuilder().Standard(8, false, nullptr).ExtendedString("RGB", "8"),
       TerminfoFacts{8, false, false, false}},
      {"the first RGB counts",
       EntryBuilder().Standard(8, false, nullptr).ExtendedFlag("RGB", 0).ExtendedFlag("RGB", 1),
       TerminfoFacts{8, false, false, false}},
      {"names and flags of odd lengths pad before the numbers",
       EntryBuilder().Names("odd").Standard(88, true, "x"), TerminfoFacts{88, true, false, true}},
      {"an odd string table pads before the extended part",
       EntryBuilder().Standard(88, false, "xy").ExtendedFlag("Tc", 1).ExtendedFlag("XYZ", 1),
       TerminfoFacts{88, false, true, true}},
  };
  for (Row& row : rows) {
    const Bytes bytes = row.entry.Build();
    EXPECT_EQ(ParseTerminfo(bytes), row.facts) << row.what;
  }
}

TEST(ParseTerminfoTest, RefusesCorruptEntries) {
  // Each change of a whole entry with an extended part, and whether what
  // is left is still an entry: bad counts and offsets give nothing, an
  // offset past the standard table only loses its string.
  EntryBuilder builder;
  // One flag and one string, so the name offsets are two: RGB at name_offsets_at and Se two bytes
  // after it. In the second header the string count lies 4 bytes in and the table size 8 bytes in.
  builder.Standard(256, true, "\x1b(0").ExtendedFlag("RGB", 1).ExtendedString("Se", "\x1b[2 q");
  const Bytes whole = builder.Build();
  // The entry must be good before the changes, or each refusal below would prove nothing.
  ASSERT_TRUE(ParseTerminfo(whole));
  // Losing smacs costs only line drawing; the extended part is still read, so RGB still counts.
  const TerminfoFacts without_smacs{256, true, true, false};
  struct Row {
    const char* what;
    std::function<void(Bytes&)> change;
    std::optional<TerminfoFacts> facts;
  };
  // The places 0 to 10 are those of the first header: magic, size of names, flags, numbers,
  // strings, size of table. A bad string offset loses just that string, but a name that cannot be
  // read makes the extended part corrupt and the entry with it. Without its NUL smacs is lost even
  // though NULs follow in the extended part, as the search for the end stays inside the table.
  const Row rows[] = {
      {"another magic", [](Bytes& b) { PutShort(b, 0, 0433); }, std::nullopt},
      {"a negative name size", [](Bytes& b) { PutShort(b, 2, -1); }, std::nullopt},
      {"flags past the end", [](Bytes& b) { PutShort(b, 4, 0x7fff); }, std::nullopt},
      {"numbers past the end", [](Bytes& b) { PutShort(b, 6, 0x7fff); }, std::nullopt},
      {"a negative string count", [](Bytes& b) { PutShort(b, 8, -3); }, std::nullopt},
      {"a string table past the end", [](Bytes& b) { PutShort(b, 10, 0x7fff); }, std::nullopt},
      {"smacs past the table", [&](Bytes& b) { PutShort(b, builder.smacs_offset_at, 0x7000); },
       without_smacs},
      {"smacs cancelled", [&](Bytes& b) { PutShort(b, builder.smacs_offset_at, -2); },
       without_smacs},
      {"smacs not ended in the table", [&](Bytes& b) { b.at(builder.standard_end - 1) = 'x'; },
       without_smacs},
      {"extended flags past the end",
       [&](Bytes& b) { PutShort(b, builder.extended_header_at, 0x7fff); }, std::nullopt},
      {"a negative extended count",
       [&](Bytes& b) { PutShort(b, builder.extended_header_at + 4, -1); }, std::nullopt},
      {"an extended table past the end",
       [&](Bytes& b) { PutShort(b, builder.extended_header_at + 8, 0x7fff); }, std::nullopt},
      {"a name past the extended table",
       [&](Bytes& b) { PutShort(b, builder.name_offsets_at, 0x7000); }, std::nullopt},
      {"a name absent", [&](Bytes& b) { PutShort(b, builder.name_offsets_at + 2, -1); },
       std::nullopt},
      {"a name not ended", [](Bytes& b) { b.back() = 'x'; }, std::nullopt},
      {"an extended header of zeros",
       [&](Bytes& b) {
         // Leaves exactly the 10 bytes the reader needs to look at a second header at all. With
         // all counts zero it keeps the standard part, and RGB is gone with the bytes cut off.
         b.resize(builder.extended_header_at + 10);
         for (std::size_t at = builder.extended_header_at; at < b.size(); ++at) b[at] = 0;
       },
       TerminfoFacts{256, true, false, true}},
  };
  for (const Row& row : rows) {
    // Each row changes a fresh copy, so that the changes do not add up.
    Bytes bytes = whole;
    row.change(bytes);
    EXPECT_EQ(ParseTerminfo(bytes), row.facts) << row.what;
  }
}

TEST(ParseTerminfoTest, ATruncatedEntryIsNoEntry) {
  // Cut anywhere, the entry is none; but a standard part whole before an
  // extended header cut short is an entry without the extended part.
  EntryBuilder builder;
  builder.Standard(256, true, "\x1b(0").ExtendedFlag("Tc", 1).ExtendedNumber("U8", 1);
  const Bytes whole = builder.Build();
  const TerminfoFacts standard_only{256, true, false, true};
  // Stops one byte short of the whole entry, which is no cut.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const bool standard_whole = size >= builder.standard_end;
    // Here the standard part is 12 + 58 + 28 + 52 + 4 = 154 bytes and the second header ends at
    // 164. Cuts to 154 up to 163 bytes give the standard facts; from 164 on the header promises 14
    // bytes more than it can have, and the entry is none.
    const bool header_whole = size >= builder.extended_header_at + 10;
    const auto want = standard_whole && !header_whole ? std::optional(standard_only) : std::nullopt;
    EXPECT_EQ(ParseTerminfo(cut), want) << "cut to " << size << " of " << whole.size();
  }
}

// The places ncurses looks in, in its order, with copies of this machine's
// entries under one name: each place's answer shows which place gave it.
class SearchOrderTest : public testing::Test {
 protected:
  void SetUp() override {
    linux_ = ReadBytes(SystemEntry("linux"));
    vt100_ = ReadBytes(SystemEntry("vt100"));
    xterm_ = ReadBytes(SystemEntry("xterm-256color"));
    // A failed assertion here keeps the test body from running. An entry this machine lacks
    // arrives as empty bytes, by way of the empty path of SystemEntry.
    ASSERT_FALSE(linux_.empty() || vt100_.empty() || xterm_.empty());
  }

  std::string Folder(const std::string& name) const { return root_.File(name); }
  // The leaf folder is given apart from the name, so that a test can file an entry under the first
  // character or under its hex code.
  void Put(const std::string& folder, const std::string& leaf, const std::string& term,
           const Bytes& bytes) const {
    WriteBytes(fs::path(Folder(folder)) / leaf / term, bytes);
  }

  static int Colors(const char* term) {
    const auto facts = ReadTerminfo(term);
    // An entry without colours gives -1, so no entry at all needs another number.
    return facts ? facts->colors : -100;
  }

  TempDir root_{"quorlane-terminfo-"};
  Bytes linux_;  // 8 colours
  Bytes vt100_;  // none
  Bytes xterm_;  // 256
};

TEST_F(SearchOrderTest, TerminfoThenHomeThenTerminfoDirsThenTheSystem) {
  // Three entries under one name with 8, 256 and no colours: the number that comes back tells
  // which folder answered.
  Put("terminfo", "p", "probe", linux_);
  Put("home/.terminfo", "p", "probe", xterm_);
  Put("dirs", "p", "probe", vt100_);
  const std::string home = Folder("home");
  const std::string terminfo = Folder("terminfo");
  // The first folder of the list has no entry, so the search must go on to the second.
  const std::string dirs = Folder("missing") + ":" + Folder("dirs");
  const std::string nowhere = Folder("nowhere");
  {
    const ScopedEnvironment environment(
        {{"TERMINFO", terminfo.c_str()}, {"HOME", home.c_str()}, {"TERMINFO_DIRS", dirs.c_str()}});
    EXPECT_EQ(Colors("probe"), 8);
    EXPECT_EQ(ReadTerminfo("probe"), ReadWithLibtinfo("probe"));
    // A name found nowhere of these comes from the system.
    EXPECT_EQ(Colors("xterm-256color"), 256);
  }
  {
    // A TERMINFO folder without the name does not end the search; HOME is next and gives 256. The
    // block around each environment puts the variables back before the next one sets its own.
    const ScopedEnvironment environment(
        {{"TERMINFO", nowhere.c_str()}, {"HOME", home.c_str()}, {"TERMINFO_DIRS", dirs.c_str()}});
    EXPECT_EQ(Colors("probe"), 256);
    EXPECT_EQ(ReadTerminfo("probe"), ReadWithLibtinfo("probe"));
  }
  {
    const ScopedEnvironment environment(
        {{"TERMINFO", nullptr}, {"HOME", nowhere.c_str()}, {"TERMINFO_DIRS", dirs.c_str()}});
    // The entry in the list was found and has no colours; not found would be -100.
    EXPECT_EQ(Colors("probe"), -1);
    EXPECT_EQ(ReadTerminfo("probe"), ReadWithLibtinfo("probe"));
  }
  {
    const ScopedEnvironment environment(
        {{"TERMINFO", nullptr}, {"HOME", nullptr}, {"TERMINFO_DIRS", nullptr}});
    EXPECT_EQ(Colors("probe"), -100);
  }
}

TEST_F(SearchOrderTest, AnEmptyElementOfTerminfoDirsIsTheSystemsList) {
  // Another xterm-256color, of no colours, after the empty element and
  // before it.
  Put("dirs", "x", "xterm-256color", vt100_);
  // The two colons enclose the empty element, so the system's 256 colours come before the folder
  // after them.
  const std::string after = Folder("missing") + "::" + Folder("dirs");
  // The colon at the end leaves an empty element last, and the folder before it answers first.
  const std::string before = Folder("dirs") + ":";
  for (const auto& [list, colors] : {std::pair{after, 256}, std::pair{before, -1}}) {
    const ScopedEnvironment environment(
        {{"TERMINFO", nullptr}, {"HOME", nullptr}, {"TERMINFO_DIRS", list.c_str()}});
    EXPECT_EQ(Colors("xterm-256color"), colors) << list;
  }
}

TEST_F(SearchOrderTest, FindsTheHexFormAndLooksPastWhatIsNoEntry) {
  const std::string terminfo = Folder("terminfo");
  const std::string dirs = Folder("dirs");
  // Set once for the whole test: ReadTerminfo keeps nothing between calls, so each file put in
  // place later is seen by the next one.
  const ScopedEnvironment environment(
      {{"TERMINFO", terminfo.c_str()}, {"HOME", nullptr}, {"TERMINFO_DIRS", dirs.c_str()}});
  // 'p' is 0x70.
  Put("dirs", "70", "probe", linux_);
  EXPECT_EQ(Colors("probe"), 8);
  // An entry cut short, a folder, a FIFO (never waited on) and a file too
  // large are no entry: the next place answers.
  const fs::path first = fs::path(terminfo) / "p" / "probe";
  // 20 bytes are the 12 of the header and 8 of what it announces, too few for a whole entry.
  Put("terminfo", "p", "probe", Bytes(linux_.begin(), linux_.begin() + 20));
  EXPECT_EQ(Colors("probe"), 8);
  fs::remove(first);
  // A folder can be opened for reading like a file; the reader passes it over because it is not a
  // regular file.
  fs::create_directories(first);
  EXPECT_EQ(Colors("probe"), 8);
  fs::remove(first);
  ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
  EXPECT_EQ(Colors("probe"), 8);
  // The FIFO has to go before Put writes to this path, as opening it for writing would wait for a
  // reader.
  fs::remove(first);
  Bytes large = xterm_;
  // One byte over the limit. The entry at its start is whole and the rest is zeros, so a reader
  // without the limit would answer 256, not 8.
  large.resize(platform::terminal::kMaxTerminfoBytes + 1, 0);
  Put("terminfo", "p", "probe", large);
  EXPECT_EQ(Colors("probe"), 8);
}

TEST_F(SearchOrderTest, RefusesNamesThatAreNoPlainFileName) {
  // TERMINFO is root/t/sub; entries wait where each name would lead if it
  // were joined as it is: "../x" to root/t/x (through sub/./..), and so on.
  const fs::path root = root_.Path();
  const fs::path terminfo = root / "t" / "sub";
  WriteBytes(terminfo / "p" / "probe", linux_);
  WriteBytes(root / "t" / "x", linux_);
  // Where "../../x" would lead, two folders up from TERMINFO.
  WriteBytes(root / "x", linux_);
  // For "a/b" and "a:b" the leaf is "a", so both would be found below it if the names were let
  // through.
  WriteBytes(terminfo / "a" / "a" / "b", linux_);
  WriteBytes(terminfo / "a" / "a:b", linux_);
  const ScopedEnvironment environment(
      {{"TERMINFO", terminfo.c_str()}, {"HOME", nullptr}, {"TERMINFO_DIRS", nullptr}});
  // Shows that this TERMINFO folder does answer a plain name, so the refusals below come from the
  // names.
  ASSERT_EQ(Colors("probe"), 8);
  // The last name is one byte longer than the 512 that the reader accepts.
  for (const std::string& name :
       {std::string("../x"), std::string("../../x"), std::string("a/b"), std::string("a:b"),
        std::string("."), std::string(".."), std::string(""), std::string(513, 'x')}) {
    EXPECT_FALSE(ReadTerminfo(name.c_str())) << name;
  }
}

}  // namespace
