// The Windows quoting, checked on every system. The runner's tests with real programs live in
// term_test_posix.cpp and term_test_windows.cpp.
#include "platform/term.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/os.h"
#include "platform/win_quote.h"

namespace brasken {

namespace {

// ---- Windows command lines

// The documented rules by which CommandLineToArgvW splits a command line.
std::vector<std::string> parseWindowsArgs(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  std::string prog;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    prog = line.substr(i + 1, close - i - 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') prog += line[i++];
  }
  out.push_back(prog);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= line.size()) break;
    std::string a;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') slashes++, i++;
      if (i < line.size() && line[i] == '"') {
        a.append(slashes / 2, '\\');
        if (slashes % 2) {
          a += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          a += '"';
          i++;
        } else {
          quoted = !quoted;
        }
        i++;
      } else {
        a.append(slashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) a += line[i++];
      }
    }
    out.push_back(a);
  }
  return out;
}

TEST(TermQuote, CmdReadsEveryArgumentAsItIs) {
  struct Case {
    std::string prog;
    std::vector<std::string> args;
    std::string want;
  };
  const std::string cmd = R"(C:\Windows\system32\cmd.exe)";
  const Case cases[] = {
      // The command after /c goes whole in quotes; what needs quotes gets them.
      {cmd,
       {"/c", "setup.bat", R"(D:\Games\R&D)"},
       cmd + R"( /e:ON /v:OFF /d /c "setup.bat "D:\Games\R&D"")"},
      {cmd,
       {"/c", "start", "", "Marrow Vale.bat"},
       cmd + R"( /e:ON /v:OFF /d /c "start "" "Marrow Vale.bat"")"},
      // No % can start a variable's name.
      {cmd,
       {"/C", "x", "100%", "%PATH%"},
       cmd + R"( /e:ON /v:OFF /d /C "x "100%%cd:~,%" "%%cd:~,%PATH%%cd:~,%"")"},
      {cmd,
       {"/c", "x", "a^b", "(x)", "!bang!", "say \"hi\"", "C:\\dir\\"},
       cmd + R"~( /e:ON /v:OFF /d /c "x "a^b" "(x)" "!bang!" "say ""hi""" "C:\dir\\"")~"},
      {cmd,
       {"/c", "x", "Jos\xc3\xa9", "a-b_c.d:e/f"},
       cmd + " /e:ON /v:OFF /d /c \"x Jos\xc3\xa9 a-b_c.d:e/f\""},
      // A batch file runs through cmd, its name in quotes of its own.
      {R"(C:\My Game\setup.CMD)",
       {"R&D"},
       cmd + R"( /e:ON /v:OFF /d /c ""C:\My Game\setup.CMD" "R&D"")"},
      // No % in the batch file's own path starts a variable either.
      {R"(C:\100% done\setup.bat)",
       {"x"},
       cmd + R"( /e:ON /v:OFF /d /c ""C:\100%%cd:~,% done\setup.bat" x")"},
      // Without /c or /k, cmd gets the line as any program does.
      {cmd, {"/?"}, cmd + " /?"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(term::runsThroughCmd(c.prog)) << c.prog;
    auto line = term::quoteCmdLine(cmd, c.prog, c.args);
    ASSERT_TRUE(line) << line.error().msg;
    EXPECT_EQ(*line, c.want);
  }
  EXPECT_FALSE(term::runsThroughCmd(R"(C:\b\setup.exe)"));
  EXPECT_FALSE(term::runsThroughCmd(R"(C:\cmd\tool.exe)"));
  EXPECT_FALSE(term::quoteCmdLine(cmd, cmd, {"/c", "x", "two\nlines"}));
  EXPECT_FALSE(term::quoteCmdLine(cmd, "a\"b.bat", {}));
}

TEST(TermQuote, Table) {
  struct Case {
    std::string prog;
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {R"(C:\b\setup.exe)", {}, R"(C:\b\setup.exe)"},
      {R"(C:\Program Files\x.exe)", {"a"}, R"("C:\Program Files\x.exe" a)"},
      {"", {}, R"("")"},
      {"p", {""}, R"(p "")"},
      {"p", {"a b", "c\td"}, "p \"a b\" \"c\td\""},
      {"p", {R"(say "hi")"}, R"(p "say \"hi\"")"},
      {"p", {R"(a"b)"}, R"(p a\"b)"},
      {"p", {R"(C:\dir\)"}, R"(p C:\dir\)"},
      {"p", {R"(C:\my dir\)"}, R"(p "C:\my dir\\")"},
      {"p", {R"(a\"b)"}, R"(p a\\\"b)"},
      {"p", {R"(a\\"b c)"}, R"(p "a\\\\\"b c")"},
      {"p", {"gr\xc3\xbc\xc3\x9f \xe6\x97\xa5"}, "p \"gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\""},
      {"p", {"{game}", "--x=1"}, "p {game} --x=1"},
  };
  for (const auto& c : cases) {
    std::string line = term::quoteWindowsArgs(c.prog, c.args);
    EXPECT_EQ(line, c.want);
    std::vector<std::string> all = {c.prog};
    all.insert(all.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(parseWindowsArgs(line), all) << line;
  }
}

}  // namespace

}  // namespace brasken
