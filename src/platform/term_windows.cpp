// Windows form of the runner: the setup in a pseudo console and a job object of its own (so
// that Kill ends every process it started), child commands without a window.
#include <cctype>
#include <chrono>
#include <cwctype>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/text.h"
#include "platform/os.h"
#include "platform/term.h"
#include "platform/win.h"
#include "platform/win_quote.h"

namespace brasken {

namespace term {

namespace {

static_assert(sizeof(COORD) == 4, "the console size goes as one packed 32-bit coordinate");
static_assert(sizeof(void*) != 8 || sizeof(STARTUPINFOEXW) == 112);

Error winError(DWORD code) { return errorOf(os::winErrorText(code)); }
Error lastError() { return winError(GetLastError()); }

Error hresultError(HRESULT hr) {
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return winError(HRESULT_CODE(hr));
  return winError(static_cast<DWORD>(hr));
}

// ---- The command search: the folders of PATH, with the executable extensions of PATHEXT.

bool isFile(const std::string& path) {
  DWORD a = GetFileAttributesW(os::widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> exeExtensions() {
  std::vector<std::string> exts;
  for (std::string e : text::split(text::lowerASCII(os::getEnv("PATHEXT")), ";")) {
    if (e.empty()) continue;
    if (e[0] != '.') e = "." + e;
    exts.push_back(e);
  }
  if (exts.empty()) exts = {".com", ".exe", ".bat", ".cmd"};
  return exts;
}

// The file for base: base itself when it ends in an executable extension, else base with the
// first extension that names a file.
std::optional<std::string> findExecutable(const std::string& base,
                                          const std::vector<std::string>& exts) {
  const std::string lower = text::lowerASCII(base);
  for (const std::string& e : exts) {
    if (text::endsWith(lower, e) && isFile(base)) return base;
  }
  for (const std::string& e : exts) {
    if (isFile(base + e)) return base + e;
  }
  return std::nullopt;
}

// Relative to the launcher's working folder, fixed now because the child starts in another.
std::string fullPath(const std::string& path) {
  std::wstring w = os::widen(path);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return os::narrow(out);
}

Result<std::string> lookPath(const std::string& name) {
  const auto exts = exeExtensions();
  if (name.find_first_of("/\\:") != std::string::npos) {
    if (auto f = findExecutable(name, exts)) return fullPath(*f);
    return fail(text::strf("exec: \"%s\": file does not exist", name.c_str()));
  }
  if (!name.empty()) {
    for (std::string dir : text::split(os::getEnv("PATH"), ";")) {
      if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') {
        dir = dir.substr(1, dir.size() - 2);
      }
      if (dir.empty()) continue;
      if (auto f = findExecutable(dir + "\\" + name, exts)) return fullPath(*f);
    }
  }
  return fail(text::strf("exec: \"%s\": executable file not found in %%PATH%%", name.c_str()));
}

// The command line for CreateProcessW. A NUL cannot be handed over: it would cut the line
// short without a word, so it fails the way the system fails a bad parameter.
Result<std::wstring> commandLine(const std::string& path, const std::vector<std::string>& args) {
  std::string text = quoteWindowsArgs(path, args);
  // cmd reads its line by rules of its own: cmd itself and batch files get a line for cmd.
  if (runsThroughCmd(path)) {
    std::string base = os::baseOf(path);
    bool isCmd = text::equalFoldASCII(base, "cmd.exe") || text::equalFoldASCII(base, "cmd");
    auto cmd = isCmd ? Result<std::string>(path) : lookPath("cmd");
    if (!cmd) return fail(cmd.error());
    auto q = quoteCmdLine(*cmd, path, args);
    if (!q) return fail(q.error());
    text = *q;
  }
  std::wstring line = os::widen(text);
  if (line.find(L'\0') != std::wstring::npos) return fail(winError(ERROR_INVALID_PARAMETER));
  return line;
}

// ---- The pseudo console, looked up at run time so that an older system gets an error
// instead of a program that does not load.

using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, HPCON*);
using ClosePseudoConsoleFn = void(WINAPI*)(HPCON);

struct ConsoleApi {
  CreatePseudoConsoleFn create = nullptr;
  ClosePseudoConsoleFn close = nullptr;
};

const ConsoleApi& consoleApi() {
  static const ConsoleApi api = [] {
    ConsoleApi a;
    if (HMODULE k = GetModuleHandleW(L"kernel32.dll")) {
      // Through void (*)(), which any function pointer type may be cast to and from.
      a.create = reinterpret_cast<CreatePseudoConsoleFn>(
          reinterpret_cast<void (*)()>(GetProcAddress(k, "CreatePseudoConsole")));
      a.close = reinterpret_cast<ClosePseudoConsoleFn>(
          reinterpret_cast<void (*)()>(GetProcAddress(k, "ClosePseudoConsole")));
    }
    return a;
  }();
  return api;
}

struct ConsoleCloser {
  void operator()(void* pc) const {
    if (consoleApi().close) consoleApi().close(static_cast<HPCON>(pc));
  }
};
using Console = std::unique_ptr<void, ConsoleCloser>;

// A process and thread attribute list with room for `count` attributes.
class AttrList {
 public:
  AttrList() = default;
  AttrList(const AttrList&) = delete;
  AttrList& operator=(const AttrList&) = delete;
  ~AttrList() {
    if (ready_) DeleteProcThreadAttributeList(get());
  }
  Status init(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    buf_ = std::make_unique<char[]>(size ? size : 1);
    if (!InitializeProcThreadAttributeList(get(), count, 0, &size)) return fail(lastError());
    ready_ = true;
    return {};
  }
  Status set(DWORD_PTR attribute, void* value, SIZE_T size) {
    if (!UpdateProcThreadAttribute(get(), 0, attribute, value, size, nullptr, nullptr)) {
      return fail(lastError());
    }
    return {};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.get());
  }

 private:
  std::unique_ptr<char[]> buf_;
  bool ready_ = false;
};

// The job object of each running setup, by process id. A job holds every process started from
// the setup, also those whose parent has gone, which taskkill's /T cannot find (and Wine's
// taskkill has no /T at all).
std::mutex jobsMu;
std::map<int64_t, std::shared_ptr<Handle>> jobs;

// What the process waiter hands to Wait: the exit code, written once before `done` fires.
// Whether closing the job's last handle ends every process in it.
bool killOnClose(HANDLE job, bool on) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = on ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

struct Waited {
  DWORD code = 0;
  std::promise<void> done;
};

}  // namespace

struct Proc::Impl {
  Handle conin;
  Handle conout;
  std::shared_ptr<Waited> waited;
  std::future<void> done;
};

Proc::Proc(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Proc::~Proc() = default;

Result<size_t> Proc::Read(char* buf, size_t n) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(n < MAXDWORD ? n : MAXDWORD);
  if (!ReadFile(impl_->conout.get(), buf, want, &got, nullptr)) {
    DWORD err = GetLastError();
    if (err == ERROR_BROKEN_PIPE) return 0;
    return fail("read conout: " + os::winErrorText(err));
  }
  return got;
}

Result<size_t> Proc::Write(const char* buf, size_t n) {
  DWORD put = 0;
  const DWORD want = static_cast<DWORD>(n < MAXDWORD ? n : MAXDWORD);
  if (!WriteFile(impl_->conin.get(), buf, want, &put, nullptr)) {
    return fail("write conin: " + os::winErrorText(GetLastError()));
  }
  return put;
}

// The pseudo console tells nothing of what its programs do with their input.
std::optional<bool> Proc::Reading() { return std::nullopt; }
bool Proc::Echoing() { return true; }

int64_t Proc::Wait() {
  impl_->done.wait();
  impl_->conin.reset();
  impl_->conout.reset();
  return static_cast<int64_t>(impl_->waited->code);
}

// The job's handle is the launcher's alone: when the launcher ends, however it ends, the
// system closes it and ends every process of the job (the lock goes with the launcher, as no
// process of the job can outlive it).
Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args, const os::FileLock*) {
  auto path = lookPath(name);
  if (!path) return fail(path.error());

  HANDLE r = nullptr, w = nullptr;
  // Each failure names its call: a start that fails on a busy system (Wine's "Internal error.")
  // then says where.
  if (!CreatePipe(&r, &w, nullptr, 0)) return fail(wrap("CreatePipe", lastError()));
  Handle ptyIn(r), ourIn(w);
  if (!CreatePipe(&r, &w, nullptr, 0)) return fail(wrap("CreatePipe", lastError()));
  Handle ourOut(r), ptyOut(w);

  HPCON pc = nullptr;
  HRESULT hr = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  if (consoleApi().create) {
    hr = consoleApi().create(COORD{250, 50}, ptyIn.get(), ptyOut.get(), 0, &pc);
  }
  // The console holds its own references to these.
  ptyIn.reset();
  ptyOut.reset();
  Handle conin = std::move(ourIn), conout = std::move(ourOut);
  if (FAILED(hr)) {
    conin.reset();
    conout.reset();
    return fail(wrap("no pseudo console (Windows 10 1809 or later is needed)", hresultError(hr)));
  }
  Console console(pc);
  auto closeAll = [&] {
    console.reset();
    conin.reset();
    conout.reset();
  };

  AttrList attrs;
  Status st = attrs.init(1);
  if (st) st = attrs.set(PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, pc, sizeof(HPCON));
  if (!st) {
    closeAll();
    return fail(st.error());
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.lpAttributeList = attrs.get();

  auto line = commandLine(*path, args);
  if (!line) {
    closeAll();
    return fail(line.error());
  }
  auto job = std::make_shared<Handle>(CreateJobObjectW(nullptr, nullptr));
  if (!job->valid() || !killOnClose(job->get(), true)) {
    Error e = wrap("CreateJobObject", lastError());
    closeAll();
    return fail(e);
  }
  const std::wstring wdir = os::widen(dir);
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, FALSE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                      nullptr, wdir.empty() ? nullptr : wdir.c_str(), &si.StartupInfo, &pi)) {
    Error e = wrap("CreateProcess", lastError());
    closeAll();
    return fail(e);
  }
  if (!AssignProcessToJobObject(job->get(), pi.hProcess)) {
    Error e = wrap("AssignProcessToJobObject", lastError());
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    closeAll();
    return fail(e);
  }
  {
    std::lock_guard lock(jobsMu);
    jobs[static_cast<int64_t>(pi.dwProcessId)] = job;
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);

  // The waiter owns the process and the console from here. Closing the console is what ends
  // the output stream, once the console has handed over what it still held; the reader is on
  // another thread, so the console can do that while it is being closed.
  auto waited = std::make_shared<Waited>();
  auto impl = std::make_unique<Proc::Impl>();
  impl->done = waited->done.get_future();
  std::thread([process = Handle(pi.hProcess), console = std::move(console), waited,
               pid = static_cast<int64_t>(pi.dwProcessId)]() mutable {
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) code = 0;
    waited->code = code;
    process.reset();
    console.reset();
    // Once the setup has ended, nothing kills its tree any more: the job's handle goes, and
    // what the setup left running goes on, as on other systems.
    {
      std::lock_guard lock(jobsMu);
      // A job that keeps its limit still ends what it holds when Kill ends it below.
      if (auto it = jobs.find(pid); it != jobs.end()) (void)killOnClose(it->second->get(), false);
      jobs.erase(pid);
    }
    waited->done.set_value();
  }).detach();

  impl->conin = std::move(conin);
  impl->conout = std::move(conout);
  impl->waited = std::move(waited);
  auto proc = std::make_unique<Proc>(std::move(impl));
  proc->Pid = static_cast<int64_t>(pi.dwProcessId);
  return proc;
}

// A setup started here is ended with its whole job, and Kill waits until no process of the
// job is left. Any other process goes by taskkill (/T its tree, /F by force). Whatever goes
// wrong, the process having gone already among it, leaves nothing to do.
void Kill(int64_t pid) {
  std::shared_ptr<Handle> job;
  {
    std::lock_guard lock(jobsMu);
    if (auto it = jobs.find(pid); it != jobs.end()) job = it->second;
  }
  if (!job) {
    // A tree that taskkill cannot end has ended already, or is none of ours.
    (void)Command("taskkill", {"/T", "/F", "/PID", std::to_string(pid)}).Run();
    return;
  }
  TerminateJobObject(job->get(), 1);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  while (QueryInformationJobObject(job->get(), JobObjectBasicAccountingInformation, &info,
                                   sizeof info, nullptr) &&
         info.ActiveProcesses > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

std::wstring upper(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

// The launcher's environment with the additions, as a block for CREATE_UNICODE_ENVIRONMENT:
// entries sorted by name without regard to case, each ended by a NUL, the block by another.
std::wstring environmentBlock(const std::vector<std::string>& add) {
  // A name may begin with "=" (the per-drive folders, "=C:=C:\..."); its own "=" comes after.
  auto nameOf = [](const std::wstring& e) { return e.substr(0, e.find(L'=', 1)); };
  std::map<std::wstring, std::wstring> entries;
  if (LPWCH env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      std::wstring e(p);
      entries[upper(nameOf(e))] = e;
    }
    FreeEnvironmentStringsW(env);
  }
  for (const std::string& a : add) {
    std::wstring e = os::widen(a);
    entries[upper(nameOf(e))] = e;
  }
  std::wstring block;
  for (const auto& [name, e] : entries) {
    block += e;
    block += L'\0';
  }
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// Starts the command hidden, without a console window, with the null device as its standard
// input and error and `out` (or the null device) as its standard output. Only those handles
// are inherited.
Result<Handle> startHidden(const Cmd& c, HANDLE out) {
  auto path = lookPath(c.name);
  if (!path) return fail(path.error());
  auto line = commandLine(*path, c.args);
  if (!line) return fail(text::strf("starting %s: %s", path->c_str(), line.error().msg.c_str()));

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &sa, OPEN_EXISTING, 0, nullptr));
  if (!nul.valid()) return fail(lastError());
  HANDLE inherit[2] = {nul.get(), out};
  AttrList attrs;
  Status st = attrs.init(1);
  if (st)
    st = attrs.set(PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, (out ? 2 : 1) * sizeof(HANDLE));
  if (!st) return fail(st.error());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = out ? out : nul.get();
  si.StartupInfo.hStdError = nul.get();
  si.lpAttributeList = attrs.get();

  std::wstring env = c.env.empty() ? std::wstring() : environmentBlock(c.env);
  const std::wstring wdir = os::widen(c.dir);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      env.empty() ? nullptr : env.data(), wdir.empty() ? nullptr : wdir.c_str(),
                      &si.StartupInfo, &pi)) {
    return fail(
        text::strf("starting %s: %s", path->c_str(), os::winErrorText(GetLastError()).c_str()));
  }
  CloseHandle(pi.hThread);
  return Handle(pi.hProcess);
}

Status waitStatus(const Handle& process) {
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return fail(lastError());
  if (code != 0)
    return fail(text::strf("exit status %lu", static_cast<unsigned long>(code)), Error::exited);
  return {};
}

}  // namespace

Status Cmd::Run() const {
  auto process = startHidden(*this, nullptr);
  if (!process) return fail(process.error());
  return waitStatus(*process);
}

Result<std::string> Cmd::Output() const {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return fail(lastError());
  Handle rd(r), wr(w);
  // Only the child's end is passed on.
  SetHandleInformation(rd.get(), HANDLE_FLAG_INHERIT, 0);
  auto process = startHidden(*this, wr.get());
  if (!process) return fail(process.error());
  wr.reset();
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(rd.get(), buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  if (auto st = waitStatus(*process); !st) return fail(st.error());
  return out;
}

Status Cmd::Spawn() const {
  auto process = startHidden(*this, nullptr);
  if (!process) return fail(process.error());
  std::thread([p = std::move(*process)] { WaitForSingleObject(p.get(), INFINITE); }).detach();
  return {};
}

}  // namespace term

}  // namespace brasken
