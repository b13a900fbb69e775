// The build: sources, the setup in a pseudo terminal, its output, and the outcome.
#include "build/session.h"

#include <re2/re2.h>

#include <array>
#include <bit>
#include <cinttypes>
#include <cstring>
#include <thread>

#include "app/app.h"
#include "app/diagnostics.h"
#include "app/settings.h"
#include "base/text.h"
#include "platform/term.h"
#include "sources/fetch.h"

namespace {

// A progress line: "[3/11] Building the tools". Lines are matched trimmed, so the text after
// the blanks begins with something that is not a blank, and (\S.*) takes exactly the lines and
// the text that (.+) would. Written so, the pattern has one way through, which RE2 follows in
// one pass when it hands out the parts: four times as fast as with (.+), which a blank could
// begin.
const RE2 stepRe(R"(^\[(\d+)/(\d+)\]\s*(\S.*)$)");

// Whether a trimmed line has the shape that the progress pattern takes: "[", digits, "/",
// digits, "]" and something after. The pattern, not this, reads the line.
bool stepShaped(std::string_view t) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') i++;
    return i > from;
  };
  if (t.empty() || t[0] != '[') return false;
  i = 1;
  if (!digits() || i >= t.size() || t[i] != '/') return false;
  i++;
  if (!digits() || i >= t.size() || t[i] != ']') return false;
  return i + 1 < t.size();
}

const char* const stopMarker = "Setup stopped:";
// An unfinished line longer than this keeps its beginning only: the screen shows one line,
// and memory stays bounded whatever the setup prints without a line end. The build log keeps
// everything.
constexpr size_t maxLine = 16384;
constexpr size_t maxLines = 5000;

// The bytes that end a run of plain text on screen: control bytes, DEL and the start of UTF-8.
constexpr auto special = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; c++) t[static_cast<size_t>(c)] = true;
  for (int c = 0x7f; c < 256; c++) t[static_cast<size_t>(c)] = true;
  return t;
}();

// Sixteen bytes compared at once: the compiler's vector types give one comparison per group on
// any processor it targets (SSE2 on x86-64), with no code per architecture.
typedef signed char bytes16 __attribute__((vector_size(16)));

bytes16 load16(const char* p) {
  bytes16 v;
  std::memcpy(&v, p, 16);
  return v;
}

// A comparison's lanes as two integers, byte 0 lowest in the first: a lane that held is 0xFF.
static_assert(std::endian::native == std::endian::little);
struct Lanes {
  uint64_t lo, hi;
};
Lanes lanes(bytes16 hit) {
  Lanes l;
  std::memcpy(&l, &hit, 16);
  return l;
}

// The special bytes among sixteen, as lanes of 0xFF. Shifted by 0x60, the printable bytes
// 0x20-0x7e become the lowest signed values (-128 to -34) and every special byte lies above
// them, so one addition and one comparison find them all.
bytes16 specialLanes(bytes16 v) {
  typedef unsigned char ubytes16 __attribute__((vector_size(16)));
  auto shifted = reinterpret_cast<bytes16>(reinterpret_cast<ubytes16>(v) + 0x60);
  return shifted > -34;
}

// The offset of the first special byte that a comparison found; at least one lane holds.
size_t firstLane(bytes16 hit) {
  Lanes l = lanes(hit);
  if (l.lo != 0) return static_cast<size_t>(std::countr_zero(l.lo)) / 8;
  return 8 + static_cast<size_t>(std::countr_zero(l.hi)) / 8;
}

// The length of the run of bytes at p that are not special, thirty-two bytes a time while
// none of them is one.
size_t plainRun(const char* p, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    bytes16 a = specialLanes(load16(p + i));
    bytes16 b = specialLanes(load16(p + i + 16));
    Lanes any = lanes(a | b);
    if ((any.lo | any.hi) == 0) continue;
    Lanes first = lanes(a);
    return (first.lo | first.hi) != 0 ? i + firstLane(a) : i + 16 + firstLane(b);
  }
  for (; i + 16 <= n; i += 16) {
    bytes16 a = specialLanes(load16(p + i));
    Lanes any = lanes(a);
    if ((any.lo | any.hi) != 0) return i + firstLane(a);
  }
  while (i < n && !special[static_cast<unsigned char>(p[i])]) i++;
  return i;
}

// The last c in s[from, end), or npos; sixteen bytes a time from the end.
size_t lastByte(std::string_view s, char c, size_t from, size_t end) {
  size_t i = std::min(end, s.size());
  while (i >= from + 16) {
    Lanes hit = lanes(load16(s.data() + i - 16) == static_cast<signed char>(c));
    if (hit.hi != 0) return i - 16 + 8 + 7 - static_cast<size_t>(std::countl_zero(hit.hi)) / 8;
    if (hit.lo != 0) return i - 16 + 7 - static_cast<size_t>(std::countl_zero(hit.lo)) / 8;
    i -= 16;
  }
  while (i > from) {
    if (s[--i] == c) return i;
  }
  return std::string_view::npos;
}

int64_t readCount(std::string_view digits) {
  int64_t v = 0;
  for (char c : digits) {
    if (v > (INT64_MAX - (c - '0')) / 10) return INT64_MAX;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string now8and6(std::chrono::system_clock::time_point t) {
  std::tm tm = localTime(std::chrono::system_clock::to_time_t(t));
  return strf("%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
              tm.tm_min, tm.tm_sec);
}

}  // namespace

std::string takeWhole(std::string& carry, std::string_view chunk) {
  std::string buf;
  return std::string(takeWhole(carry, chunk, buf));
}

namespace {

// Output held back for the next chunk is at most this long; past it, it is passed on as it is,
// so that memory and time stay bounded whatever the setup prints.
constexpr size_t maxHeld = 4096;

// Whether s[from, to) holds only complete escape sequences that leave no trace once gone
// (cursor moves that become blanks or a line end do not count).
bool onlyVanishing(std::string_view s, size_t from, size_t to) {
  for (size_t i = from; i < to;) {
    if (s[i] != '\x1b') return false;
    // Judged on all that follows: a string command ends at the next ESC, which may be the one
    // held back at `to`. One that runs on past `to` goes whole, whatever comes.
    size_t len = term::escapeLength(std::string_view(s).substr(i));
    if (len == 0 || i + len > to) return true;
    if (term::escapeTrace(s.substr(i, len)).kind != term::Trace::nothing) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::string_view takeWhole(std::string& carry, std::string_view chunk, std::string& buf) {
  // Most chunks follow one that ended whole: they are passed on where they lie, with no copy.
  std::string_view s = chunk;
  if (!carry.empty()) {
    buf.assign(carry);
    buf.append(chunk);
    s = buf;
  }
  carry.clear();
  size_t keep = s.size();
  // Nothing before the last line feed is held back: no sequence goes on past a line feed, and
  // a CR followed by one has its line end. Only the end of the last line is searched.
  size_t lf = lastByte(s, '\n', 0, s.size());
  size_t from = lf == std::string_view::npos ? 0 : lf + 1;
  // An escape sequence that has not ended yet: only the last ESC can begin one, as every
  // sequence ends at the next ESC at the latest.
  size_t esc = lastByte(s, '\x1b', from, s.size());
  if (esc != std::string::npos && s.size() - esc <= maxHeld &&
      term::escapeLength(s.substr(esc)) == 0)
    keep = esc;
  // A CR whose LF may follow in the next chunk, also when sequences that vanish stand between.
  // A CR inside a string command (a title) is the command's, which swallows it: the last CR
  // outside one counts.
  if (keep > 0) {
    size_t cr = lastByte(s, '\r', from, keep);
    while (cr != std::string::npos && cr > 0 && s.size() - cr <= maxHeld) {
      size_t e = lastByte(s, '\x1b', from, cr);
      if (e == std::string::npos || e + 1 >= s.size() || s[e + 1] == 0 ||
          !std::strchr("]PX^_", s[e + 1]))
        break;
      size_t len = term::escapeLength(s.substr(e, keep - e));
      if (len != 0 && e + len <= cr) break;
      cr = lastByte(s, '\r', from, e);
    }
    if (cr != std::string::npos && s.size() - cr <= maxHeld && onlyVanishing(s, cr + 1, keep))
      keep = cr;
  }
  // A UTF-8 character cut in two, as the chunk's end breaks it off.
  if (keep == s.size()) keep = term::brokenFrom(s, 0, s.size());
  carry.assign(s.substr(keep));
  return s.substr(0, keep);
}

void App::out(BuildJob& j, std::string_view s) {
  // The log gets the text as the cleaner gives it, with every CR a line end (a CR LF one), so
  // that every redraw of a line stays. Plain text goes over in runs, from logFrom up to the
  // next byte that changes; a CR waits until it is known whether an LF follows.
  std::string* log = j.log.gathering();
  size_t logFrom = 0;
  bool logCR = false;
  auto logText = [&](const char* p, size_t n) {
    if (log == nullptr || n == 0) return;
    if (logCR && p[0] != '\n') log->push_back('\n');
    logCR = false;
    log->append(p, n);
  };
  auto logUpTo = [&](size_t to) {
    logText(s.data() + logFrom, to - logFrom);
    logFrom = to;
  };

  {
    std::lock_guard lock(mu);
    bool current = job.get() == &j;
    // A build whose fields a newer build has taken over still follows its own failure marker.
    std::string* cur = current ? &lines.back() : &j.ownLine;
    // A line can hold the failure marker only if the chunk does, or the line began in an
    // earlier chunk, or something that takes bytes away (an escape sequence, a backspace, a
    // control that shows nothing) came within it: otherwise the search of every line is spared.
    bool mayHoldMarker = s.find(stopMarker) != std::string_view::npos;
    bool touched = true;
    bool stepSeen = false;
    auto finishLine = [&] {
      if ((mayHoldMarker || touched) && cur->find(stopMarker) != std::string::npos)
        j.lastStop = *cur;
      touched = false;
      if (!current) {
        cur->clear();
        return;
      }
      // Only the chunk's last progress line shows, so the pattern runs once a chunk, on the
      // last line that has a progress line's shape (a ninja build prints nothing else).
      auto lead = cur->empty() ? 0 : static_cast<unsigned char>(cur->front());
      if ((lead == '[' || lead == ' ' || lead >= 0x80) && stepShaped(trimSpace(*cur))) {
        j.stepLine.assign(*cur);
        stepSeen = true;
      }
      // Past the cap the oldest line's storage is reused for the new one, so that a long
      // build costs no allocation per line.
      cur = lines.size() >= maxLines ? &lines.rotate() : &lines.emplace_back();
    };
    // Text that shows: a CR before it starts the line anew, as on a terminal.
    auto startShowing = [&] {
      if (j.crPending) {
        cur->clear();
        j.crPending = false;
      }
    };
    size_t seqEnd = 0;  // where the last escape sequence ended
    for (size_t i = 0; i < s.size();) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '\n') {
        j.crPending = false;
        finishLine();
        i++;
        continue;
      }
      if (c == '\r') {
        // Back to the line's start: what comes next writes the line anew. A line end that
        // comes first keeps the line ("text\r\r\n", as a terminal echoes "\r\n").
        logUpTo(i);
        if (log != nullptr && logCR) log->push_back('\n');
        logCR = true;
        logFrom = i + 1;
        j.crPending = true;
        i++;
        continue;
      }
      if (c == 0x1b) {
        // An escape sequence goes; a cursor move may leave blanks or end the line. A character
        // that it breaks off has shown one replacement character per byte on screen already.
        touched = true;
        size_t cut = term::brokenFrom(s, seqEnd, i);
        logUpTo(cut);
        for (size_t k = cut; k < i; k++) logText("\xEF\xBF\xBD", 3);
        size_t len = term::escapeLength(s.substr(i));
        // Cut off by the chunk's end: the rest is the sequence's and goes with it.
        if (len == 0) len = s.size() - i;
        term::Trace t = term::escapeTrace(s.substr(i, len));
        i += len;
        seqEnd = logFrom = i;
        if (t.kind == term::Trace::lineEnd) {
          logText("\n", 1);
          j.crPending = false;
          finishLine();
        } else if (t.kind == term::Trace::blanks) {
          static const std::string blanks(256, ' ');
          for (size_t left = t.count; left > 0;) {
            size_t n = std::min(left, blanks.size());
            logText(blanks.data(), n);
            left -= n;
          }
          startShowing();
          if (cur->size() < maxLine) cur->append(std::min(t.count, maxLine - cur->size()), ' ');
        }
        continue;
      }
      if (c < 0x20 && c != '\t' && c != '\b') {
        // BEL, SO, SI and the other controls show nothing.
        touched = true;
        i++;
        continue;
      }
      startShowing();
      if (c == '\t') {
        if (cur->size() < maxLine) cur->append("    ");
        i++;
        continue;
      }
      if (c == '\b') {
        touched = true;
        // Back one character: it goes, and what follows takes its place, so that a spinner
        // ("|\b/\b-") shows its latest state as a terminal does.
        while (!cur->empty() && (static_cast<unsigned char>(cur->back()) & 0xC0) == 0x80)
          cur->pop_back();
        if (!cur->empty()) cur->pop_back();
        i++;
        continue;
      }
      if (c == 0x7f) {
        touched = true;
        i++;
        continue;
      }
      if (c >= 0x80) {
        Rune r = decodeRune(s, i);
        if (cur->size() < maxLine) {
          if (r.r == 0xFFFD && r.len == 1)
            appendRune(*cur, 0xFFFD);
          else
            cur->append(s.substr(i, r.len));
        }
        i += r.len;
        continue;
      }
      // A run of plain ASCII goes in at once.
      size_t e = i + 1 + plainRun(s.data() + i + 1, s.size() - i - 1);
      if (cur->size() < maxLine) cur->append(s.data() + i, std::min(e - i, maxLine - cur->size()));
      i = e;
    }
    while (current && lines.size() > maxLines) lines.pop_front();
    if (stepSeen) {
      std::string_view trimmed = trimSpace(j.stepLine);
      re2::StringPiece a, b, rest;
      if (RE2::FullMatch(re2::StringPiece(trimmed.data(), trimmed.size()), stepRe, &a, &b, &rest)) {
        step = readCount(std::string_view(a.data(), a.size()));
        steps = readCount(std::string_view(b.data(), b.size()));
        stepText.assign(rest.data(), rest.size());
      }
    }
  }
  logUpTo(s.size());
  if (log != nullptr && logCR) log->push_back('\n');
  // Outside the lock: handing over may wait for a slow disk, and the screen must not.
  j.log.flushIfDue();
}

void App::take(BuildJob& j, std::string_view chunk) {
  std::string_view whole = takeWhole(j.carry, chunk, j.whole);
  if (!whole.empty()) out(j, whole);
}

void App::takeRest(BuildJob& j) {
  if (j.carry.empty()) return;
  std::string rest = std::move(j.carry);
  j.carry.clear();
  out(j, rest);
}

void App::setReason(const std::string& s) {
  std::lock_guard lock(mu);
  reason = s;
}

void App::build() {
  if (!m.isGame(st.Game)) return;
  // A cancelled build's task may still be unpacking into the same folders or have its setup
  // just starting: the new build waits for it to end, which takes moments.
  {
    std::lock_guard lock(mu);
    if (job && !job->ended) {
      buildWaiting = true;
      msg = "Waiting for the last build to stop\u2026";
      return;
    }
  }
  buildWaiting = false;
  // Another launcher (a second window, or a -build run) building this game in the same
  // folder would have two setups write over each other.
  std::string logs = join({st.Root, "logs"});
  (void)mkdirAll(logs, 0755);
  bool busy = false;
  auto held = tryLock(join({logs, m.name() + ".lock"}), busy);
  if (!held && busy) {
    msg = "Another installer is building this game. Build again once it has finished.";
    return;
  }
  save();

  auto j = std::make_shared<BuildJob>();
  j->m = m;
  j->st = st;
  j->commit = commit;
  j->root = st.Root;
  j->repoDir = repoDir();
  j->start = std::chrono::system_clock::now();
  // A lock that cannot be taken for another reason (a folder that cannot be written) does not
  // stop the build: it then fails with the system's own words where it writes.
  if (held) j->lock = std::move(*held);
  {
    std::lock_guard lock(mu);
    scr = scWork;
    msg.clear();
    details = false;
    lines.assign(1, "");
    step = steps = 0;
    stepText = "Getting the brasken's source";
    reason.clear();
    start = j->start;
    pid = 0;
    job = j;
  }

  logPath = join({logs, m.name() + "-" + now8and6(j->start) + ".log"});
  j->logPath = logPath;
  if (auto f = openTrunc(logPath, 0666)) {
    j->log.open(std::move(*f));
    j->log.append(strf("brasken installer: %s at %s, %s/%s\ngame: %s\nbuilding in: %s\n",
                       m.Repo.c_str(), j->commit.c_str(), osKey, archName, j->st.Game.c_str(),
                       j->repoDir.c_str()));
  }

  std::thread([this, j] {
    int64_t code = runBuild(*j);
    finish(*j, code);
  }).detach();
}

void LogWriter::open(OutFile f) {
  (void)close();
  f_ = std::move(f);
  error_ = {};
  closing_ = false;
  open_ = true;
  handed_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { run(); });
}

void LogWriter::append(std::string_view s) {
  if (!open_) return;
  gathered_.append(s);
  flushIfDue();
}

void LogWriter::flushIfDue() {
  if (gathered_.size() >= (1u << 20) ||
      std::chrono::steady_clock::now() - handed_ >= std::chrono::milliseconds(250))
    flush();
}

void LogWriter::flush() {
  handed_ = std::chrono::steady_clock::now();
  if (!open_ || gathered_.empty()) return;
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return pending_.size() < (4u << 20); });
    // The buffers change hands rather than being copied, once the writer keeps up.
    if (pending_.empty()) {
      pending_.swap(gathered_);
    } else {
      pending_.append(gathered_);
    }
  }
  gathered_.clear();
  cv_.notify_all();
}

void LogWriter::run() {
  std::string out;
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return !pending_.empty() || closing_; });
    if (pending_.empty()) return;
    out.swap(pending_);
    lock.unlock();
    cv_.notify_all();
    Status st = f_.write(out);
    out.clear();
    lock.lock();
    if (!st && error_) error_ = st;
  }
}

Status LogWriter::close() {
  if (!open_) return {};
  flush();
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  cv_.notify_all();
  thread_.join();
  open_ = false;
  Status st = f_.close();
  std::lock_guard lock(mu_);
  return error_ ? st : error_;
}

void RateMeter::add(clock::time_point at, uint64_t bytes) {
  seen_.emplace_back(at, bytes);
  // A window of five seconds: long enough to smooth bursts, short enough to follow a change.
  while (seen_.size() > 2 && at - seen_[1].first >= std::chrono::seconds(5)) seen_.pop_front();
}

std::optional<double> RateMeter::rate() const {
  if (seen_.size() < 2) return std::nullopt;
  double secs = std::chrono::duration<double>(seen_.back().first - seen_.front().first).count();
  if (secs < 1) return std::nullopt;
  return static_cast<double>(seen_.back().second - seen_.front().second) / secs;
}

std::string progressText(uint64_t bytes, std::optional<double> rate) {
  std::string s = strf("  %.1f MB", static_cast<double>(bytes) / 1e6);
  if (rate) s += strf("  %.1f MB/s", *rate / 1e6);
  return s;
}

int64_t App::runBuild(BuildJob& j) {
  auto reasonIfCurrent = [&](const std::string& r) {
    std::lock_guard lock(mu);
    if (job.get() == &j) reason = r;
  };

  std::vector<source> srcs = {{j.m.Repo, j.commit, j.m.name()}};
  srcs.insert(srcs.end(), j.m.Sources.begin(), j.m.Sources.end());
  for (const auto& s : srcs) {
    if (j.cancelled) return -1;
    out(j, strf("Downloading %s (%s)\n", s.Repo.c_str(), s.Ref.c_str()));
    // The line in progress shows how much has arrived and how fast; it never reaches the log.
    RateMeter meter;
    auto progress = [this, &j, &meter](uint64_t bytes) {
      meter.add(RateMeter::clock::now(), bytes);
      std::string line = progressText(bytes, meter.rate());
      std::lock_guard lock(mu);
      if (job.get() == &j) lines.back() = std::move(line);
    };
    bool fromKept = false;
    Status st = fetch(s.Repo, s.Ref, join({j.root, s.Dir}), &j.cancelled, progress, &fromKept);
    {
      std::lock_guard lock(mu);
      if (job.get() == &j) lines.back().clear();
    }
    if (st && fromKept) out(j, "  unpacked from the archive kept since an earlier download\n");
    if (!st) {
      // A cancel breaks the download off; that is no failure to tell of.
      if (j.cancelled) return -1;
      out(j, st.error().msg + "\n");
      reasonIfCurrent("Could not download " + s.Repo +
                      ". Check the internet connection and try again.");
      return -1;
    }
  }
  if (j.cancelled) return -1;

  std::vector<std::string> cmd = perOS(j.m.Setup, osKey);
  std::string choices = joinText(j.m.picked(j.st.Picked.value_or(std::vector<std::string>{})), ",");
  for (auto& item : cmd)
    item = replaceAll(replaceAll(item, "{game}", j.st.Game), "{choices}", choices);
  if (cmd.empty()) {
    reasonIfCurrent(strf("This installer has no setup command for %s.", osKey));
    return -1;
  }
  out(j, "\n> " + joinText(cmd, " ") + "\n");
  if (j.cancelled) return -1;

  auto proc = term::Start(j.repoDir, cmd[0], std::vector<std::string>(cmd.begin() + 1, cmd.end()));
  if (!proc) {
    out(j, proc.error().msg + "\n");
    reasonIfCurrent("Could not start the setup: " + proc.error().msg);
    return -1;
  }
  bool killNow;
  {
    std::lock_guard lock(mu);
    if (job.get() == &j) pid = (*proc)->Pid;
    // A cancel that came while the setup was starting found no process to kill.
    killNow = j.cancelled;
  }
  if (killNow) {
    std::lock_guard k(killMu);
    term::Kill((*proc)->Pid);
  }

  char buf[4096];
  for (;;) {
    auto n = (*proc)->Read(buf, sizeof buf);
    if (n && *n > 0) {
      take(j, std::string_view(buf, *n));
    }
    if (!n || *n == 0) break;
  }
  takeRest(j);
  // The setup has ended; its pid leaves the record before the process is reaped, and not
  // while a kill of it is under way.
  std::lock_guard k(killMu);
  {
    std::lock_guard lock(mu);
    if (job.get() == &j) pid = 0;
  }
  return (*proc)->Wait();
}

void App::finish(BuildJob& j, int64_t code) {
  std::string why;
  {
    std::lock_guard lock(mu);
    bool current = job.get() == &j;
    if (current) pid = 0;
    int64_t settled = current && scr == scWork && !j.cancelled ? code : -2;
    if (current) {
      auto jp = job;
      later.push_back([this, jp, settled] { buildEnded(*jp, settled); });
      if (reason.empty()) {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
          size_t k = it->find(stopMarker);
          if (k != std::string::npos) {
            reason =
                std::string(trimSpace(std::string_view(*it).substr(k + std::strlen(stopMarker))));
            break;
          }
        }
      }
      if (reason.empty() && settled != 0)
        reason = strf("The setup ended with exit code %" PRId64 ".", settled);
      if (!reason.empty()) reason = upperFirst(reason);
      why = reason;
    } else {
      // A newer build owns the record's fields: this one only settles its own log.
      if (size_t k = j.lastStop.find(stopMarker); k != std::string::npos)
        why = std::string(
            trimSpace(std::string_view(j.lastStop).substr(k + std::strlen(stopMarker))));
      if (why.empty()) why = strf("The setup ended with exit code %" PRId64 ".", settled);
      why = upperFirst(why);
    }
    auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - j.start)
            .count();
    if (j.log.isOpen()) {
      j.log.append(strf("\n== exit code %" PRId64 " after %s\n", settled, duration(secs).c_str()));
      (void)j.log.close();
      note("setup exit %" PRId64 ": %s (its output: %s)", settled, why.c_str(), j.logPath.c_str());
    } else {
      note("setup exit %" PRId64 ": %s", settled, why.c_str());
    }
    j.lock.reset();
    j.ended = true;
  }
}

void App::buildEnded(BuildJob& j, int64_t code) {
  findLaunchers();
  if (job.get() != &j) return;
  if (code == 0 && !launchers.empty()) {
    st.Built = j.commit;
    save();
  }
  // A cancel that came after the task settled leaves the screen as the cancel set it.
  if (j.cancelled) return;
  if (code == 0 && !launchers.empty()) {
    setScreen(scDone);
  } else if (code != -2) {
    setScreen(scFail);
  }
}

void App::cancel() {
  std::lock_guard k(killMu);
  int64_t p;
  {
    std::lock_guard lock(mu);
    p = pid;
    if (job) job->cancelled = true;
    scr = scStart;
    msg = "Stopped. Build again to carry on: finished steps are kept.";
  }
  if (p != 0) term::Kill(p);
}
