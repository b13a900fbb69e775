// POSIX forms of the operating-system helpers.
#include <dirent.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "platform/os.h"

namespace brasken {

// Wraps POSIX calls for files, folders, environment, time, signals and stack traces in the
// interface of platform/os.h. File operations that fail pass errno through sysError, which yields
// an Error with a kind the caller can test, while lookups such as listDir and isDir fold failure
// into an empty or false answer. The open functions hand a descriptor to OutFile, to be written,
// synced and closed in that order; replaceFile can then move the finished file into place. tryLock
// hands its descriptor to FileLock, whose destructor releases it. The signal handler and
// closeRequested share only the flag closeAsked.
const char sep = '/';
#if defined(__APPLE__)
const char* const osKey = "darwin";
#elif defined(__FreeBSD__)
const char* const osKey = "freebsd";
#else
// Any system that is neither Apple's nor FreeBSD gets this key.
const char* const osKey = "linux";
#endif
#if defined(__x86_64__)
const char* const archName = "amd64";
#elif defined(__aarch64__)
const char* const archName = "arm64";
#elif defined(__i386__)
const char* const archName = "386";
#elif defined(__arm__)
const char* const archName = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
// The width test keeps 32-bit RISC-V out; it falls through to "unknown".
const char* const archName = "riscv64";
#else
const char* const archName = "unknown";
#endif
const bool windows = false;

namespace os {

// A backslash is an ordinary file name character here, so it does not separate.
bool isSep(char c) { return c == '/'; }

// Uses lstat, so a link is reported as a link even when its target is gone. Any lstat failure, a
// forbidden parent folder included, reads as none, and sockets or devices count as file.
PathKind pathKind(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return PathKind::none;
  if (S_ISLNK(st.st_mode)) return PathKind::link;
  return S_ISDIR(st.st_mode) ? PathKind::dir : PathKind::file;
}

}  // namespace os

namespace {

// Takes the error number as an argument so that callers can save errno before clean-up calls
// change it. Codes outside the two groups keep the kind that errorOf gave.
Error sysError(const std::string& op, const std::string& path, int err) {
  Error e = errorOf(op + " " + path + ": " + std::strerror(err));
  if (err == ENOSPC || err == EDQUOT) e.kind = Error::noSpace;
  if (err == EACCES || err == EPERM || err == EROFS) e.kind = Error::denied;
  e.where = path;
  return e;
}

}  // namespace

namespace os {

// Follows links, unlike pathKind: a link to a folder is a folder here, and a dangling link is
// neither a folder nor an existing file.
bool isDir(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

Status mkdirAll(const std::string& path, unsigned mode) {
  std::string p = clean(path);
  // Up to the deepest folder that exists, then down making the missing ones: no recursion, so
  // that a hostile depth cannot exhaust the stack; a path beyond PATH_MAX fails at the first
  // call.
  std::vector<std::string> missing;
  // With only /a present and /a/b/c/d wanted, d and c fail with ENOENT and are put aside, b is
  // made and ends the climb, and the loop below then makes c and d.
  for (std::string cur = p;;) {
    if (mkdir(cur.c_str(), static_cast<mode_t>(mode)) == 0) break;
    int err = errno;
    // EEXIST alone is not enough, since a plain file may hold the name.
    if (err == EEXIST && isDir(cur)) break;
    std::string parent = dirOf(cur);
    // Only a missing parent is worth climbing for. The climb also ends when dirOf has nothing
    // higher to give, which keeps the loop finite.
    if (err != ENOENT || parent == cur || parent == ".") return fail(sysError("mkdir", cur, err));
    missing.push_back(std::move(cur));
    cur = std::move(parent);
  }
  // The list runs from deepest to shallowest, so it is walked backwards to make each parent before
  // its child.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), static_cast<mode_t>(mode)) != 0) {
      int err = errno;
      // Another process may have made the folder since the climb; that counts as success.
      if (!(err == EEXIST && isDir(*it))) return fail(sysError("mkdir", *it, err));
    }
  }
  return {};
}

Result<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(sysError("open", path, errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int err = errno;
      close(fd);
      return fail(sysError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// Hands the file to the callback piece by piece. The view points into one reused buffer, so its
// bytes hold only until the callback returns. An empty file gives no call at all.
Status readChunks(const std::string& path, const std::function<Status(std::string_view)>& each) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(sysError("open", path, errno));
  // Archives are read this way: a megabyte at a time, left as it is until read into.
  constexpr size_t size = 1 << 20;
  std::unique_ptr<char[]> buf(new char[size]);
  Status st;
  for (;;) {
    ssize_t n = read(fd, buf.get(), size);
    if (n < 0) {
      if (errno == EINTR) continue;
      st = fail(sysError("read", path, errno));
      break;
    }
    if (n == 0) break;
    // A failing status from the callback stops the reading and becomes the result, after the
    // descriptor is closed.
    if (st = each(std::string_view(buf.get(), static_cast<size_t>(n))); !st) break;
  }
  close(fd);
  return st;
}

Status appendFile(const std::string& path, std::string_view data, unsigned mode) {
  // O_APPEND has the kernel seek to the end as part of the write, so appends from several
  // processes do not land on the same offset. The mode matters only when the file is created, and
  // the umask trims it.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(sysError("open", path, errno));
  ssize_t n = write(fd, data.data(), data.size());
  int err = errno;
  close(fd);
  if (n < 0) return fail(sysError("write", path, err));
  return {};
}

// A folder that cannot be opened gives an empty list, the same as an empty folder. Entries come in
// the order of readdir, unsorted.
std::vector<DirEntry> listDir(const std::string& path) {
  std::vector<DirEntry> out;
  DIR* d = opendir(path.c_str());
  if (!d) return out;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool dir;
    if (e->d_type == DT_DIR) {
      // Some file systems do not fill in d_type, so the entry has to be looked up by its path.
      dir = true;
    } else if (e->d_type == DT_UNKNOWN) {
      dir = isDir(join({path, name}));
    } else {
      dir = false;  // symlinks included: a link is not itself a directory entry
    }
    out.push_back({std::move(name), dir});
  }
  closedir(d);
  return out;
}

// Tries HOME, then the user's password entry, then the current folder, so the result is never
// empty.
std::string home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return ".";
}

namespace {

// The base directory specification's folder: its variable when that holds an absolute path
// (relative ones are ignored), else under = ".config" or ".cache" in the home folder.
Result<std::string> baseDir(const char* var, const char* under) {
  const char* x = std::getenv(var);
  if (x && *x == '/') return std::string(x);
  // Only HOME is asked, without the other fallbacks of home(): a missing HOME becomes an error
  // rather than a folder under the current one.
  const char* h = std::getenv("HOME");
  if (h && *h) return os::join({h, under});
  return fail(text::strf("neither %s nor HOME names a folder", var));
}

}  // namespace

Result<std::string> configDir() { return baseDir("XDG_CONFIG_HOME", ".config"); }

Result<std::string> cacheDir() { return baseDir("XDG_CACHE_HOME", ".cache"); }

Result<FileInfo> fileInfo(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fail(sysError("stat", path, errno));
  // The seconds are widened before the multiplication so that a 32-bit time_t cannot overflow: 5 s
  // and 7 ns give 5000000007. Size and time are those of a link itself, as lstat does not follow
  // it.
  return FileInfo{static_cast<uint64_t>(st.st_size),
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

// localtime_r fills the caller's own structure, where localtime would share a static one between
// threads.
std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Seconds east of UTC: 7200 for a zone two hours ahead, negative to the west.
long utcOffset(std::time_t t) { return localTime(t).tm_gmtoff; }

namespace {

// A signal handler may write this type without tearing, and volatile makes each poll read it
// afresh. Nothing sets it back to 0, so a request stays in force.
volatile std::sig_atomic_t closeAsked = 0;

extern "C" void onCloseRequest(int) { closeAsked = 1; }

}  // namespace

// From this call on, SIGINT and SIGTERM no longer end the process; the program has to poll
// closeRequested and stop by itself.
void watchCloseRequests() {
  struct sigaction sa {};
  sa.sa_handler = onCloseRequest;
  sigemptyset(&sa.sa_mask);
  // Lets the system resume many interrupted calls instead of failing them with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool closeRequested() { return closeAsked != 0; }

void setEnv(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

// An unset variable and an empty one look the same to the caller.
std::string getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

std::vector<std::string> uiLanguages() {
  // The locale of messages decides; LANGUAGE only orders languages for a locale that is not C,
  // as gettext has it.
  std::string locale;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = getEnv(var);
    if (!locale.empty()) break;
  }
  // Tested before LANGUAGE is read, so LC_ALL=C gives an empty list even with LANGUAGE=de. The
  // prefix test catches names such as C.UTF-8.
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return {};
  std::vector<std::string> out;
  // LANG=de_DE.UTF-8 with LANGUAGE=de:en gives de, en; without LANGUAGE it gives de_DE.UTF-8 as it
  // stands, encoding suffix included.
  for (const std::string& l : text::split(getEnv("LANGUAGE"), ":"))
    if (!l.empty()) out.push_back(l);
  if (out.empty()) out.push_back(locale);
  return out;
}

std::string stackDump() {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; i++) {
    // backtrace_symbols returns null when it cannot allocate; the bare addresses are printed then.
    out += names ? names[i] : text::strf("%p", frames[i]);
    out += '\n';
  }
  // The names and their array are one block, so a single free releases them all.
  std::free(names);
  return out;
}

}  // namespace os

// Loops because write may take fewer bytes than offered: if 4 of 10 are taken, the next round
// offers the other 6. After an error, part of the data may already be in the file.
Status os::OutFile::write(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(static_cast<int>(h_), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("write", path_, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status os::OutFile::close() {
  if (h_ == -1) return {};
  int fd = static_cast<int>(h_);
  // Cleared before the call, so a second close does nothing and cannot hit a reused descriptor
  // number.
  h_ = -1;
  // The descriptor is gone after close even when it reports EINTR; retrying could close a
  // descriptor another thread just opened.
  if (::close(fd) != 0 && errno != EINTR) return fail(sysError("close", path_, errno));
  return {};
}

namespace os {

// O_CREAT with O_EXCL makes the existence test and the creation one step, so two processes cannot
// both create the file. A link at that path is refused too, even a dangling one.
Result<OutFile> createNew(const std::string& path, unsigned mode) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    Error e = sysError("open", path, errno);
    if (errno == EEXIST) e.kind = Error::exists;
    return fail(e);
  }
  return OutFile(fd, path);
}

}  // namespace os

// Has to run before close(), since a closed file gives an error here.
Status os::OutFile::sync() {
  if (h_ == -1 || fsync(static_cast<int>(h_)) != 0) return fail(sysError("fsync", path_, errno));
  return {};
}

namespace os {

// Within one file system the rename is atomic: readers find either the old file or the new one.
// Across file systems it fails, and the source stays.
Status replaceFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return fail(sysError("rename", to, errno));
  return {};
}

// The null times set both access and modification time to now. A missing file is an error, not
// created.
Status touchFile(const std::string& path) {
  if (utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0)
    return fail(sysError("touch", path, errno));
  return {};
}

Result<OutFile> openTrunc(const std::string& path, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(sysError("open", path, errno));
  return OutFile(fd, path);
}

// The descriptor keeps O_APPEND, so each later OutFile::write goes to the end as it then stands.
Result<OutFile> openAppend(const std::string& path, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(sysError("open", path, errno));
  return OutFile(fd, path);
}

Status setMode(const std::string& path, unsigned mode) {
  if (chmod(path.c_str(), static_cast<mode_t>(mode)) != 0)
    return fail(sysError("chmod", path, errno));
  return {};
}

// The result is dropped, so a missing file is no error and a failure goes unreported. A link is
// removed itself, not its target.
void removeFile(const std::string& path) { unlink(path.c_str()); }

// rmdir takes only empty folders; a filled one stays, without notice.
void removeDir(const std::string& path) { rmdir(path.c_str()); }

}  // namespace os

// Closing the descriptor gives up the flock. The file itself stays on disk for the next tryLock to
// open.
os::FileLock::~FileLock() { ::close(static_cast<int>(h_)); }

// Empties the file before writing at offset 0, so a short note leaves no tail of a longer one: 99
// over 12345 reads 99. pwrite ignores the file position, so notes can be repeated.
Status os::FileLock::note(std::string_view text) {
  int fd = static_cast<int>(h_);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0)
    return fail(sysError("write", "the lock file", errno));
  return {};
}

namespace os {

Result<std::unique_ptr<FileLock>> tryLock(const std::string& path) {
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the lock alive after this process lets go.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return fail(sysError("open", path, errno));
  // flock belongs to this open file: a second open in the same process is refused too.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    Error e = sysError("lock", path, err);
    // Lets the caller tell a lock held elsewhere from a real failure; LOCK_NB makes that answer
    // immediate.
    if (err == EWOULDBLOCK) e.kind = Error::busy;
    return fail(e);
  }
  return std::make_unique<FileLock>(fd);
}

}  // namespace os

}  // namespace brasken
