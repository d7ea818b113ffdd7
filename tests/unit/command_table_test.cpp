// The one command table against everything else that knows the commands:
// the option table's kinds, and the host firmware's own table of commits and
// needed operations, which judges every run, row for row in the dispatcher's
// order; and the host's cut of an option's name against the parser's.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "cmdline/options.h"
#include "commands/command_table.h"
#include "host/host_internal.h"
#include "protocol/raid_slots.h"

namespace {

std::u16string WideUpper(const std::string& Text) {
  std::u16string Wide;
  for (char Character : Text) {
    Wide += static_cast<char16_t>(Character >= 'a' && Character <= 'z' ? Character - 'a' + 'A' : Character);
  }
  return Wide;
}

std::u16string Wide(const std::string& Text) {
  std::u16string Out;
  for (char Character : Text) {
    Out += static_cast<char16_t>(static_cast<unsigned char>(Character));
  }
  return Out;
}

// The host's value for a commit policy of the tool.
UINT8 HostCommitOf(COMMIT_POLICY Commit) {
  switch (Commit) {
    case COMMIT_NEVER: return HOST_COMMIT_NEVER;
    case COMMIT_AFTER_SUCCESS: return HOST_COMMIT_AFTER_SUCCESS;
    case COMMIT_ALWAYS: return HOST_COMMIT_ALWAYS;
  }
  return 0xFF;
}

TEST(CommandTable, EveryCommandOptionHasOneRow) {
  for (UINT16 Index = 0; Index < OPTION_NAMED_COUNT; Index++) {
    const OPTION_ENTRY& Entry = gOptionTable[Index];
    int Rows = 0;
    for (const COMMAND_DESCRIPTOR* Command : kCommandTable) {
      Rows += Command->Option == Entry.Id ? 1 : 0;
    }
    EXPECT_EQ(Rows, Entry.Kind == OPTION_COMMAND ? 1 : 0) << "/" << Entry.Name;
  }
}

TEST(CommandTable, HelpIsTheLastRow) {
  EXPECT_EQ(kCommandTable[COMMAND_TABLE_SIZE - 1]->Option, OPTION_HELP);
  EXPECT_EQ(kCommandTable[COMMAND_TABLE_SIZE - 1]->Commit, COMMIT_NEVER);
}

// Each operation a command checks for is named in its refusal as the slot is
// named, and the host holds the command to it.
TEST(CommandTable, HostJudgesTheSameRows) {
  ASSERT_EQ(kHostCommandRowCount + 1, static_cast<size_t>(COMMAND_TABLE_SIZE)) << "every row but the help screen";
  for (size_t Row = 0; Row < kHostCommandRowCount; Row++) {
    const COMMAND_DESCRIPTOR* Tool = kCommandTable[Row];
    const HOST_COMMAND_ROW& Host = kHostCommandRows[Row];
    const std::string Name = gOptionTable[Tool->Option].Name;
    EXPECT_EQ(WideUpper(Name), Host.Option) << "row " << Row << ": /" << Name;
    EXPECT_EQ(HostCommitOf(Tool->Commit), Host.Commit) << "/" << Name;
    for (UINT8 Index = 0; Index < Tool->NeedCount; Index++) {
      const OPERATION_NEED& Need = Tool->Needs[Index];
      EXPECT_STREQ(Need.Name, RaidSlotName(Need.Slot)) << "/" << Name;
      EXPECT_NE(std::find(std::begin(Host.Slots), std::end(Host.Slots), Need.Slot), std::end(Host.Slots))
          << "/" << Name << " checks for " << Need.Name << ", which the host does not hold it to";
    }
  }
}

// Elements that are options and elements that are not, cut before, at and
// after every separator.
const char* const kElements[] = {
    "/SP",  "-sp",     "+Sp",       "/sP:0.1",    "/SP+", "/SP-", "/SPX",  "/S",   "SP",       "/SPARE",
    "/",    "-",       "+",         "/:x",        "/C-x", "/C+x", "/Q+junk", "a/b", "/CONCAT:a", "/sYnC:Auto",
    "+-:",  "//SP",    "/ SP",      "",           "/DS:0", "x:/y", "-C:a:b-c+d", ":SP", "/DECONCAT:safe",
};

TEST(OptionNameCut, HostCutsAsTheParser) {
  for (const char* Element : kElements) {
    std::string Text = Element;
    std::string Name;
    if (IsOptionElement(Text.c_str())) {
      const CHAR8* End = FindOptionNameEnd(Text.data());
      Name = End != nullptr ? std::string(Text.c_str() + 1, End) : std::string(Text.c_str() + 1);
    }
    EXPECT_EQ(WideUpper(Name), HostOptionName(Wide(Element))) << "\"" << Element << "\"";
  }
}

}  // namespace
