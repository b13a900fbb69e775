// The operating system as the launcher sees it: paths, files, folders, the user's folders,
// the clock and the environment. Portable helpers live in os.cpp; each system's forms live in
// os_posix.cpp and os_windows.cpp. Paths are UTF-8 everywhere.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brasken {

// The system's path separator and the OS key of per-system maps ("windows", "linux", ...).
extern const char sep;
extern const char* const osKey;
// The processor architecture as build logs name it ("amd64", "arm64", ...).
extern const char* const archName;
// True when built for Windows.
extern const bool windows;

namespace os {

bool isSep(char c);
// Lexical clean: repeated separators, "." and ".." resolved; "" becomes ".".
std::string clean(std::string_view path);
// Joins the non-empty parts with the separator and cleans the result; all empty gives "".
std::string join(std::initializer_list<std::string_view> parts);
std::string joinAll(const std::vector<std::string>& parts);
// The folder part and the last element of a path.
std::string dirOf(std::string_view path);
std::string baseOf(std::string_view path);

// True when every element of a relative path (its elements apart at this system's separators)
// is an ordinary name under Windows' rules or else this system's. Windows gives a colon (a
// drive, or a stream of a file) and the device names (CON, NUL, COM1, ...) meanings of their
// own; other systems take any name.
bool plainNames(std::string_view rel, bool windowsRules = windows);

// Whether a name is one of Windows' device names (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9,
// LPT0-9), which stay devices with any extension and trailing blanks ("nul.txt", "COM1 ").
bool deviceName(std::string_view name);
// Whether one element of a path is an ordinary name on every system: not empty, "." or "..",
// without a separator ("/" or "\"), a colon (a drive, or a stream of a file on Windows) or a
// control character, and no device name.
bool plainEverywhere(std::string_view name);

// What a path names, without following a link (on Windows, a link is a symbolic link or a
// junction; other reparse points are what they stand for).
enum class PathKind { none, file, dir, link };

PathKind pathKind(const std::string& path);

// The path exists and is a directory / exists and is not a directory. Any error counts as no.
bool isDir(const std::string& path);
bool fileExists(const std::string& path);

// Creates the folder and its missing parents with the given permission bits.
Status mkdirAll(const std::string& path, unsigned mode);
Result<std::string> readFile(const std::string& path);
// Reads a file a part at a time, as each part comes; stops at the first error, each's own too.
Status readChunks(const std::string& path, const std::function<Status(std::string_view)>& each);
// Writes the whole file by way of a temporary file in the same folder that then replaces the
// old one, so that the file is never seen half-written.
Status writeFileAtomic(const std::string& path, std::string_view data, unsigned mode);
// Appends data with a single write, creating the file when it does not exist.
Status appendFile(const std::string& path, std::string_view data, unsigned mode);

struct DirEntry {
  std::string name;
  bool dir = false;
};

// Lists a folder; entries read before an error still count.
std::vector<DirEntry> listDir(const std::string& path);

// The user's per-user settings folder (XDG_CONFIG_HOME, ~/.config; on Windows %APPDATA%).
Result<std::string> configDir();
// The user's folder for data that may be thrown away (XDG_CACHE_HOME, ~/.cache; on Windows
// %LOCALAPPDATA%).
Result<std::string> cacheDir();

// A file's size and time of last change (nanoseconds since the epoch), without following a
// link.
struct FileInfo {
  uint64_t size = 0;
  int64_t changed = 0;
};

Result<FileInfo> fileInfo(const std::string& path);
// The user's home folder, "." when it cannot be determined.
std::string home();
std::string tempDir();

// Local time in RFC 3339 form to the second, with the zone as an offset or "Z".
std::string rfc3339(std::time_t t);
// Local calendar fields of t.
std::tm localTime(std::time_t t);
// Seconds east of UTC of the local zone at t (each system's form).
long utcOffset(std::time_t t);

// From now on, a request to end (SIGINT, SIGTERM elsewhere than Windows) closes the window as
// its close button does, however early it comes: closeRequested() says whether one came.
// Windows' own requests reach the window as messages.
void watchCloseRequests();
bool closeRequested();

// Sets a variable in the process environment; failures are ignored.
void setEnv(const std::string& name, const std::string& value);
std::string getEnv(const std::string& name);
// The languages the user reads, most wanted first, as the system names them ("de_DE.UTF-8",
// "pt-BR"): on Windows the user's preferred interface languages; elsewhere LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG as gettext reads them. Empty for the C locale.
std::vector<std::string> uiLanguages();

// The call stack of the running thread as text, one frame a line.
std::string stackDump();

// A file open for writing, closed when its owner goes. close() reports the error of closing;
// the destructor ignores it. Errors name the file's path.
class OutFile {
 public:
  OutFile() = default;
  OutFile(intptr_t h, std::string path) : h_(h), path_(std::move(path)) {}
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  OutFile(OutFile&& o) noexcept : h_(o.h_), path_(std::move(o.path_)) { o.h_ = -1; }
  OutFile& operator=(OutFile&& o) noexcept {
    if (this != &o) {
      // As the destructor: a caller that cares closes the file itself first.
      (void)close();
      h_ = o.h_;
      path_ = std::move(o.path_);
      o.h_ = -1;
    }
    return *this;
  }
  // A file dropped without close() has no caller to tell of a failure; callers that care
  // close it themselves.
  ~OutFile() { (void)close(); }
  bool valid() const { return h_ != -1; }
  const std::string& path() const { return path_; }
  // Writes all of data.
  Status write(std::string_view data);
  // Closes the file once; later calls do nothing.
  Status close();
  // Hands what was written to the disk.
  Status sync();

 private:
  intptr_t h_ = -1;  // a file descriptor, or a HANDLE on Windows
  std::string path_;
};

// Creates a new file (never an existing one) in dir named prefix, a random text and suffix
// (its path() is the name). Others may open it again by name while it is open.
Result<OutFile> createTemp(const std::string& dir, const std::string& prefix,
                           const std::string& suffix);
// Opens path for writing, creating it with mode or truncating it.
Result<OutFile> openTrunc(const std::string& path, unsigned mode);
// Opens path for writing at its end, creating it with mode when it is not there.
Result<OutFile> openAppend(const std::string& path, unsigned mode);
// Creates a file that must not exist yet; an error of kind exists when it does.
Result<OutFile> createNew(const std::string& path, unsigned mode);
// Puts from in the place of to, replacing a file there.
Status replaceFile(const std::string& from, const std::string& to);
// Sets the permission bits; where the system has none, only the owner's write bit counts.
Status setMode(const std::string& path, unsigned mode);
// Removes a file; failures are ignored.
void removeFile(const std::string& path);
// Removes an empty folder; failures are ignored.
void removeDir(const std::string& path);
// Removes a file, or a folder with all it holds; a link in it is removed, never followed.
// Failures are ignored: what could not be removed stays.
void removeTree(const std::string& path);
// Sets the file's time of change to now, for what orders files by it.
Status touchFile(const std::string& path);

// An exclusive lock on a file, held while the object lives and released by the system when
// the process ends however it ends; child processes never inherit it.
class FileLock {
 public:
  explicit FileLock(intptr_t h) : h_(h) {}
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  // Replaces the lock file's text, which another process that finds the lock busy may read
  // (on Windows nobody else can open the file while the lock is held).
  Status note(std::string_view text);
  // The descriptor (or HANDLE) that holds the lock: a child process that keeps a copy of it
  // holds the lock as long as that copy lives.
  intptr_t handle() const { return h_; }

 private:
  intptr_t h_;  // a file descriptor, or a HANDLE on Windows
};

// Takes the lock on path (creating the file) without waiting; an error of kind busy when
// another holder, in this process or another, has it.
Result<std::unique_ptr<FileLock>> tryLock(const std::string& path);

}  // namespace os

}  // namespace brasken
