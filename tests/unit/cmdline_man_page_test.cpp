// The shell's man page against the option table: its OPTIONS section must
// be exactly what the table gives, so a changed option or help text cannot
// leave the page behind. On a mismatch the test prints the section to paste.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/options.h"

namespace {

// The page's lines are kept within 79 columns: the shell prints them as they
// are on an 80-column screen.
constexpr size_t kPageWidth = 79;

std::vector<std::string> ReadPageLines() {
  std::ifstream File(TOLVEK_MAN_PAGE, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  std::vector<std::string> Lines;
  std::string Line;
  for (char C : Text.str()) {
    if (C == '\n') {
      Lines.push_back(Line);
      Line.clear();
    } else {
      Line += C;
    }
  }
  if (!Line.empty()) {
    Lines.push_back(Line + "<no line end>");
  }
  return Lines;
}

// Breaks Text at single blanks so that no line passes kPageWidth; the first
// line is indented by First blanks, the others by Next.
void AppendWrapped(std::vector<std::string>& Out, std::string Text, size_t First, size_t Next) {
  size_t Indent = First;
  while (Indent + Text.size() > kPageWidth) {
    size_t Break = Text.rfind(' ', kPageWidth - Indent);
    if (Break == std::string::npos || Break == 0) {
      break;  // one word longer than the line: left as it is
    }
    Out.push_back(std::string(Indent, ' ') + Text.substr(0, Break));
    Text = Text.substr(Text.find_first_not_of(' ', Break));
    Indent = Next;
  }
  Out.push_back(std::string(Indent, ' ') + Text);
}

// Each option the help screen lists: its usage form without the brackets at
// column 2, then every line of its help text at column 6, trailing blanks
// removed; a line that begins with blanks keeps them, also when it wraps.
std::vector<std::string> OptionsFromTable() {
  std::vector<std::string> Out;
  for (UINT16 Index = 0; Index < OPTION_TABLE_SIZE; Index++) {
    const OPTION_ENTRY& Entry = gOptionTable[Index];
    if ((Entry.Name[0] == 0 && Entry.Usage[0] == 0) || std::string(Entry.Help) == "##HIDE##") {
      continue;
    }
    std::string Label = Entry.Usage;
    if (Label.size() >= 2 && Label.front() == '[' && Label.back() == ']') {
      Label = Label.substr(1, Label.size() - 2);
    }
    AppendWrapped(Out, Label, 2, 4);
    std::string Help = Entry.Help;
    if (!Help.empty() && Help.back() == '\n') {
      Help.pop_back();
    }
    std::stringstream Lines(Help);
    std::string Line;
    while (std::getline(Lines, Line)) {
      Line.erase(Line.find_last_not_of(' ') + 1);
      if (Line.empty()) {
        Out.push_back("");
        continue;
      }
      size_t Lead = Line.find_first_not_of(' ');
      AppendWrapped(Out, Line, 6, 6 + Lead);
    }
  }
  Out.push_back("");  // every section of the page ends with an empty line
  return Out;
}

std::vector<std::string> PageSection(const std::vector<std::string>& Page, const std::string& Name) {
  std::vector<std::string> Section;
  bool Inside = false;
  for (std::string Line : Page) {
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    if (Line.rfind(".SH ", 0) == 0) {
      Inside = Line == ".SH " + Name;
      continue;
    }
    if (Inside) {
      Section.push_back(Line);
    }
  }
  return Section;
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& Line : Lines) {
    Text += Line + "\r\n";
  }
  return Text;
}

TEST(ManPage, OptionsSectionIsTheOptionTable) {
  std::vector<std::string> Page = ReadPageLines();
  ASSERT_FALSE(Page.empty()) << "no man page at " << TOLVEK_MAN_PAGE;
  std::string Expected = Joined(OptionsFromTable());
  EXPECT_EQ(Joined(PageSection(Page, "OPTIONS")), Expected)
      << "the OPTIONS section of " << TOLVEK_MAN_PAGE << " should read:\n"
      << Expected;
}

// The form the shell reads: CR LF line ends, a title line naming the
// command, plain ASCII within the width, and the sections the shell shows.
TEST(ManPage, IsAPageTheShellReads) {
  std::vector<std::string> Page = ReadPageLines();
  ASSERT_FALSE(Page.empty());
  EXPECT_EQ(Page.front().rfind(".TH TolvekSata 0 ", 0), 0u) << Page.front();
  for (size_t Index = 0; Index < Page.size(); Index++) {
    const std::string& Line = Page[Index];
    ASSERT_TRUE(!Line.empty() && Line.back() == '\r') << "line " << Index + 1 << " does not end in CR LF";
    EXPECT_LE(Line.size() - 1, kPageWidth) << "line " << Index + 1 << " is wider than the screen";
    for (char C : Line.substr(0, Line.size() - 1)) {
      EXPECT_TRUE(C >= 0x20 && C < 0x7F) << "line " << Index + 1 << " holds a byte outside printable ASCII";
    }
  }
  for (const char* Name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_FALSE(PageSection(Page, Name).empty()) << "no section " << Name;
  }
}

}  // namespace
