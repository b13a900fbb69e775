// Test helpers on Windows: the environment and child processes through CreateProcessW. A
// child's standard output and error go to files in the temporary folder, read when it ends,
// so that no reader threads or pipe deadlocks are needed.
#include "testutil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/os.h"
#include "platform/win.h"
#include "platform/win_quote.h"

namespace brasken {

// Starts child processes with a chosen environment and set of handles, and manages the per-user
// state that tests change. runProgram and Child open their streams with inheritableFile, start
// through spawn, and read the output files only after the process has ended. ScopedEnv and
// ScopedUserProxy save the old state before changing it and put it back in their destructors.
// Strings are widened before they go to the wide system calls.
const char* const homeVar = "USERPROFILE";
const char* const configVar = "APPDATA";
const char* const tempVar = "TMP";
const char* const cacheVar = "LOCALAPPDATA";

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const std::string, std::string>> vars) {
  for (const auto& [k, v] : vars) {
    std::wstring wk = os::widen(k);
    // Without a buffer the call returns the size needed. A result of 0 counts as unset only when
    // the last error says the variable was not found.
    bool had = GetEnvironmentVariableW(wk.c_str(), nullptr, 0) != 0 ||
               GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    old_[k] = {had, os::getEnv(k)};
    // _wputenv_s keeps the C runtime's copy and the process environment in step; "" removes.
    _wputenv_s(wk.c_str(), os::widen(v).c_str());
    // A null value removes the variable, whereas an empty string would leave it set but empty.
    SetEnvironmentVariableW(wk.c_str(), v.empty() ? nullptr : os::widen(v).c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [k, o] : old_) {
    std::wstring wk = os::widen(k);
    // For a variable that was set but empty, this call removes it and the next one puts it back,
    // empty, in the process environment.
    _wputenv_s(wk.c_str(), o.first ? os::widen(o.second).c_str() : L"");
    SetEnvironmentVariableW(wk.c_str(), o.first ? os::widen(o.second).c_str() : nullptr);
  }
}

namespace {

// The process environment with env's changes ("" removes), as CreateProcessW's block.
std::wstring envBlock(const std::map<std::string, std::string>& env) {
  std::wstring block;
  wchar_t* all = GetEnvironmentStringsW();
  // Each entry ends in a NUL and an empty entry ends the list, hence the step of the entry's
  // length plus 1.
  for (const wchar_t* e = all; *e; e += wcslen(e) + 1) {
    std::string s = os::narrow(e);
    // Entries such as "=C:=C:\dir" hold the current folder per drive; keep them.
    size_t eq = s.find('=', 1);
    // For "=C:=C:\dir" the search from index 1 finds the '=' at 3, so the name compared is "=C:"
    // and not an empty string.
    if (env.count(s.substr(0, eq))) continue;
    block += e;
    block.push_back(L'\0');
  }
  FreeEnvironmentStringsW(all);
  for (const auto& [k, v] : env) {
    if (v.empty()) continue;
    block += os::widen(k + "=" + v);
    block.push_back(L'\0');
  }
  // One more NUL closes the block: A=1 and B=2 become A=1, NUL, B=2, NUL, NUL.
  block.push_back(L'\0');
  return block;
}

// The process id keeps test programs that run at the same time apart, and the atomic counter does
// so for calls within one program. This only makes the name; the file comes from inheritableFile.
std::string tempName(const char* what) {
  static std::atomic<unsigned> n{0};
  return (std::filesystem::temp_directory_path() /
          ("brasken-" + std::string(what) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(n++) + ".txt"))
      .string();
}

// The TRUE in sa makes the handle inheritable, without which it could not be put in spawn's handle
// list. The sharing flags let the file be opened for reading, or deleted, while a handle to it is
// still open. Writing starts from an empty file.
Handle inheritableFile(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Handle(CreateFileW(os::widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                            write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Starts argv[0] (looked up on the search path) with exactly the given standard handles
// inherited; the process handle, or an invalid one.
Handle spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             HANDLE in, HANDLE out, HANDLE err, DWORD* pid) {
  // argv must hold at least the program's name, which is passed apart from its arguments to build
  // the single command line CreateProcessW takes.
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  std::wstring cmd = os::widen(term::quoteWindowsArgs(argv[0], args));
  std::wstring block = envBlock(env);
  SIZE_T size = 0;
  // This first call is expected to fail; it only tells the size needed for a list with one
  // attribute.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attrs(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrs.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return Handle();
  // Only these handles go to the child, not whatever another thread made inheritable.
  HANDLE handles[3] = {in, out, err};
  // The handle list must not name a handle twice, so when both outputs share one, only the first
  // two entries are passed.
  int count = out == err ? 2 : 3;
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                            count * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = list;
  PROCESS_INFORMATION pi{};
  // Inheritance has to be on for the handle list to take effect. cmd is passed as a writable
  // buffer because CreateProcessW may modify it, and CREATE_UNICODE_ENVIRONMENT tells it that the
  // block is in wide characters.
  BOOL ok =
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                     EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                     block.data(), nullptr, &si.StartupInfo, &pi);
  DeleteProcThreadAttributeList(list);
  if (!ok) return Handle();
  // Only the process handle is passed on. While it is open, Windows does not reuse the process id.
  CloseHandle(pi.hThread);
  if (pid) *pid = pi.dwProcessId;
  return Handle(pi.hProcess);
}

std::string readAndRemove(const std::string& path) {
  std::string s = slurp(path);
  std::filesystem::remove(path);
  return s;
}

}  // namespace

// When a stream cannot be opened or the program cannot be started, status stays -1. After a failed
// start the two output files exist already, so they are still read and removed.
ProcResult runProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, int timeoutSec) {
  ProcResult r;
  std::string outPath = tempName("out"), errPath = tempName("err");
  Handle in = inheritableFile("NUL", false);
  Handle out = inheritableFile(outPath, true), err = inheritableFile(errPath, true);
  if (!in.valid() || !out.valid() || !err.valid()) return r;
  Handle proc = spawn(argv, env, in.get(), out.get(), err.get(), nullptr);
  // The child has its own inherited copies by now. The parent's are inheritable, so they are
  // closed before the wait instead of staying open for its whole length.
  in.reset();
  out.reset();
  err.reset();
  if (proc.valid()) {
    if (WaitForSingleObject(proc.get(), static_cast<DWORD>(timeoutSec) * 1000) != WAIT_OBJECT_0) {
      r.timedOut = true;
      // 137 is 128 + 9, the status a SIGKILL gives on POSIX. TerminateProcess does not wait for
      // the process to end, so the wait after it must come before the exit code and the files are
      // read.
      TerminateProcess(proc.get(), 137);
      WaitForSingleObject(proc.get(), INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(proc.get(), &code);
    r.status = static_cast<int>(code);
  }
  r.out = readAndRemove(outPath);
  r.err = readAndRemove(errPath);
  return r;
}

// Standard output is discarded into NUL, and standard error goes to the file that wait reads.
// release hands the process handle to proc_, which the destructor closes. On any failure proc_
// stays 0, so signal does nothing and wait returns -1.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  errPath_ = tempName("child-err");
  Handle in = inheritableFile("NUL", false), nul = inheritableFile("NUL", true);
  Handle err = inheritableFile(errPath_, true);
  if (!in.valid() || !nul.valid() || !err.valid()) return;
  DWORD pid = 0;
  Handle proc = spawn(argv, env, in.get(), nul.get(), err.get(), &pid);
  if (proc.valid()) {
    pid_ = static_cast<int>(pid);
    proc_ = reinterpret_cast<intptr_t>(proc.release());
  }
}

Child::~Child() {
  HANDLE h = reinterpret_cast<HANDLE>(proc_);
  if (h) {
    if (status_ < 0) {
      TerminateProcess(h, 137);
      // After this wait the process can no longer write to the error file that is removed below.
      WaitForSingleObject(h, INFINITE);
    }
    CloseHandle(h);
  }
  if (!errPath_.empty()) std::filesystem::remove(errPath_);
}

// The process is ended outright and gets no chance to handle the signal or clean up. SIGTERM, 15,
// gives the exit code 143.
void Child::signal(int sig) {
  if (proc_ && status_ < 0)
    TerminateProcess(reinterpret_cast<HANDLE>(proc_), static_cast<UINT>(128 + sig));
}

// A timeout returns -1 and changes nothing, so wait can be called again. err_ is filled only once
// the process has ended, so until then err() gives "".
int Child::wait(int timeoutSec) {
  if (status_ >= 0 || !proc_) return status_;
  HANDLE h = reinterpret_cast<HANDLE>(proc_);
  if (WaitForSingleObject(h, static_cast<DWORD>(timeoutSec) * 1000) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  status_ = static_cast<int>(code);
  err_ = slurp(errPath_);
  return status_;
}

std::string closeMessageBox(int pid) {
  // Carries the wanted process id into the callback and the window out of it. EnumWindows takes a
  // plain function pointer, so the lambda cannot capture and gets this through its LPARAM.
  struct Found {
    DWORD pid;
    HWND box = nullptr;
  } found{static_cast<DWORD>(pid)};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Found*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[16] = L"";
        GetClassNameW(w, cls, 16);
        // #32770 is the system's window class for dialogs, message boxes among them. TRUE goes on
        // to the next window and FALSE stops, so the first visible match is kept.
        if (owner != f->pid || !IsWindowVisible(w) || wcscmp(cls, L"#32770") != 0) return TRUE;
        f->box = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  if (!found.box) return "";
  wchar_t buf[2048] = L"";
  GetWindowTextW(found.box, buf, 2048);
  std::string out = os::narrow(buf) + ": ";
  // The message's static control has the dialog item id 0xFFFF in every message box.
  buf[0] = 0;
  GetDlgItemTextW(found.box, 0xFFFF, buf, 2048);
  out += os::narrow(buf);
  // The message is posted, so this does not wait for the other process, and the box may still be
  // open on return. The title and text are read before it, while the box is sure not to have been
  // closed by this call.
  PostMessageW(found.box, WM_COMMAND, IDOK, 0);
  return out;
}

void removeTree(const std::string& path) {
  // The standard library's remove_all stops at the 260-character limit: walk with the long
  // form of each path instead.
  std::wstring w = os::wpath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  // Windows refuses to delete a read-only entry, so the attribute is cleared first.
  if (a & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(w.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
  // A link to a folder is removed itself and never entered, so what it points to stays.
  // DeleteFileW fails on such a link, and RemoveDirectoryW then takes it.
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (!DeleteFileW(w.c_str())) RemoveDirectoryW(w.c_str());
    return;
  }
  for (const os::DirEntry& e : os::listDir(path)) removeTree(os::join({path, e.name}));
  // Only an empty folder can be removed, so this comes after its entries are gone.
  RemoveDirectoryW(w.c_str());
}

std::string makeLink(const std::string& target, const std::string& link, bool dir) {
  // Without the developer mode or the privilege, Windows refuses; the reason is returned.
  DWORD flags = (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(os::wpath(link).c_str(), os::wpath(target).c_str(), flags))
    return os::winErrorText(GetLastError());
  // Wine 8 reports success and makes nothing.
  if (GetFileAttributesW(os::wpath(link).c_str()) == INVALID_FILE_ATTRIBUTES)
    return "the link was reported made, but there is none (Wine makes no symbolic links)";
  return "";
}

bool underWine() {
  // Wine's ntdll exports this function and Windows' own does not, so finding it is enough and it
  // is never called.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

namespace {

const wchar_t* const kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// Writes the low byte first: 0x46 becomes the bytes 46 00 00 00.
void putDword(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length counts bytes, and no NUL follows the text: "a:1" becomes 03 00 00 00 and then its
// three bytes.
void putText(std::string& b, const std::string& s) {
  putDword(b, static_cast<uint32_t>(s.size()));
  b += s;
}

}  // namespace

// changed_ is set only after a successful write, so an object that changed nothing restores
// nothing. Where no value existed before, it is deleted instead of being left empty.
ScopedUserProxy::~ScopedUserProxy() {
  if (!changed_) return;
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return;
  if (had_)
    RegSetValueExW(k, L"DefaultConnectionSettings", 0, REG_BINARY,
                   reinterpret_cast<const BYTE*>(old_.data()), static_cast<DWORD>(old_.size()));
  else
    RegDeleteValueW(k, L"DefaultConnectionSettings");
  RegCloseKey(k);
}

std::string ScopedUserProxy::set(const std::string& proxy, const std::string& bypass) {
  HKEY k;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &k, nullptr);
  if (rc != ERROR_SUCCESS) return os::winErrorText(static_cast<DWORD>(rc));
  // Once a set has succeeded, the registry holds the test's own value. Saving again on a later
  // call would make that the value to restore.
  if (!changed_) {
    DWORD size = 0, type = 0;
    // The first query has no buffer and only gives the size; the second fills old_. had_ stays
    // false when there is no value yet.
    if (RegQueryValueExW(k, L"DefaultConnectionSettings", nullptr, &type, nullptr, &size) ==
        ERROR_SUCCESS) {
      old_.resize(size);
      had_ = RegQueryValueExW(k, L"DefaultConnectionSettings", nullptr, &type,
                              reinterpret_cast<BYTE*>(old_.data()), &size) == ERROR_SUCCESS;
    }
  }
  // The layout Windows writes: version 0x46, a change counter, the flags (1 direct, 2 a manual
  // proxy), then the proxy, the bypass list and the script address, each with its length.
  std::string blob;
  putDword(blob, 0x46);
  putDword(blob, 1);
  putDword(blob, 0x1 | 0x2);
  putText(blob, proxy);
  putText(blob, bypass);
  putText(blob, "");
  blob.append(32, '\0');
  rc = RegSetValueExW(k, L"DefaultConnectionSettings", 0, REG_BINARY,
                      reinterpret_cast<const BYTE*>(blob.data()), static_cast<DWORD>(blob.size()));
  // The key is closed before rc is looked at, so success and failure both release it.
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return os::winErrorText(static_cast<DWORD>(rc));
  changed_ = true;
  return "";
}

}  // namespace brasken
