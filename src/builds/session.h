// A build of the game, one at a time: its task on a thread of its own, the build folder's lock,
// the build log, cancel and the one way a setup's tree is killed. The screens never read the
// build's own fields: they copy its progress once per frame.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "game/manifest.h"
#include "game/state.h"
#include "platform/os.h"
#include "platform/term.h"

namespace brasken {

// What a build needs, copied when it starts: the task never reads the record, which the UI
// thread may change meanwhile.
struct BuildPlan {
  manifest m;
  state st;            // the game folder, the ticked targets and the build root
  std::string commit;  // the commit, or the release tag, that the build fetches
  std::string repoDir;
  std::string webBase;  // the code host's web front, which serves the source archives
};

// How a build ended.
struct Outcome {
  enum Kind {
    succeeded,          // the setup ran and exited with 0
    failedBeforeSetup,  // a download, the setup command or its start failed
    setupFailed,        // the setup ran and exited with another code
    cancelled,          // cancelled, or left by the screen, before it settled
  };
  Kind kind = failedBeforeSetup;
  int64_t exitCode = 0;  // the setup's, when it ran

  static Outcome ofSetup(int64_t code) { return {code == 0 ? succeeded : setupFailed, code}; }
  // The number that the build log and the diagnostics log show: the setup's exit code, -1 for a
  // build that failed before the setup ran, -2 for a cancelled one.
  int64_t code() const {
    return kind == failedBeforeSetup ? -1 : kind == cancelled ? -2 : exitCode;
  }
  bool operator==(const Outcome&) const = default;
};

// What the screens show of a build, as one frame sees it.
struct Progress {
  // The output panel's rows and the failure screen's tail.
  static constexpr size_t panelLines = 14, tailLines = 12;
  // The newest lines, oldest first; the last one is the line under way.
  std::vector<std::string> lines;
  // The newest lines that show something, oldest first, without the blanks at their ends.
  std::vector<std::string> showing;
  int64_t step = 0, steps = 0;
  std::string stepText;
  std::chrono::system_clock::time_point start;
  std::string reason;
  // What the build waits for, told where the hint is: a download's wait before a new try.
  std::string notice;
  // The setup waits for the user's answer; question is its last line, with what was typed into
  // a terminal that does not echo shown as dots (which the lines show too, and the log never).
  bool asking = false;
  std::string question;

  // Takes lines and showing from all the lines of an output, oldest first.
  template <class Lines>
  void takeLines(const Lines& all);
};

namespace builds {

// The build folder's lock of a game, held for a whole build so that no other launcher (another
// window, a -build run) builds the same game in the same folder meanwhile. An error of kind
// busy when another holder has it.
Result<std::unique_ptr<os::FileLock>> lockBuild(const std::string& root, const std::string& name);
// Whether the lock's holder is the setup of a launcher that ended in the middle of its build,
// being stopped (on Windows the system ends such a setup at once, and this is never so).
bool buildStopping(const std::string& root, const std::string& name);

// Why getting the sources of repo at ref failed, in a sentence the user can act on: the disk,
// a folder that cannot be written, the archive, the code host's answer, and only for a failure
// of the network the advice to check the connection.
std::string fetchReason(const Error& e, const std::string& repo, const std::string& ref);

}  // namespace builds

class BuildSession {
 public:
  BuildSession();
  // Cancels a running build and waits for its task to end.
  ~BuildSession();
  BuildSession(const BuildSession&) = delete;
  BuildSession& operator=(const BuildSession&) = delete;

  // Called on the build's thread once its outcome is settled, with the build's serial number.
  using Ended = std::function<void(int64_t serial, Outcome outcome)>;
  // Starts a build of plan, holding lock (when there is one) until it ends: opens its build
  // log, then runs its task on a thread of its own. Gives the build's serial number. Call only
  // when no build is running.
  int64_t start(BuildPlan plan, std::unique_ptr<os::FileLock> lock, Ended ended);
  // A build has started and not yet settled its outcome.
  bool running() const;
  // The latest build's serial number (0 before the first).
  int64_t serial() const;
  // Whether the latest build was cancelled (also after it ended).
  bool cancelled() const;
  // Cancels the running build: a download breaks off, no further step starts, and the setup's
  // whole tree is killed; returns when that is done.
  void cancel();
  // The same at the launcher's end, giving a setup that is being started a moment to show
  // itself so that it is killed too.
  void stop();
  // The screen left the build's progress: the outcome of the running build counts as cancelled.
  void leave();
  // Waits at most limit for the latest build to end, its log closed; whether it has (also
  // when no build ever ran).
  bool waitEnded(std::chrono::milliseconds limit) const;
  // Copies the latest build's progress into p; false when nothing changed since the last copy.
  bool copy(Progress& p);
  // The latest build's progress as it is now.
  Progress progress() const;
  // The latest build's log file; "" before the first build.
  std::string logPath() const;
  // Every screen line of the latest build, oldest first.
  std::vector<std::string> lines() const;
  // Whether a setup runs that takes what the user types.
  bool takesInput() const;
  // One key the user typed, to the running setup's terminal as a terminal sends it: text as
  // UTF-8, "\r" for Enter, "\x7f" for Backspace, "\x03" for Ctrl+C, "\x04" for Ctrl+D. An
  // error when no setup runs or its terminal takes nothing more.
  Status send(std::string_view key);

 private:
  struct Job;
  std::shared_ptr<Job> current() const;
  void run(const std::shared_ptr<Job>& j, const Ended& ended);
  Outcome runBuild(Job& j);
  bool fetchAll(Job& j, const std::vector<source>& srcs);
  // Runs the setup in its terminal to its end: its output to the feed, what the user types to
  // it, and a watch for its questions. Gives its exit code.
  int64_t runSetup(Job& j, std::unique_ptr<term::Proc> proc);
  void watchQuestions(Job& j, term::Proc& proc, const std::atomic<bool>& over);
  // Settles the outcome and its reason, closes the build log and lets go of the lock.
  Outcome finish(Job& j, Outcome outcome);
  // Marks the job cancelled and kills its setup's tree; waitMs gives a setup being started
  // that long to show its process id.
  void halt(Job& j, int waitMs);

  mutable std::mutex mu_;  // guards job_ and serial_
  std::shared_ptr<Job> job_;
  int64_t serial_ = 0;
  // Held while a setup's tree is killed and while the build task reaps its setup, so that a
  // kill never meets a process id that the system has handed on. Taken before a job's lock.
  std::mutex killMu_;
  // What the last copy saw.
  int64_t copiedSerial_ = 0;
  uint64_t copiedChanges_ = 0;
  // The task of the latest build; joined before the next one starts and by the destructor.
  std::thread task_;
};

template <class Lines>
void Progress::takeLines(const Lines& all) {
  size_t n = all.size();
  lines.clear();
  for (size_t i = n > panelLines ? n - panelLines : 0; i < n; i++) lines.push_back(all[i]);
  // The newest lines that show something; the scan stops as soon as it has them, however
  // long the output.
  showing.clear();
  for (size_t i = n; i > 0 && showing.size() < tailLines; i--) {
    std::string_view l = all[i - 1];
    while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
    if (text::trimSpace(l).empty()) continue;
    showing.emplace_back(l);
  }
  std::reverse(showing.begin(), showing.end());
}

}  // namespace brasken
