// SPDX-License-Identifier: MIT
// The state record table and its reader.
#include "states/state_table.h"

#include <algorithm>
#include <string>

#include "console/run_end.h"

// Two lines a record: abbreviation to entry order, then population to
// elevation.
const std::array<std::string_view, kStateTableLines> StateTable = {
    "AK,Alaska,Juneau,June 30,1958,Willow Ptarmigan,Forget-Me-Not,49",
    "401851,570833,1,50,Last Frontier,Mt. McKinley,20320",
    "AL,Alabama,Montgomery,December 14,1819,Yellowhammer,Camillia,22",
    "3893978,50766,28,22,Yellowhammer,Cheaha Mountain,2407",
    "AZ,Arizona,Phoenix,February 14,1912,Cactus Wren,Saguaro Cactus,48",
    "2718425,113510,6,29,Grand Canyon,Humphreys Peak,12633",
    "AR,Arkansas,Little Rock,June 15,1836,Mockingbird,Apple Blossom,25",
    "2286419,52082,27,33,Land of Opportunity,Magazine Mountain,2753",
    "CA,California,Sacramento,September 9,1850,Valley Quail,Golden Poppy,31",
    "23667837,156297,3,1,Golden,Mt. Whitney,14494",
    "CO,Colorado,Denver,August 1,1876,Lark Bunting,Columbine,38",
    "2889735,103598,8,28,Centennial,Mt. Elbert,14433",
    "CT,Connecticut,Hartford,January 9,1788,American Robin,Mountain Laurel,5",
    "3107576,4872,48,25,Constitution,South side of Mt. Frissell,2380",
    "DE,Delaware,Dover,December 7,1787,Blue Hen Chicken,Peach Blossom,1",
    "594317,1933,49,47,First,\"Ebright Road, New Castle Co.\",442",
    "FL,Florida,Tallahassee,March 3,1845,Mockingbird,Orange Blossom,27",
    "9746421,54157,26,7,Sunshine,North boundry Walton Co.,345",
    "GA,Georgia,Atlanta,January 2,1788,Brown Thrasher,Cherokee Rose,4",
    "5463087,58060,21,13,Peach,Brasstown Bald Mountain,4784",
    "HI,Hawaii,Honolulu,August 21,1959,Nene (Hawaiian Goose),Hibiscus,50",
    "964691,6427,47,39,Aloha,Mauna Kea,13796",
    "ID,Idaho,Boise,July 3,1890,Mountain Bluebird,Lewis Mockorange,43",
    "944038,82413,11,41,Gem,Borah Peak,12662",
    "IL,Illinois,Springfield,December 3,1818,Cardinal,Violet,21",
    "11427414,55646,24,5,Prairie,Charles Mound,1235",
    "IN,Indiana,Indianapolis,December 11,1816,Cardinal,Peony,19",
    "5490260,35936,38,12,Hoosier,Near Spartanberg,1257",
    "IA,Iowa,Des Moines,December 28,1846,Eastern Goldfinch,Wild Rose,29",
    "2913808,55965,23,27,Hawkeye,N/W corner Osceola Co.,1670",
    "KS,Kansas,Topeka,January 29,1861,Western Meadow Lark,Sunflower,34",
    "2364236,81783,13,32,Sunflower,Mt. Sunflower,4039",
    "KY,Kentucky,Frankfort,June 1,1792,Cardinal,Goldenrod,15",
    "3660257,39674,37,23,Bluegrass,Black Mountain,4145",
    "LA,Louisiana,Baton Rouge,April 30,1812,Eastern Brown Pelican,Magnolia Grandiflora,18",
    "4206098,44520,33,19,Pelican,Driskill Mountain,535",
    "ME,Maine,Augusta,March 15,1820,Chickadee,Pine Cone and Tassel,23",
    "1125030,30995,39,38,Pine Tree,Mt. Katahbin,5268",
    "MD,Maryland,Annapolis,April 28,1788,Oriole,Black-eyed Susan,7",
    "4216941,9838,42,18,Old Free,Backbone Mountain,3360",
    "MA,Massachusetts,Boston,February 6,1788,Chickadee,Trailing Arbutus (Mayflower),6",
    "5737081,7826,45,11,Old Bay,Mt. Greylock,3491",
    "MI,Michigan,Lansing,January 26,1837,Robin,Apple Blossom,26",
    "9262070,56959,22,8,Wolverine,Mt. Curwood,1980",
    "MN,Minnesota,St Paul,May 11,1858,Loon,Lady's Slipper,32",
    "4075970,79548,14,21,Gopher,Eagle Mountain,2301",
    "MS,Mississippi,Jackson,December 10,1817,Mockingbird,Magnolia,20",
    "2520631,47234,31,31,Magnolia,Woodall Mountain,806",
    "MO,Missouri,Jefferson City,August 10,1821,Eastern Bluebird,Hawthorn,24",
    "4916759,68945,18,15,Show Me,Taum Sauk Mountain,1772",
    "MT,Montana,Helena,November 8,1889,Western Meadow Lark,Bitterroot Lewisia,41",
    "768690,145388,4,44,Big Sky,Granite Peak,12799",
    "NE,Nebraska,Lincoln,March 1,1867,Western Meadow Lark,Goldenrod,37",
    "1569825,76639,15,35,Cornhusker,S/W corner Kimball County,5426",
    "NV,Nevada,Carson City,October 31,1864,Mountain Bluebird,Sagebrush,36",
    "800493,109895,7,43,Silver,Boundary Peak,13143",
    "NH,New Hampshire,Concord,June 21,1788,Purple Finch,Purple Lilac,9",
    "920610,8992,44,42,Granite,Mt. Washington,6288",
    "NJ,New Jersey,Trenton,December 18,1787,Eastern Goldfinch,Purple Violet,3",
    "7365011,7468,46,9,Garden,High Point,1803",
    "NM,New Mexico,Santa Fe,January 6,1912,Road Runner,Yucca,47",
    "1303445,121336,5,37,Land of Enchantment,Wheeler Peak,13161",
    "NY,New York,Albany,July 26,1788,Eastern Bluebird,Rose,12",
    "17558072,47379,30,2,Empire,Mt. Marcy,5344",
    "NC,North Carolina,Raleigh,November 21,1789,Cardinal,Dogwood,11",
    "5881385,48843,29,10,Tar Heel,Mt. Mitchell,6684",
    "ND,North Dakota,Bismarck,November 2,1889,Western Meadow Lark,Prairie Rose,39",
    "652717,69299,17,46,Flickertail,White Butte,3506",
    "OH,Ohio,Columbus,March 1,1803,Cardinal,Scarlet Carnation,17",
    "10797624,41004,35,6,Buckeye,Campball Hill,1550",
    "OK,Oklahoma,Oklahoma City,November 16,1907,Scissortailed Flycatcher,Mistletoe,46",
    "3025495,68656,19,26,Sooner,Black Mesa,4973",
    "OR,Oregon,Salem,February 14,1859,Western Meadowlark,Oregon Grape,33",
    "2633149,96187,10,30,Beaver,Mt. Hood,11239",
    "PA,Pennsylvania,Harrisburg,December 12,1787,Ruffled Grouse,Mountain Laurel,2",
    "11864751,44892,32,4,Keystone,Mt. Davis,3213",
    "RI,Rhode Island,Providence,May 29,1790,Rhode Island Red,Violet,13",
    "947154,1054,50,40,Little Rhody,Jerimoth Hill,812",
    "SC,South Carolina,Columbia,May 23,1788,Carolina Wren,Carolina Jessamine,8",
    "3122814,30207,40,24,Palmetto,Sassafras Mountain,3560",
    "SD,South Dakota,Pierre,November 2,1889,Ringnecked Pheasant,Pasque,40",
    "690768,75956,16,45,Coyote,Harnet Peak,7242",
    "TN,Tennessee,Nashville,June 1,1796,Mockingbird,Iris,16",
    "4591120,41154,34,17,Volunteer,Clingman's Dome,6643",
    "TX,Texas,Austin,December 29,1845,Mockingbird,Bluebonnet,28",
    "14227574,262015,2,3,Lone Star,Guadalupe Peak,8751",
    "UT,Utah,Salt Lake City,January 4,1896,California Gull,Sego Lily,45",
    "1461037,82076,12,36,Beehive,Kings Peak,13528",
    "VT,Vermont,Montpelier,March 4,1791,Hermit Thrush,Red Clover,14",
    "511456,9273,43,48,Green Mountain,Mt. Mansfield,4393",
    "VA,Virginia,Richmond,June 26,1788,Cardinal,Dogwood,10",
    "5346797,39700,36,14,Old Dominion,Mt. Rogers,5729",
    "WA,Washington,Olympia,November 11,1889,Willow Goldfinch,Coast Rhododendron,42",
    "4132204,66512,20,20,Evergreen,Mt. Rainier,14410",
    "WV,West Virginia,Charleston,June 20,1863,Cardinal,Rosebay Rhododendron,35",
    "1950258,24124,41,34,Mountain,Spruce Knob,4862",
    "WI,Wisconsin,Madison,May 29,1848,Robin,Violet,30",
    "4705642,54524,25,16,Badger,Timmas Hill,1952",
    "WY,Wyoming,Cheyenne,July 10,1890,Meadowlark,Indian Paintbrush,44",
    "469557,96988,9,49,Equality,Gannett Peak,13804",
    "ZZ,ZZ,ZZ,ZZ,ZZ,ZZ,ZZ,ZZ",
    "ZZ,ZZ,ZZ,ZZ,ZZ,ZZ,ZZ",
};

// The one reading position shared by the functions below: the table being read, the line and the
// character where the next item starts, and a count of records read. Reading an item moves it
// forward, so the order of calls decides what is read next. A table must be set with
// ReadStatesFrom before its items can be read.
TableCursor TableReader;
// The record read last. ReadStateRecord overwrites it in place, so a caller that needs two records
// at once has to copy the first.
StateRecord CurrentRecord;

// Puts back the default values of both variables, the chosen table and the record count included.
// RewindStates is the smaller step that keeps those two.
void ResetStateTable() {
  TableReader = {};
  CurrentRecord = {};
}

namespace {

constexpr char kQuote = '"';
constexpr char kSeparator = ',';

// Tabs do not count as blanks here. NextItem skips them in front of an item, but a tab after an
// unquoted item stays part of it, and one after a closing quotation mark is an error.
bool IsBlank(char c) {
  return c == ' ';
}

// The fault, with the line it was found on counted from 1.
[[noreturn]] void TableFault(std::string_view fault) {
  // Takes the line number from the reader, so it has to be called before MovePast, which may
  // already have gone on to the next line.
  throw Console::InternalError("state table line " + std::to_string(TableReader.line + 1) + ": " +
                               std::string(fault));
}

// Moves the reader past the separator at `position` of `text`: past a comma,
// or to the next line at the end of the line.
void MovePast(std::string_view text, std::size_t position) {
  if (position < text.size()) {
    TableReader.position = position + 1;
  } else {
    ++TableReader.line;
    TableReader.position = 0;
  }
}

}  // namespace

// Goes back to the first item of the current table. The record count is left alone, so it keeps
// growing over repeated passes.
void RewindStates() {
  TableReader.line = 0;
  TableReader.position = 0;
}

namespace {

// The next item, as it stands in the table (which outlives every read).
std::string_view NextItem() {
  // Reading the last item moves the line to the table's size, which is a valid resting place; the
  // error comes with the next read. An empty table fails on the first read.
  if (TableReader.line >= TableReader.table.size()) {
    throw Console::InternalError("state table read past its end (line " +
                                 std::to_string(TableReader.table.size()) + " was the last)");
  }
  const std::string_view text = TableReader.table[TableReader.line];
  // Capped at the line's length so that the scan below starts inside the text or exactly at its
  // end.
  std::size_t at = std::min(TableReader.position, text.size());
  while (at < text.size() && (IsBlank(text[at]) || text[at] == '\t')) ++at;

  // Quotation marks count just at the start of an item. They let it hold commas: "Ebright Road,
  // New Castle Co." is one item, and the 442 after it is the next.
  if (at < text.size() && text[at] == kQuote) {
    const std::size_t start = at + 1;
    // Without a closing mark, find gives npos and the cap turns that into the line's length, so
    // the item runs to the end of the line.
    const std::size_t close = std::min(text.find(kQuote, start), text.size());
    const std::string_view item = text.substr(start, close - start);
    // Capped again because a missing closing mark has put close at the line's end, and one step
    // further would be outside the text.
    std::size_t end = std::min(close + 1, text.size());
    while (end < text.size() && IsBlank(text[end])) ++end;
    // After the closing mark and optional blanks there must be a comma or the end of the line.
    // Other text stops the run, since skipping it would hide a damaged table.
    if (end < text.size() && text[end] != kSeparator) {
      TableFault("text after the closing quotation mark of \"" + std::string(item) + "\"");
    }
    // Moves on from the separator found after the mark, not from a comma inside the quoted text.
    MovePast(text, end);
    return item;
  }

  // With no further comma the item ends with the line. Two commas in a row give an empty item, not
  // an error.
  const std::size_t end = std::min(text.find(kSeparator, at), text.size());
  // Walks back over blanks before the separator but not past the item's start, so an empty item
  // keeps length 0. Blanks within the text stay, as in "Little Rock".
  std::size_t last = end;
  while (last > at && IsBlank(text[last - 1])) --last;
  const std::string_view item = text.substr(at, last - at);
  MovePast(text, end);
  return item;
}

}  // namespace

// Gives the caller a string of its own. It uses the same reader as ReadStateRecord, so a single
// item read between two records shifts the fields of the next one; it does not add to the record
// count.
std::string ReadItem() {
  return std::string(NextItem());
}

// Reads 15 items into CurrentRecord, 8 from a record's first line and 7 from its second. The line
// break is not checked: an item missing from the table would pull the following ones forward, in
// this record and those after it. The items stay text, numbers included, and the closing "ZZ"
// record is read like the others. The order of the pointers must match the table, and there must
// be one for each of kStateRecordFields, as a missing one would be null.
void ReadStateRecord() {
  // The fields in the order their items are stored.
  std::string* const fields[kStateRecordFields] = {
      &CurrentRecord.abbreviation,  &CurrentRecord.name,          &CurrentRecord.capital,
      &CurrentRecord.statehoodDate, &CurrentRecord.statehoodYear, &CurrentRecord.bird,
      &CurrentRecord.flower,        &CurrentRecord.entryOrder,    &CurrentRecord.population,
      &CurrentRecord.landArea,      &CurrentRecord.areaRank,      &CurrentRecord.populationRank,
      &CurrentRecord.nickname,      &CurrentRecord.highestPoint,  &CurrentRecord.elevation,
  };
  // Each field takes its item in the room it has: the pages read the
  // records again and again, and a new string for each item was most of
  // the cost of turning a page.
  for (std::string* field : fields) field->assign(NextItem());
  // Reached after the whole record has been read. If an item throws, the count stays as it was,
  // while the fields before that item already hold new text.
  ++TableReader.recordsRead;
}

// Stores a view of the table and not its lines, so the array behind it must live as long as the
// reader uses it. The rewind belongs to the change: an old line and position would point into the
// middle of the new table or past its end. The record count carries on from its earlier value.
void ReadStatesFrom(std::span<const std::string_view> table) {
  TableReader.table = table;
  RewindStates();
}
