// SPDX-License-Identifier: MIT
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace platform::terminal {

namespace {

// The capabilities' places in the standard sections, in term.h's order.
constexpr std::size_t kGenericType = 6;       // gn: a line type, no terminal
constexpr std::size_t kHardCopy = 7;          // hc: prints on paper
constexpr std::size_t kBackColorErase = 28;   // bce
constexpr std::size_t kMaxColors = 13;        // colors
constexpr std::size_t kEnterAltCharset = 25;  // smacs

constexpr int kDirectColors = 1 << 24;

// The magic numbers: numbers of 16 bits, and of 32 bits (ncurses 6.1).
constexpr int kMagic16 = 0432;
constexpr int kMagic32 = 01036;

// Negative numbers and string offsets: absent (-1) or cancelled (-2); the
// program reads a cancelled capability as an absent one.
bool IsSet(int value) {
  return value >= 0;
}

// A bounds-checked cursor over the entry's bytes.
class EntryReader {
 public:
  explicit EntryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Left() const { return bytes_.size() - offset_; }

  // The next `count` bytes; nothing, and no move, when there are fewer.
  std::optional<std::span<const std::uint8_t>> Take(std::size_t count) {
    if (count > Left()) return std::nullopt;
    const auto taken = bytes_.subspan(offset_, count);
    offset_ += count;
    return taken;
  }

  // A little-endian signed 16-bit integer.
  std::optional<int> Short() {
    const auto taken = Take(2);
    if (!taken) return std::nullopt;
    return Signed16((*taken)[0], (*taken)[1]);
  }

  // A section ends on an odd byte when `length` is odd; one byte pads it,
  // which a file cut off there may lack.
  void PadAfter(std::size_t length) {
    if (length % 2 != 0 && Left() > 0) ++offset_;
  }

  static int Signed16(std::uint8_t low, std::uint8_t high) {
    const auto value = static_cast<std::uint16_t>(low | (high << 8U));
    return static_cast<std::int16_t>(value);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

// One part of the entry (the standard one or the extended one): flags,
// numbers, string offsets and its string table.
struct Section {
  std::span<const std::uint8_t> flags;
  std::span<const std::uint8_t> numbers;
  std::span<const std::uint8_t> offsets;
  std::span<const std::uint8_t> table;
  std::size_t number_width = 2;

  std::size_t FlagCount() const { return flags.size(); }
  std::size_t StringCount() const { return offsets.size() / 2; }

  // A flag is set by the byte 1; 0 is unset and anything else is no flag.
  bool Flag(std::size_t index) const { return index < flags.size() && flags[index] == 1; }

  // The number, or -1 when absent, cancelled or beyond the section.
  int Number(std::size_t index) const {
    if (index >= numbers.size() / number_width) return -1;
    const auto bytes = numbers.subspan(index * number_width, number_width);
    int value = 0;
    if (number_width == 2) {
      value = EntryReader::Signed16(bytes[0], bytes[1]);
    } else {
      std::uint32_t word = 0;
      for (std::size_t at = 4; at-- > 0;) word = (word << 8U) | bytes[at];
      value = static_cast<std::int32_t>(word);
    }
    return IsSet(value) ? value : -1;
  }

  int Offset(std::size_t index) const {
    return EntryReader::Signed16(offsets[index * 2], offsets[index * 2 + 1]);
  }

  // The string at `offset` in `from` (a tail of the table), when it is
  // there whole: it starts inside and ends with a NUL inside.
  static std::optional<std::string_view> StringAt(std::span<const std::uint8_t> from, int offset) {
    if (!IsSet(offset)) return std::nullopt;
    const auto at = static_cast<std::size_t>(offset);
    if (at >= from.size()) return std::nullopt;
    const auto* start = reinterpret_cast<const char*>(from.data()) + at;
    const auto* end = static_cast<const char*>(std::memchr(start, '\0', from.size() - at));
    if (end == nullptr) return std::nullopt;
    return std::string_view(start, end);
  }

  std::optional<std::string_view> String(std::size_t index) const {
    if (index >= StringCount()) return std::nullopt;
    return StringAt(table, Offset(index));
  }
};

// Flags, numbers, `string_count` offsets and `table_size` bytes of table,
// the numbers aligned after the flags.
std::optional<Section> ReadSection(EntryReader& reader, std::size_t flag_count,
                                   std::size_t number_count, std::size_t string_count,
                                   std::size_t table_size, std::size_t number_width,
                                   std::size_t flags_end) {
  Section section;
  section.number_width = number_width;
  const auto flags = reader.Take(flag_count);
  if (!flags) return std::nullopt;
  reader.PadAfter(flags_end);
  const auto numbers = reader.Take(number_count * number_width);
  const auto offsets = reader.Take(string_count * 2);
  const auto table = reader.Take(table_size);
  if (!numbers || !offsets || !table) return std::nullopt;
  section.flags = *flags;
  section.numbers = *numbers;
  section.offsets = *offsets;
  section.table = *table;
  return section;
}

// The extended part's booleans named `RGB` or `Tc`, set. Its offsets are
// those of its string values, then those of all its names (booleans,
// numbers, strings); the names follow the values in its table. Nothing
// when a name is not there whole: the part is corrupt.
std::optional<bool> HasDirectColorFlag(const Section& extended, std::size_t value_count) {
  std::size_t names_start = 0;
  for (std::size_t index = 0; index < value_count; ++index) {
    if (const auto value = extended.String(index)) names_start += value->size() + 1;
  }
  if (names_start > extended.table.size()) return std::nullopt;
  const auto names = extended.table.subspan(names_start);
  bool rgb_seen = false;
  bool tc_seen = false;
  bool direct = false;
  for (std::size_t index = value_count; index < extended.StringCount(); ++index) {
    const auto name = Section::StringAt(names, extended.Offset(index));
    if (!name || name->empty()) return std::nullopt;
    const std::size_t flag = index - value_count;
    if (flag >= extended.FlagCount()) continue;
    // The first flag of a name is the one ncurses answers with.
    bool* seen = *name == "RGB" ? &rgb_seen : *name == "Tc" ? &tc_seen : nullptr;
    if (seen == nullptr || *seen) continue;
    *seen = true;
    direct = direct || extended.Flag(flag);
  }
  return direct;
}

// An entry as read: its facts, and whether it is one that ncurses'
// setupterm refuses, a generic line type or a hard-copy terminal.
struct ParsedEntry {
  TerminfoFacts facts;
  bool refused = false;
};

// `count` shorts, each a count or size that may not be negative.
template <std::size_t count>
std::optional<std::array<std::size_t, count>> ReadCounts(EntryReader& reader) {
  std::array<std::size_t, count> counts{};
  for (std::size_t& field : counts) {
    const auto value = reader.Short();
    if (!value || *value < 0) return std::nullopt;
    field = static_cast<std::size_t>(*value);
  }
  return counts;
}

std::optional<ParsedEntry> Parse(std::span<const std::uint8_t> entry) {
  EntryReader reader(entry);
  const auto magic = reader.Short();
  if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
  const std::size_t number_width = magic == kMagic32 ? 4 : 2;
  const auto header = ReadCounts<5>(reader);
  if (!header) return std::nullopt;
  const auto [name_size, flag_count, number_count, string_count, table_size] = *header;
  if (!reader.Take(name_size)) return std::nullopt;
  const auto standard = ReadSection(reader, flag_count, number_count, string_count, table_size,
                                    number_width, name_size + flag_count);
  if (!standard) return std::nullopt;

  ParsedEntry parsed;
  TerminfoFacts& facts = parsed.facts;
  parsed.refused = standard->Flag(kGenericType) || standard->Flag(kHardCopy);
  facts.colors = standard->Number(kMaxColors);
  facts.bce = standard->Flag(kBackColorErase);
  facts.line_drawing = standard->String(kEnterAltCharset).has_value();
  facts.direct_color = facts.colors >= kDirectColors;

  // The extended part, when the file goes on with a header of five counts
  // that are not all zero (or negative).
  reader.PadAfter(table_size);
  if (reader.Left() < 10) return parsed;
  EntryReader peek = reader;
  bool any = false;
  for (int field = 0; field < 5; ++field) any = any || *peek.Short() > 0;
  if (!any) return parsed;
  const auto counts = ReadCounts<5>(reader);
  if (!counts) return std::nullopt;
  const auto [flags, numbers, strings, used, size] = *counts;
  static_cast<void>(used);  // the table's item count, which the offsets say
  const std::size_t names = flags + numbers + strings;
  const auto extended =
      ReadSection(reader, flags, numbers, strings + names, size, number_width, flags);
  if (!extended) return std::nullopt;
  const auto direct = HasDirectColorFlag(*extended, strings);
  if (!direct) return std::nullopt;
  facts.direct_color = facts.direct_color || *direct;
  return parsed;
}

// ncurses' limit on a terminal's name; a longer TERM is no name.
constexpr std::size_t kMaxNameBytes = 512;

// A name that stays a file name inside the folder it is looked up in.
bool IsPlainName(std::string_view term) {
  return !term.empty() && term.size() <= kMaxNameBytes && term != "." && term != ".." &&
         term.find_first_of("/:") == std::string_view::npos;
}

// What looking in a place gave: nothing there (look on), or the answer.
struct Lookup {
  bool found = false;
  std::optional<TerminfoFacts> facts;
};

// The file at `path`: a regular file of at most an entry's size, read in
// one read(). Opened without blocking, so that a FIFO put there cannot
// hold the start.
std::optional<ParsedEntry> ReadEntryFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<ParsedEntry> parsed;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      static_cast<std::size_t>(status.st_size) <= kMaxTerminfoBytes) {
    const auto size = static_cast<std::size_t>(status.st_size);
    // On the heap: the program may run under a small stack limit.
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    ssize_t got = 0;
    do {
      got = read(fd, bytes.get(), size);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(size)) parsed = Parse({bytes.get(), size});
  }
  close(fd);
  return parsed;
}

// `folder``more`/c/`term`, c being the name's first character, then the
// same with hh for c, its code in hex, as some systems file entries.
Lookup LookIn(std::string_view folder, std::string_view term, std::string_view more = {}) {
  if (folder.empty()) return {};
  // Two slashes, the two characters of the leaf and the NUL.
  const std::size_t longest = folder.size() + more.size() + term.size() + 5;
  if (longest > PATH_MAX) return {};
  constexpr std::string_view kHex = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  const std::array<char, 2> hex = {kHex[first >> 4U], kHex[first & 15U]};
  // On the heap: a PATH_MAX array here, cleared at each call, cost a page
  // of stack and more than the rest of the search.
  std::string path;
  path.reserve(longest);
  for (const std::string_view leaf :
       {term.substr(0, 1), std::string_view(hex.data(), hex.size())}) {
    path.clear();
    for (const std::string_view part :
         {folder, more, std::string_view("/"), leaf, std::string_view("/"), term}) {
      path += part;
    }
    const auto parsed = ReadEntryFile(path.c_str());
    if (!parsed) continue;
    if (parsed->refused) return {true, std::nullopt};
    return {true, parsed->facts};
  }
  return {};
}

constexpr std::array<std::string_view, 3> kSystemFolders = {"/etc/terminfo", "/lib/terminfo",
                                                            "/usr/share/terminfo"};

Lookup LookInSystemFolders(std::string_view term) {
  for (const std::string_view folder : kSystemFolders) {
    if (Lookup lookup = LookIn(folder, term); lookup.found) return lookup;
  }
  return {};
}

// Each folder of a colon-separated list; an empty one is the system's list.
Lookup LookInList(std::string_view list, std::string_view term) {
  while (true) {
    const std::size_t colon = list.find(':');
    const std::string_view folder = list.substr(0, colon);
    Lookup lookup = folder.empty() ? LookInSystemFolders(term) : LookIn(folder, term);
    if (lookup.found) return lookup;
    if (colon == std::string_view::npos) return {};
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<TerminfoFacts> ParseTerminfo(std::span<const std::uint8_t> entry) {
  const auto parsed = Parse(entry);
  if (!parsed || parsed->refused) return std::nullopt;
  return parsed->facts;
}

// The program is never set-user-ID, so the environment is used as is
// (ncurses ignores it in a program that is).
std::optional<TerminfoFacts> ReadTerminfo(const char* term) {
  if (term == nullptr || !IsPlainName(term)) return std::nullopt;
  const std::string_view name(term);
  if (const char* folder = std::getenv("TERMINFO"); folder != nullptr) {
    if (Lookup lookup = LookIn(folder, name); lookup.found) return lookup.facts;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr) {
    if (Lookup lookup = LookIn(home, name, "/.terminfo"); lookup.found) return lookup.facts;
  }
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    if (Lookup lookup = LookInList(list, name); lookup.found) return lookup.facts;
  }
  return LookInSystemFolders(name).facts;
}

}  // namespace platform::terminal
