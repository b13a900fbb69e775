// Launchers, shortcuts, opening and the folder dialog on Windows: cmd's start, the shell's own
// link object and folder dialog, and the URL protocol handler, every child without a console
// window.
#include "base/i18n.h"
#include "base/text.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "platform/win.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <thread>

namespace brasken {

namespace {

// COM on the calling thread for the object's life; a thread that has it already keeps its own.
struct ComThread {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComThread() = default;
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;
  ~ComThread() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  bool ok() const { return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE; }
};

Error comError(const char* what, HRESULT hr) {
  return errorOf(text::strf("%s: %s", what, os::winErrorText(static_cast<DWORD>(hr)).c_str()));
}

}  // namespace

namespace desktop {

term::Cmd playCommand(const std::string& launcher) {
  term::Cmd c = term::Command("cmd", {"/c", "start", "", os::baseOf(launcher)});
  c.dir = os::dirOf(launcher);
  return c;
}

term::Cmd openCommand(const std::string& target) {
  return term::Command("rundll32", {"url.dll,FileProtocolHandler", target});
}

Result<std::string> makeShortcuts(const std::string&, const std::vector<std::string>& launchers) {
  ComThread com;
  if (!com.ok()) return fail(comError("starting COM", com.hr));
  PWSTR desk = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_CREATE, nullptr, &desk);
  std::wstring deskDir = SUCCEEDED(hr) && desk ? desk : L"";
  CoTaskMemFree(desk);
  if (FAILED(hr)) return fail(comError("finding the desktop", hr));
  for (const auto& launcher : launchers) {
    Com<IShellLinkW> link;
    hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                          reinterpret_cast<void**>(&link.p));
    if (FAILED(hr)) return fail(comError("making a shortcut", hr));
    // The shortcut's properties show these paths: in Windows' own separators.
    std::wstring target = os::widen(launcher), dir = os::widen(os::dirOf(launcher));
    for (std::wstring* w : {&target, &dir})
      for (wchar_t& c : *w)
        if (c == L'/') c = L'\\';
    // The launcher starts in its own folder and shows its own icon.
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(dir.c_str());
    link->SetIconLocation(target.c_str(), 0);
    Com<IPersistFile> file;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
    if (FAILED(hr)) return fail(comError("making a shortcut", hr));
    std::string name = os::baseOf(launcher);
    name = name.substr(0, name.size() - extension(name).size());
    std::wstring at = deskDir + L"\\" + os::widen(name) + L".lnk";
    hr = file->Save(at.c_str(), TRUE);
    if (FAILED(hr)) return fail(comError(("saving " + os::narrow(at)).c_str(), hr));
  }
  return i18n::tr("The shortcuts are on your desktop.");
}

Result<std::optional<std::string>> folderDialog(const std::string& title) {
  // The dialog needs a single-threaded apartment, which the caller's thread may not be or may
  // not be free to become: it runs on a thread of its own.
  Result<std::optional<std::string>> out = std::optional<std::string>();
  std::thread([&] {
    ComThread com;
    if (FAILED(com.hr)) {
      out = fail(comError("starting COM", com.hr));
      return;
    }
    Com<IFileOpenDialog> d;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(&d.p));
    if (FAILED(hr)) {
      out = fail(comError("opening the folder dialog", hr));
      return;
    }
    FILEOPENDIALOGOPTIONS o = 0;
    d->GetOptions(&o);
    d->SetOptions(o | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    d->SetTitle(os::widen(title).c_str());
    // It opens in the launcher's current folder.
    std::wstring cwd(32768, L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    Com<IShellItem> start;
    if (!cwd.empty() && SUCCEEDED(SHCreateItemFromParsingName(cwd.c_str(), nullptr, IID_IShellItem,
                                                              reinterpret_cast<void**>(&start.p))))
      d->SetFolder(start.p);
    hr = d->Show(nullptr);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return;
    if (FAILED(hr)) {
      out = fail(comError("the folder dialog", hr));
      return;
    }
    Com<IShellItem> item;
    PWSTR path = nullptr;
    hr = d->GetResult(&item.p);
    if (SUCCEEDED(hr)) hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(hr)) {
      out = fail(comError("the folder dialog's folder", hr));
      return;
    }
    out = std::optional<std::string>(os::narrow(path));
    CoTaskMemFree(path);
  }).join();
  return out;
}

}  // namespace desktop

}  // namespace brasken
