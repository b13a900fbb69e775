// Windows forms of the operating-system helpers.
#include "platform/win.h"

#include <shlobj.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "base/text.h"
#include "platform/os.h"

namespace brasken {

// Implements the interface of platform/os.h with Win32 calls. Paths and text are UTF-8 inside the
// program: wpath and widen convert them on the way in, narrow on the way out. File operations that
// fail pass the system's error code to sysError, so the code has to be read before another call
// replaces it. The open functions give a handle to OutFile and tryLock gives one to FileLock, both
// keeping it as an integer with -1 as the closed mark in OutFile. POSIX modes are ignored at
// creation; setMode maps them to the read-only attribute.
const char sep = '\\';
const char* const osKey = "windows";
#if defined(_M_ARM64) || defined(__aarch64__)
const char* const archName = "arm64";
#elif defined(_M_X64) || defined(__x86_64__)
const char* const archName = "amd64";
#else
const char* const archName = "386";
#endif
const bool windows = true;

namespace os {

// Measures first, then converts into a string of that size. As the length is passed explicitly, no
// terminating NUL is counted: a two-byte é gives one wide character. Empty input returns early
// because the call rejects a length of 0.
std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::wstring wpath(const std::string& path) {
  // Win32 file calls take MAX_PATH characters unless the path is given in its literal form,
  // which must be absolute and already clean; CreateDirectoryW stops 12 characters earlier.
  if (path.size() < 248 || path.size() < 3) return widen(path);
  std::string p = clean(path);
  // The literal form switches off the system's own path clean-up, hence clean() first.
  // C:\long\path becomes \\?\C:\long\path.
  if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return L"\\\\?\\" + widen(p);
  if (p.size() >= 3 && p[0] == '\\' && p[1] == '\\' && p[2] != '?' && p[2] != '.')
    return L"\\\\?\\UNC\\" + widen(std::string_view(p).substr(2));
  return widen(path);
}

// The reverse of widen, with the same two passes and the same early return for empty input.
std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// Gives the system's message for a code, or "error" and the number when it has none. Trailing line
// ends and spaces are cut so that the text fits inside a longer message.
std::string winErrorText(DWORD code) {
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, so the address of buf is
  // passed under a cast and LocalFree must release it. IGNORE_INSERTS leaves placeholders such as
  // %1 alone, as there are no arguments to fill them.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string s = n && buf ? narrow(std::wstring_view(buf, n)) : text::strf("error %lu", code);
  if (buf) LocalFree(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

bool isSep(char c) { return c == '\\' || c == '/'; }

}  // namespace os

namespace {

// Sorts the codes into kinds the caller can test, as the POSIX form does with errno; other codes
// keep the kind from errorOf. Looking up the text makes system calls, so a caller that still needs
// the last error must keep its own copy.
Error sysError(const std::string& op, const std::string& path, DWORD code) {
  Error e = errorOf(op + " " + path + ": " + os::winErrorText(code));
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) e.kind = Error::noSpace;
  if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) e.kind = Error::denied;
  e.where = path;
  return e;
}

}  // namespace

namespace os {

// Junctions carry the mount point tag, so both tags count as links.
bool linkReparseTag(unsigned long tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

PathKind pathKind(const std::string& path) {
  // Reports the attributes of the entry itself, without following a link.
  DWORD a = GetFileAttributesW(wpath(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::none;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Only a symbolic link or a junction leads elsewhere; another reparse point (a OneDrive
    // placeholder, a deduplicated file) is the file itself. One whose tag cannot be read is
    // taken for a link.
    WIN32_FIND_DATAW fd{};
    // The search record carries the reparse tag in dwReserved0, so the tag can be had without
    // opening the file.
    HANDLE h = FindFirstFileW(wpath(path).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return PathKind::link;
    FindClose(h);
    if (linkReparseTag(fd.dwReserved0)) return PathKind::link;
  }
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::dir : PathKind::file;
}

// A link to a folder has the directory attribute of its own, so it passes whether or not its
// target still exists.
bool isDir(const std::string& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(wpath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Anything present that is not a folder counts. The link's own attributes decide, so a file link
// with a missing target still exists here.
bool fileExists(const std::string& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(wpath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The mode is unused; new folders take the default security, inherited from their parent.
Status mkdirAll(const std::string& path, unsigned) {
  std::string p = clean(path);
  // Up to the deepest folder that exists, then down making the missing ones: no recursion, so
  // that a hostile depth cannot exhaust the stack; a path beyond the system's limit fails at
  // the first call.
  std::vector<std::string> missing;
  // Windows takes no path longer than this in any form; Wine walks up for such a path instead.
  if (wpath(p).size() > 32767) return fail(sysError("mkdir", p, ERROR_FILENAME_EXCED_RANGE));
  for (std::string cur = p;;) {
    if (CreateDirectoryW(wpath(cur).c_str(), nullptr)) break;
    // Read at once, because isDir makes system calls that may replace it.
    DWORD err = GetLastError();
    // An existing folder may also answer "access denied" (a drive's root, for one).
    if (isDir(cur)) break;
    std::string parent = dirOf(cur);
    // Only "not found" means that a parent is missing and the climb should go on; any other code
    // is final.
    if ((err != ERROR_PATH_NOT_FOUND && err != ERROR_FILE_NOT_FOUND) || parent == cur ||
        parent == ".")
      return fail(sysError("mkdir", cur, err));
    missing.push_back(std::move(cur));
    cur = std::move(parent);
  }
  // Collected from deepest to shallowest, hence the backward walk: parents come before children.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!CreateDirectoryW(wpath(*it).c_str(), nullptr)) {
      DWORD err = GetLastError();
      // A folder that another process made in the meantime is accepted; a file of that name is
      // not.
      if (!(err == ERROR_ALREADY_EXISTS && isDir(*it))) return fail(sysError("mkdir", *it, err));
    }
  }
  return {};
}

Result<std::string> readFile(const std::string& path) {
  // Sharing for writing lets this open succeed while another handle is writing the file. Without
  // sharing for deletion, others cannot rename or delete it until the read is over.
  Handle f(CreateFileW(wpath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return fail(sysError("open", path, GetLastError()));
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(f.get(), buf, sizeof buf, &n, nullptr))
      return fail(sysError("read", path, GetLastError()));
    // A successful read of 0 bytes marks the end of a file.
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

// The buffer is reused for every piece, so the callback must copy what it wants to keep. An empty
// file returns success without a call.
Status readChunks(const std::string& path, const std::function<Status(std::string_view)>& each) {
  Handle f(CreateFileW(wpath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return fail(sysError("open", path, GetLastError()));
  // Archives are read this way: a megabyte at a time, left as it is until read into.
  constexpr size_t size = 1 << 20;
  std::unique_ptr<char[]> buf(new char[size]);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(f.get(), buf.get(), static_cast<DWORD>(size), &n, nullptr))
      return fail(sysError("read", path, GetLastError()));
    if (n == 0) return {};
    // The callback can end the reading early; its failing status is passed on unchanged.
    if (auto st = each(std::string_view(buf.get(), n)); !st) return st;
  }
}

}  // namespace os

namespace {

// Returns false with the system's last error still in place, so the caller must read it before
// doing anything else.
bool writeAll(HANDLE f, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    // WriteFile takes a 32-bit count, so large data goes out in steps of at most 1 GiB: 3 GiB
    // takes at least three rounds.
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    if (!WriteFile(f, data.data(), want, &n, nullptr)) return false;
    data.remove_prefix(n);
  }
  return true;
}

}  // namespace

namespace os {

Status appendFile(const std::string& path, std::string_view data, unsigned) {
  // Append access without general write access makes the system put the data at the end of the
  // file. OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
  Handle f(CreateFileW(wpath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return fail(sysError("open", path, GetLastError()));
  DWORD n = 0;
  if (!WriteFile(f.get(), data.data(), static_cast<DWORD>(data.size()), &n, nullptr))
    return fail(sysError("write", path, GetLastError()));
  return {};
}

// The search pattern is the folder joined with "*". A failed search gives an empty list, so a
// missing folder looks like an empty one.
std::vector<DirEntry> listDir(const std::string& path) {
  std::vector<DirEntry> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(wpath(join({path, "*"})).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  // The first call has already delivered an entry, so the body runs before the next one is
  // fetched. The continue below jumps to the loop condition and so still advances.
  do {
    std::string name = narrow(fd.cFileName);
    if (name == "." || name == "..") continue;
    // The attribute is also set on junctions and folder links, so these are listed as folders;
    // pathKind tells them apart.
    out.push_back({std::move(name), (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

}  // namespace os

namespace {

// Gives an empty string on failure, which the callers test for.
std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR p = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &p)) && p) out = os::narrow(p);
  // The caller has to free the buffer even when the lookup failed; a null pointer is allowed.
  CoTaskMemFree(p);
  return out;
}

}  // namespace

namespace os {

// Tries the environment, then the system's profile folder, then the current folder, so the result
// is never empty.
std::string home() {
  std::string h = getEnv("USERPROFILE");
  if (!h.empty()) return h;
  h = knownFolder(FOLDERID_Profile);
  return h.empty() ? "." : h;
}

// Unlike cacheDir, this asks only the environment and has no known folder to fall back on.
Result<std::string> configDir() {
  std::string d = getEnv("APPDATA");
  if (d.empty()) return fail("APPDATA is not set");
  return d;
}

Result<std::string> cacheDir() {
  std::string d = getEnv("LOCALAPPDATA");
  if (d.empty()) d = knownFolder(FOLDERID_LocalAppData);
  if (d.empty())
    return fail("neither LOCALAPPDATA nor the system names the local application data folder");
  return d;
}

Result<FileInfo> fileInfo(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(wpath(path).c_str(), GetFileExInfoStandard, &d))
    return fail(sysError("stat", path, GetLastError()));
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967296 + 5 = 4294967301. The
  // cast comes before the shift, which would otherwise exceed the width of the type.
  uint64_t size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  // FILETIME counts 100 ns from 1601; 11644473600 seconds lie between then and 1970.
  int64_t t = static_cast<int64_t>((static_cast<uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) |
                                   d.ftLastWriteTime.dwLowDateTime);
  // The constant is the 1601 to 1970 gap in 100 ns units. One second after 1970 leaves 10000000
  // units, times 100 gives 1000000000 ns, the same scale as the POSIX form.
  return FileInfo{size, (t - 116444736000000000LL) * 100};
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  // A result larger than the buffer is the size needed, not a length, so the buffer must not be
  // read then.
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::string s = narrow(std::wstring_view(buf, n));
  if (s.size() > 3 && isSep(s.back())) s.pop_back();
  return s;
}

// This localtime_s takes the result first and the time second, the reverse of localtime_r.
std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  return tm;
}

long utcOffset(std::time_t t) {
  std::tm lt = localTime(t);
  std::tm ut{};
  gmtime_s(&ut, &t);
  // The offset is the difference between the local and the universal calendar readings.
  lt.tm_isdst = 0;
  ut.tm_isdst = 0;
  // Both readings are converted as if they were UTC, so only the zone's shift remains: local 02:00
  // against universal 00:00 gives 7200. Summer time is already in the local hour.
  return static_cast<long>(std::difftime(_mkgmtime(&lt), _mkgmtime(&ut)));
}

// No handler is installed on this system, so closeRequested below is false at every poll.
void watchCloseRequests() {}
bool closeRequested() { return false; }

// Two copies are kept in step: the process environment, which getEnv reads and child processes
// inherit, and the C runtime's own, which std::getenv reads.
void setEnv(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
  _wputenv_s(widen(name).c_str(), widen(value).c_str());
}

std::string getEnv(const std::string& name) {
  std::wstring w = widen(name);
  // With no buffer the call returns the size including the NUL, and the second call returns the
  // length without it: abc gives 4, then 3, hence the resize. An unset variable gives 0 and reads
  // as empty.
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(w.c_str(), v.data(), n);
  v.resize(n);
  return narrow(v);
}

// Asks for the size first, counted in wide characters, then for the names. Either failure gives an
// empty list.
std::vector<std::string> uiLanguages() {
  ULONG count = 0, size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
    return {};
  std::wstring names(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) return {};
  // One name after another, each ended by a NUL, the list by another.
  std::vector<std::string> out;
  // For de-DE, NUL, en-US, NUL, NUL the first name ends at 5, the next runs from 6 to 11, and the
  // NUL at 12 stops the loop.
  for (size_t at = 0; at < names.size() && names[at] != L'\0';) {
    size_t end = names.find(L'\0', at);
    if (end == std::wstring::npos) end = names.size();
    out.push_back(narrow(std::wstring_view(names).substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

// Prints each frame as module path and offset. The offset does not depend on where the module was
// loaded, so it can be matched to symbols after the process is gone.
std::string stackDump() {
  void* frames[62];
  USHORT n = CaptureStackBackTrace(0, 62, frames, nullptr);
  std::string out;
  for (USHORT i = 0; i < n; i++) {
    HMODULE mod = nullptr;
    wchar_t name[MAX_PATH] = L"?";
    // The flags make the third argument an address inside the module rather than a name, and leave
    // the reference count alone, so there is no handle to free.
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(frames[i]), &mod)) {
      GetModuleFileNameW(mod, name, MAX_PATH);
      out += text::strf("%s+0x%llx\n", narrow(name).c_str(),
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]) -
                                                        reinterpret_cast<uintptr_t>(mod)));
    } else {
      out += text::strf("%p\n", frames[i]);
    }
  }
  return out;
}

}  // namespace os

// Success means that writeAll has passed on all the data; after a failure, part of it may already
// be in the file.
Status os::OutFile::write(std::string_view data) {
  if (!writeAll(reinterpret_cast<HANDLE>(h_), data))
    return fail(sysError("write", path_, GetLastError()));
  return {};
}

Status os::OutFile::close() {
  if (h_ == -1) return {};
  HANDLE h = reinterpret_cast<HANDLE>(h_);
  // Cleared before the handle is closed, so a second close does nothing, even if the first one
  // failed.
  h_ = -1;
  if (!CloseHandle(h)) return fail(sysError("close", path_, GetLastError()));
  return {};
}

namespace os {

Result<OutFile> createNew(const std::string& path, unsigned) {
  // Shared for reading, writing and deleting: the archive reader opens it again by name.
  HANDLE h = CreateFileW(wpath(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Kept in a variable because sysError makes system calls of its own, and the code is needed
    // again below.
    DWORD err = GetLastError();
    Error e = sysError("open", path, err);
    // CREATE_NEW refuses an existing file; this kind lets the caller tell a taken name from other
    // failures.
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) e.kind = Error::exists;
    return fail(e);
  }
  return OutFile(reinterpret_cast<intptr_t>(h), path);
}

}  // namespace os

// Must come before close(), since a closed file gives an error here.
Status os::OutFile::sync() {
  if (h_ == -1 || !FlushFileBuffers(reinterpret_cast<HANDLE>(h_)))
    return fail(sysError("flush", path_, GetLastError()));
  return {};
}

namespace os {

// Replaces an existing file, and write-through holds the return until the move has reached the
// disk. Copying is not allowed by the flags, so a move to another volume fails.
Status replaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(wpath(from).c_str(), wpath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(sysError("rename", to, GetLastError()));
  return {};
}

Status touchFile(const std::string& path) {
  // Asks only for the right to change attributes and shares everything, so the time can be set
  // while others have the file open. A missing file is an error, not created.
  HANDLE h = CreateFileW(wpath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(sysError("touch", path, GetLastError()));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  bool ok = SetFileTime(h, nullptr, nullptr, &now) != 0;
  // Read before CloseHandle, which could replace the code.
  DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) return fail(sysError("touch", path, err));
  return {};
}

// Empties an existing file or creates a new one. Others may read it while it is open, but a second
// writer is refused.
Result<OutFile> openTrunc(const std::string& path, unsigned) {
  HANDLE h = CreateFileW(wpath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(sysError("open", path, GetLastError()));
  return OutFile(reinterpret_cast<intptr_t>(h), path);
}

// Keeps the existing content; with append access alone, each write through the OutFile goes to the
// end.
Result<OutFile> openAppend(const std::string& path, unsigned) {
  HANDLE h = CreateFileW(wpath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(sysError("open", path, GetLastError()));
  return OutFile(reinterpret_cast<intptr_t>(h), path);
}

// Only the owner's write bit counts: 0644 clears the read-only attribute, 0444 sets it, and the
// other bits have no effect. When nothing would change, the attributes are not written.
Status setMode(const std::string& path, unsigned mode) {
  std::wstring w = wpath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return fail(sysError("chmod", path, GetLastError()));
  DWORD want =
      (mode & 0200) ? (a & ~DWORD(FILE_ATTRIBUTE_READONLY)) : (a | FILE_ATTRIBUTE_READONLY);
  if (want != a && !SetFileAttributesW(w.c_str(), want))
    return fail(sysError("chmod", path, GetLastError()));
  return {};
}

// Failure is not reported. Windows does not delete a read-only file, so such a file needs setMode
// with the write bit first.
void removeFile(const std::string& path) { DeleteFileW(wpath(path).c_str()); }

// Removes only an empty folder and says nothing when it fails; for a folder link it takes the
// link, not the target.
void removeDir(const std::string& path) { RemoveDirectoryW(wpath(path).c_str()); }

}  // namespace os

// Closing the handle ends the exclusive hold, so the next tryLock can open the file, which stays
// on disk.
os::FileLock::~FileLock() { CloseHandle(reinterpret_cast<HANDLE>(h_)); }

// Writes from the start, then cuts the file where the writing stopped: 99 over 12345 leaves 99.
// The cut has to come last, because SetEndOfFile works at the current position.
Status os::FileLock::note(std::string_view text) {
  HANDLE h = reinterpret_cast<HANDLE>(h_);
  DWORD wrote = 0;
  if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) ||
      !SetEndOfFile(h))
    return fail(sysError("write", "the lock file", GetLastError()));
  return {};
}

namespace os {

Result<std::unique_ptr<FileLock>> tryLock(const std::string& path) {
  // No sharing: every other open of the file fails while this handle lives, and the system
  // closes it when the process ends. Handles are not inherited unless asked for.
  HANDLE h = CreateFileW(wpath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    Error e = sysError("lock", path, err);
    // A sharing violation means that some handle already has the file open, which is reported as
    // busy rather than as a plain failure.
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) e.kind = Error::busy;
    return fail(e);
  }
  // The FileLock now owns the handle; the lock lasts as long as the caller keeps that object.
  return std::make_unique<FileLock>(reinterpret_cast<intptr_t>(h));
}

}  // namespace os

}  // namespace brasken
