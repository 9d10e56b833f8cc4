// The bash completion file, run by bash as the shell would: the words of a command line in,
// the completions out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quorvan::startup {
namespace {

using quorvan::testing::TempDir;

struct Completion {
  int status = -1;
  std::vector<std::string> words;  // sorted
};

// Sources the completion file in a bash without start-up files, in the directory dir, sets
// COMP_WORDS and COMP_CWORD (the last word is the one completed), calls the function that the
// file registered for quorvan and returns COMPREPLY.
Completion complete(const std::string& dir, const std::vector<std::string>& words) {
  const std::string script =
      "source \"$1\" || exit 3\n"
      "registered=$(complete -p quorvan) || exit 4\n"
      "[[ $registered == 'complete -F '*' quorvan' ]] || exit 5\n"
      "fn=${registered#complete -F }; fn=${fn% quorvan}\n"
      "shift\n"
      "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
      "\"$fn\" quorvan \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\" || exit 6\n"
      "((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  std::vector<std::string> args{"bash", "--norc", "--noprofile", "-c", script, "bash", QUORVAN_COMPLETION_SOURCE};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  Completion c;
  int out[2];
  if (pipe(out) != 0) return c;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "bash", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  if (rc != 0) return c;
  int status = 0;
  waitpid(pid, &status, 0);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    c.words.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  std::sort(c.words.begin(), c.words.end());
  return c;
}

using Words = std::vector<std::string>;

// Every option the program declares, and -h and -help, complete from nothing; with two dashes
// they complete in that form.
TEST(BashCompletion, OffersEveryDeclaredOption) {
  TempDir dir;
  Words single{"-h", "-help"}, dashed{"--help"};
  for (const Flag& f : declareOptions("quorvan", "config.json").flags) {
    single.push_back("-" + f.name);
    dashed.push_back("--" + f.name);
  }
  std::sort(single.begin(), single.end());
  std::sort(dashed.begin(), dashed.end());
  const Completion all = complete(dir.path(), {"quorvan", ""});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.words, single);
  EXPECT_EQ(complete(dir.path(), {"quorvan", "-"}).words, single);
  EXPECT_EQ(complete(dir.path(), {"quorvan", "--"}).words, dashed);
}

TEST(BashCompletion, Table) {
  TempDir dir;
  for (const char* name : {"a.json", "b.txt"}) close(open((dir / name).c_str(), O_WRONLY | O_CREAT, 0600));
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);

  struct Case {
    Words line;  // the command line's words, the last one being completed
    Words want;
  };
  const Case cases[] = {
      {{"quorvan", "-c"}, {"-config", "-cookie"}},
      {{"quorvan", "--o"}, {"--offline"}},
      {{"quorvan", "-v"}, {"-version"}},
      {{"quorvan", "-x"}, {}},
      // File names after -config, in every spelling of the option and of its value.
      {{"quorvan", "-config", ""}, {"a.json", "b.txt", "sub"}},
      {{"quorvan", "--config", "a"}, {"a.json"}},
      {{"quorvan", "-config", "=", ""}, {"a.json", "b.txt", "sub"}},
      {{"quorvan", "-config", "=", "s"}, {"sub"}},
      {{"quorvan", "-config=b"}, {"-config=b.txt"}},
      {{"quorvan", "-demo", "-config", "nothing-like-it"}, {}},
      // A cookie is typed, not completed; a switch takes true or false after "=", and never
      // the next word.
      {{"quorvan", "-cookie", ""}, {}},
      {{"quorvan", "-demo", "=", ""}, {"false", "true"}},
      {{"quorvan", "--api", "=", "t"}, {"true"}},
      {{"quorvan", "-offline=f"}, {"-offline=false"}},
      {{"quorvan", "-demo", "-o"}, {"-offline"}},
      // The options go on after a value, and end at "--" or at the first other argument.
      {{"quorvan", "-config", "a.json", "-d"}, {"-demo"}},
      {{"quorvan", "-config", "=", "a.json", "-d"}, {"-demo"}},
      {{"quorvan", "--", "-d"}, {}},
      {{"quorvan", "extra", "-d"}, {}},
      {{"quorvan", "-demo", "extra", ""}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& w : c.line) line += "[" + w + "]";
    SCOPED_TRACE(line);
    const Completion got = complete(dir.path(), c.line);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.words, c.want);
  }
}

}  // namespace
}  // namespace quorvan::startup
