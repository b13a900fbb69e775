// The build: sources, the setup in a pseudo terminal, its output, and the outcome.
#include "builds/session.h"

#include <algorithm>
#include <cinttypes>
#include <optional>
#include <thread>

#include "base/i18n.h"
#include "builds/log_writer.h"
#include "builds/output.h"
#include "builds/question.h"
#include "builds/rate.h"
#include "platform/log.h"
#include "platform/term.h"
#include "sources/fetch.h"

namespace brasken {

struct BuildSession::Job {
  BuildPlan plan;
  int64_t serial = 0;
  std::chrono::system_clock::time_point start;
  // Set by cancel; breaks off a download and stops further steps.
  std::atomic<bool> cancelled{false};
  // Set when the screen left the build's progress; the outcome then counts as cancelled.
  std::atomic<bool> abandoned{false};
  // Set once the task has settled the outcome.
  std::atomic<bool> ended{false};
  std::unique_ptr<os::FileLock> lock;
  std::string logPath;

  // The output and the build log, and under the output's lock what else the screen copies:
  // the reason, a download's wait, and the setup's process id.
  Feed feed;
  std::mutex& mu = feed.mu;
  Output& out = feed.out;
  LogWriter& log = feed.log;
  std::string reason;
  std::string notice;
  // The setup while it runs, for what the user types, and whether it waits for an answer.
  std::shared_ptr<term::Proc> proc;
  Question question;
  // Held while a key goes to proc, and by the task before it lets proc end.
  std::mutex inputMu;
  int64_t pid = 0;

  void say(const std::string& text) { feed.say(text); }
  void setReason(const std::string& r) {
    std::lock_guard l(mu);
    reason = r;
    feed.changes++;
  }
  // What the screens show of the build; mu held.
  void fill(Progress& p) const {
    p.takeLines(out.lines);
    p.step = out.step;
    p.steps = out.steps;
    p.stepText = out.stepText;
    p.start = start;
    p.reason = reason;
    p.notice = notice;
    p.asking = question.asking();
    p.question.clear();
    if (p.asking && !p.lines.empty()) {
      // The question is the line under way, or the last line when it ended in a line feed.
      std::string& typedInto = p.lines.back();
      p.question =
          !text::trimSpace(typedInto).empty() || p.showing.empty() ? typedInto : p.showing.back();
      if (size_t n = question.hidden(); n > 0) {
        std::string dots;
        for (size_t i = 0; i < n; i++) dots += "\u2022";
        typedInto += dots;
        p.question += dots;
      }
    }
  }
  // The line under way, which shows a download's progress and never reaches the log.
  void showUnderWay(std::string text) {
    std::lock_guard l(mu);
    out.lines.back() = std::move(text);
    feed.changes++;
  }
  void setNotice(std::string text) {
    std::lock_guard l(mu);
    if (notice == text) return;
    notice = std::move(text);
    feed.changes++;
  }
};

namespace {

std::string now8and6(std::chrono::system_clock::time_point t) {
  std::tm tm = os::localTime(std::chrono::system_clock::to_time_t(t));
  return text::strf("%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

namespace {

std::string lockPath(const std::string& root, const std::string& name) {
  return os::join({root, "logs", name + ".lock"});
}

}  // namespace

namespace builds {

Result<std::unique_ptr<os::FileLock>> lockBuild(const std::string& root, const std::string& name) {
  // A folder that cannot be made fails the lock below, which says why.
  (void)os::mkdirAll(os::join({root, "logs"}), 0755);
  auto lock = os::tryLock(lockPath(root, name));
  // The note only tells another launcher why the lock is held; the lock holds without it.
  if (lock) (void)(*lock)->note("building\n");
  return lock;
}

std::string fetchReason(const Error& e, const std::string& repo, const std::string& ref) {
  switch (e.kind) {
    case Error::noSpace:
      if (e.needed > 0)
        return i18n::tr(
            "The disk is full: {path} could not be written, and at least {size} more are "
            "needed. Free some space and try again.",
            {{"path", e.where},
             {"size", text::strf("%.1f MB", static_cast<double>(e.needed) / 1e6)}});
      return i18n::tr(
          "The disk is full: {path} could not be written. Free some space and try again.",
          {{"path", e.where}});
    case Error::denied:
      return i18n::tr(
          "{path} cannot be written. Allow writing there, or choose another build folder, and "
          "try again.",
          {{"path", e.where}});
    case Error::damaged:
      return i18n::tr("The archive of {repo} that came is damaged. Try again later.",
                      {{"repo", repo}});
    case Error::unsafe:
      return i18n::tr("Unpacking the archive of {repo} stopped at an unsafe name: {name}.",
                      {{"repo", repo}, {"name", e.where}});
    case Error::missing:
      return i18n::tr(
          "The code host has no {ref} of {repo}: the repository or that version does not exist, "
          "or is not public.",
          {{"repo", repo}, {"ref", ref}});
    case Error::network:
      return i18n::tr("Could not download {repo}. Check the internet connection and try again.",
                      {{"repo", repo}});
    default: return i18n::tr("Could not get {repo}: {reason}", {{"repo", repo}, {"reason", e.msg}});
  }
}

bool buildStopping(const std::string& root, const std::string& name) {
  auto text = os::readFile(lockPath(root, name));
  return text && text->starts_with("stopping");
}

}  // namespace builds

BuildSession::BuildSession() = default;

BuildSession::~BuildSession() {
  cancel();
  if (task_.joinable()) task_.join();
}

std::shared_ptr<BuildSession::Job> BuildSession::current() const {
  std::lock_guard l(mu_);
  return job_;
}

int64_t BuildSession::start(BuildPlan plan, std::unique_ptr<os::FileLock> lock, Ended ended) {
  auto j = std::make_shared<Job>();
  j->plan = std::move(plan);
  j->start = std::chrono::system_clock::now();
  j->lock = std::move(lock);
  j->out.stepText = i18n::tr("Getting the brasken's source");
  const BuildPlan& p = j->plan;
  std::string logs = os::join({p.st.Root, "logs"});
  j->logPath = os::join({logs, p.m.name() + "-" + now8and6(j->start) + ".log"});
  if (auto f = os::openTrunc(j->logPath, 0666)) {
    j->log.open(std::move(*f));
    j->log.append(text::strf("brasken installer: %s at %s, %s/%s\ngame: %s\nbuilding in: %s\n",
                             p.m.Repo.c_str(), p.commit.c_str(), osKey, archName, p.st.Game.c_str(),
                             p.repoDir.c_str()));
  }
  {
    std::lock_guard l(mu_);
    j->serial = ++serial_;
    job_ = j;
  }
  // The last build's task has settled its outcome (no build runs); what is left of it is its
  // last steps.
  if (task_.joinable()) task_.join();
  task_ = std::thread([this, j, ended = std::move(ended)] { run(j, ended); });
  return j->serial;
}

void BuildSession::run(const std::shared_ptr<Job>& j, const Ended& ended) {
  Outcome settled = finish(*j, runBuild(*j));
  // The outcome goes on its way before the build counts as ended: whoever sees it ended finds
  // its outcome on the way.
  if (ended) ended(j->serial, settled);
  j->ended = true;
}

bool BuildSession::running() const {
  auto j = current();
  return j && !j->ended;
}

int64_t BuildSession::serial() const {
  std::lock_guard l(mu_);
  return serial_;
}

bool BuildSession::cancelled() const {
  auto j = current();
  return j && j->cancelled;
}

void BuildSession::leave() {
  if (auto j = current(); j && !j->ended) j->abandoned = true;
}

bool BuildSession::waitEnded(std::chrono::milliseconds limit) const {
  auto j = current();
  auto until = std::chrono::steady_clock::now() + limit;
  while (j && !j->ended) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void BuildSession::halt(Job& j, int waitMs) {
  std::lock_guard k(killMu_);
  int64_t pid = 0;
  for (int waited = 0;; waited += 20) {
    {
      std::lock_guard l(j.mu);
      j.cancelled = true;
      pid = j.pid;
    }
    if (pid != 0 || j.ended || waited >= waitMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (pid != 0) term::Kill(pid);
}

void BuildSession::cancel() {
  if (auto j = current()) halt(*j, 0);
}

void BuildSession::stop() {
  if (auto j = current()) halt(*j, 2000);
}

bool BuildSession::copy(Progress& p) {
  auto j = current();
  if (!j) return false;
  std::lock_guard l(j->mu);
  if (j->serial == copiedSerial_ && j->feed.changes == copiedChanges_) return false;
  copiedSerial_ = j->serial;
  copiedChanges_ = j->feed.changes;
  j->fill(p);
  return true;
}

Progress BuildSession::progress() const {
  Progress p;
  if (auto j = current()) {
    std::lock_guard l(j->mu);
    j->fill(p);
  }
  return p;
}

std::string BuildSession::logPath() const {
  auto j = current();
  return j ? j->logPath : "";
}

std::vector<std::string> BuildSession::lines() const {
  auto j = current();
  if (!j) return {};
  std::lock_guard l(j->mu);
  return {j->out.lines.begin(), j->out.lines.end()};
}

// The sources download side by side, a few at a time, and move into their folders one after
// another in their order, so that a folder inside another's ends as the order fills it. The
// first that fails in that order is the build's failure: those after it stop, those before it
// are placed. Gives whether all were placed.
bool BuildSession::fetchAll(Job& j, const std::vector<source>& srcs) {
  constexpr size_t atOnce = 3;
  const BuildPlan& p = j.plan;
  size_t n = srcs.size();
  // Each source's own cancel: the build's, or a failure of one before it in the order.
  std::unique_ptr<std::atomic<bool>[]> stop(new std::atomic<bool>[n]);
  std::unique_ptr<std::atomic<uint64_t>[]> bytes(new std::atomic<uint64_t>[n]);
  for (size_t k = 0; k < n; k++) {
    stop[k] = false;
    bytes[k] = 0;
  }
  // The hooks outlive what came: an incoming source keeps a reference to its own.
  std::vector<DownloadHooks> hooks(n);
  std::vector<std::optional<Result<IncomingPtr>>> got(n);
  // A cancel of the build reaches every source, downloading or being placed.
  std::jthread relay([&](std::stop_token done) {
    while (!done.stop_requested()) {
      if (j.cancelled)
        for (size_t k = 0; k < n; k++) stop[k] = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // The line under way shows how much has arrived of all and how fast; it never reaches the
  // log. Lines said meanwhile go above it.
  std::mutex lineMu;
  RateMeter meter;
  auto underWay = [&] {
    uint64_t sum = 0;
    for (size_t k = 0; k < n; k++) sum += bytes[k];
    meter.add(RateMeter::clock::now(), sum);
    j.showUnderWay(sum > 0 ? builds::progressText(sum, meter.rate()) : "");
  };
  auto sayLine = [&](const std::string& line) {
    std::lock_guard l(lineMu);
    j.showUnderWay("");
    j.say(line + "\n");
    underWay();
  };
  for (size_t k = 0; k < n; k++) {
    hooks[k].cancel = &stop[k];
    hooks[k].progress = [&, k](uint64_t b) {
      bytes[k] = b;
      std::lock_guard l(lineMu);
      underWay();
      j.setNotice("");
    };
    // A wait before a new try is a line of its own in the output and the log, and shows where
    // the hint is until the download moves again; the rate starts afresh after it. Where the
    // build has more than one source the line names its own; the hint, which has one line of
    // the window, keeps its room for what happened.
    hooks[k].notice = [&, k](const std::string& line) {
      {
        std::lock_guard l(lineMu);
        meter = RateMeter{};
      }
      sayLine("  " + (n > 1 ? srcs[k].Repo + ": " + line : line));
      j.setNotice(line);
    };
  }
  std::mutex startMu;
  size_t next = 0;
  auto work = [&] {
    for (;;) {
      size_t k;
      {
        // The sources start in their order, and their lines come in it.
        std::lock_guard l(startMu);
        if ((k = next++) >= n) return;
        if (!stop[k])
          sayLine(i18n::tr("Downloading {repo} ({ref})",
                           {{"repo", srcs[k].Repo}, {"ref", srcs[k].Ref}}));
      }
      Result<IncomingPtr> r = fail("cancelled");
      if (!stop[k]) {
        const source& s = srcs[k];
        r = sources::prepare(p.webBase, s.Repo, s.Ref, os::join({p.st.Root, s.Dir}), hooks[k]);
      }
      if (!r)
        for (size_t m = k + 1; m < n; m++) stop[m] = true;
      // Only this worker fills this place, and the workers end before the places are read.
      got[k] = std::move(r);
    }
  };
  {
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < std::min(atOnce, n); w++) workers.emplace_back(work);
  }
  j.showUnderWay("");
  j.setNotice("");
  for (size_t k = 0; k < n; k++) {
    if (j.cancelled) return false;
    const source& s = srcs[k];
    Result<Fetched> st =
        got[k]->has_value() ? sources::place(***got[k]) : Result<Fetched>(fail(got[k]->error()));
    if (st && st->fromKept)
      j.say("  " + i18n::tr("unpacked from the archive kept since an earlier download") + "\n");
    if (!st) {
      // A cancel breaks the download off; that is no failure to tell of.
      if (j.cancelled) return false;
      j.say(st.error().msg + "\n");
      j.setReason(builds::fetchReason(st.error(), s.Repo, s.Ref));
      return false;
    }
  }
  return true;
}

Outcome BuildSession::runBuild(Job& j) {
  const BuildPlan& p = j.plan;
  std::vector<source> srcs = {{p.m.Repo, p.commit, p.m.name()}};
  srcs.insert(srcs.end(), p.m.Sources.begin(), p.m.Sources.end());
  if (!fetchAll(j, srcs)) return Outcome{Outcome::failedBeforeSetup};
  if (j.cancelled) return Outcome{Outcome::failedBeforeSetup};

  std::vector<std::string> cmd = game::perOS(p.m.Setup, osKey);
  std::string choices =
      text::joinText(p.m.picked(p.st.Picked.value_or(std::vector<std::string>{})), ",");
  for (auto& item : cmd)
    item = text::replaceAll(text::replaceAll(item, "{game}", p.st.Game), "{choices}", choices);
  if (cmd.empty()) {
    j.setReason(i18n::tr("This installer has no setup command for {system}.", {{"system", osKey}}));
    return Outcome{Outcome::failedBeforeSetup};
  }
  j.say("\n> " + text::joinText(cmd, " ") + "\n");
  if (j.cancelled) return Outcome{Outcome::failedBeforeSetup};

  // The setup's tree holds the build folder's lock as long as any of it runs, also when the
  // launcher ends in the middle of the build.
  auto proc = term::Start(p.repoDir, cmd[0], std::vector<std::string>(cmd.begin() + 1, cmd.end()),
                          j.lock.get());
  if (!proc) {
    j.say(proc.error().msg + "\n");
    j.setReason(i18n::tr("Could not start the setup: {reason}", {{"reason", proc.error().msg}}));
    return Outcome{Outcome::failedBeforeSetup};
  }
  return Outcome::ofSetup(runSetup(j, std::move(*proc)));
}

int64_t BuildSession::runSetup(Job& j, std::unique_ptr<term::Proc> started) {
  std::shared_ptr<term::Proc> proc = std::move(started);
  bool killNow;
  {
    std::lock_guard l(j.mu);
    j.pid = proc->Pid;
    j.proc = proc;
    j.question = Question(std::chrono::steady_clock::now());
    // A cancel that came while the setup was starting found no process to kill.
    killNow = j.cancelled;
  }
  if (killNow) halt(j, 0);

  std::atomic<bool> over{false};
  std::thread watch([&] { watchQuestions(j, *proc, over); });
  char buf[4096];
  for (;;) {
    auto n = proc->Read(buf, sizeof buf);
    if (n && *n > 0) {
      {
        std::lock_guard l(j.mu);
        j.question.heard(std::chrono::steady_clock::now());
      }
      j.feed.take(std::string_view(buf, *n));
    }
    if (!n || *n == 0) break;
  }
  over = true;
  watch.join();
  j.feed.takeRest();
  {
    // No key goes to the setup once it has ended.
    std::lock_guard in(j.inputMu);
    std::lock_guard l(j.mu);
    j.proc.reset();
    j.question = Question();
    j.feed.changes++;
  }
  // The setup has ended; its pid leaves the job before the process is reaped, and not while a
  // kill of it is under way.
  std::lock_guard k(killMu_);
  {
    std::lock_guard l(j.mu);
    j.pid = 0;
  }
  return proc->Wait();
}

void BuildSession::watchQuestions(Job& j, term::Proc& proc, const std::atomic<bool>& over) {
  using namespace std::chrono;
  while (!over) {
    std::this_thread::sleep_for(milliseconds(50));
    {
      std::lock_guard l(j.mu);
      if (!j.question.due(steady_clock::now())) continue;
    }
    // Asked outside the lock: the system's answer walks /proc.
    std::optional<bool> reading = proc.Reading();
    bool echo = proc.Echoing();
    std::lock_guard l(j.mu);
    if (j.question.settle(reading, j.out.lineUnderWayAsks(), echo, steady_clock::now()))
      j.feed.changes++;
  }
}

bool BuildSession::takesInput() const {
  auto j = current();
  if (!j) return false;
  std::lock_guard l(j->mu);
  return j->proc != nullptr;
}

Status BuildSession::send(std::string_view key) {
  auto j = current();
  if (!j) return fail("no build runs");
  std::lock_guard in(j->inputMu);
  std::shared_ptr<term::Proc> proc;
  {
    std::lock_guard l(j->mu);
    proc = j->proc;
  }
  if (!proc) return fail("the setup is not running");
  bool echo = proc->Echoing();
  auto put = proc->Write(key.data(), key.size());
  if (!put) return fail(put.error());
  if (*put < key.size()) return fail("the setup takes no more input");
  std::lock_guard l(j->mu);
  j->question.typed(key, echo, std::chrono::steady_clock::now());
  j->feed.changes++;
  return {};
}

Outcome BuildSession::finish(Job& j, Outcome outcome) {
  if (j.cancelled || j.abandoned) outcome = Outcome{Outcome::cancelled};
  int64_t settled = outcome.code();
  std::string why;
  {
    std::lock_guard l(j.mu);
    j.pid = 0;
    // The setup's own reason starts with a capital as a sentence does; the launcher's own
    // reasons are whole sentences already, some starting with a repository's name.
    if (j.reason.empty()) j.reason = text::upperFirst(j.out.stopReason());
    if (j.reason.empty() && settled != 0)
      j.reason =
          i18n::tr("The setup ended with exit code {code}.", {{"code", std::to_string(settled)}});
    why = j.reason;
    j.feed.changes++;
  }
  auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - j.start)
          .count();
  if (j.log.isOpen()) {
    j.log.append(
        text::strf("\n== exit code %" PRId64 " after %s\n", settled, text::duration(secs).c_str()));
    // A build log that fails its last write loses only its end: the outcome stands and shows.
    (void)j.log.close();
    diag::note("setup exit %" PRId64 ": %s (its output: %s)", settled, why.c_str(),
               j.logPath.c_str());
  } else {
    diag::note("setup exit %" PRId64 ": %s", settled, why.c_str());
  }
  j.lock.reset();
  return outcome;
}

}  // namespace brasken
