// The code host client: source archives downloaded and unpacked into the build folder, and the
// release queries of the update notice and the all-games picker.
#include "sources/fetch.h"

#include <curl/curl.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "app/settings.h"
#include "base/json_read.h"
#include "base/text.h"
#include "platform/os.h"

namespace {

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ZipFree {
  // The archive is only read, so there is nothing to write back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileFree {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using CurlPtr = std::unique_ptr<CURL, CurlFree>;
using MultiPtr = std::unique_ptr<CURLM, MultiFree>;
using ZipPtr = std::unique_ptr<zip_t, ZipFree>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileFree>;

void curlInit() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

// Reason phrases for servers that send none (HTTP/2 has no phrase on the wire).
const char* standardReason(int code) {
  static const std::pair<int, const char*> phrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [c, text] : phrases)
    if (c == code) return text;
  return "";
}

// Takes the body of a 200 answer piece by piece; an error stops the transfer.
using Sink = std::function<Status(std::string_view)>;

// One GET exchange as it goes: the status of the latest response, and the body's destination.
struct Exchange {
  int status = 0;
  std::string statusText;
  bool headed = false;  // the latest response's header block is complete
  Sink sink;
  std::optional<Error> sinkErr;
  char errbuf[CURL_ERROR_SIZE] = {};
};

size_t onHeader(char* p, size_t size, size_t n, void* ud) {
  auto* x = static_cast<Exchange*>(ud);
  std::string_view line(p, size * n);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect, an interim 1xx or a proxy's CONNECT answer).
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
      line.remove_suffix(1);
    size_t sp = line.find(' ');
    std::string_view rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
    int code = 0;
    size_t k = 0;
    while (k < rest.size() && k < 3 && rest[k] >= '0' && rest[k] <= '9')
      code = code * 10 + (rest[k++] - '0');
    std::string_view reason = rest.substr(k);
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    x->status = code;
    x->statusText = std::to_string(code);
    std::string_view phrase = reason.empty() ? std::string_view(standardReason(code)) : reason;
    if (!phrase.empty()) x->statusText += " " + std::string(phrase);
    x->headed = false;
  } else if (line == "\r\n" || line == "\n") {
    x->headed = true;
  }
  return size * n;
}

size_t onBody(char* p, size_t size, size_t n, void* ud) {
  auto* x = static_cast<Exchange*>(ud);
  // The body of any other answer is not wanted: stopping here closes it.
  if (x->status != 200) return 0;
  if (auto st = x->sink(std::string_view(p, size * n)); !st) {
    x->sinkErr = st.error();
    return 0;
  }
  return size * n;
}

// What became of an exchange whose final response arrived.
struct Answer {
  int status = 0;
  std::string statusText;
  std::optional<Error> bodyErr;  // the body of a 200 answer broke off
};

// Runs a GET exchange: redirects followed (at most 10), TLS verified, limitMs over the whole
// exchange when above 0. A failure before the final response arrived is the client's error
// unchanged. cancel, when set, breaks the exchange off within a tenth of a second.
Result<Answer> exchange(const std::string& url, long limitMs, const std::atomic<bool>* cancel,
                        Sink sink) {
  curlInit();
  Exchange x;
  x.sink = std::move(sink);
  CurlPtr c(curl_easy_init());
  MultiPtr m(curl_multi_init());
  if (!c || !m) return fail("the HTTP client could not start");
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The code host's REST interface refuses requests that carry no agent name.
  curl_easy_setopt(h, CURLOPT_USERAGENT, "brasken-launcher");
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, x.errbuf);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  if (limitMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limitMs);

  // The multi interface, rather than curl_easy_perform, lets a cancel be seen even while the
  // server sends nothing at all.
  curl_multi_add_handle(m.get(), h);
  CURLcode rc = CURLE_OK;
  bool cancelled = false;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(m.get(), &running);
    if (mc != CURLM_OK) {
      curl_multi_remove_handle(m.get(), h);
      return fail(curl_multi_strerror(mc));
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(m.get(), &left))
        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
      break;
    }
    if (cancel && cancel->load()) {
      cancelled = true;
      break;
    }
    curl_multi_poll(m.get(), nullptr, 0, cancel ? 100 : 1000, nullptr);
  }
  curl_multi_remove_handle(m.get(), h);

  auto clientErr = [&] {
    if (cancelled) return errorOf("cancelled");
    if (x.sinkErr) return *x.sinkErr;
    return errorOf(x.errbuf[0] ? x.errbuf : curl_easy_strerror(rc));
  };
  bool failed = cancelled || rc != CURLE_OK;
  // A redirect loop ends on a complete 3xx response, but it is a failure of the request.
  if (!x.headed || rc == CURLE_TOO_MANY_REDIRECTS) {
    if (failed) return fail(clientErr());
    return fail("the server's answer ended before its header was complete");
  }
  Answer a{x.status, x.statusText, std::nullopt};
  if (a.status == 200 && failed) a.bodyErr = clientErr();
  return a;
}

constexpr const char* tempPrefix = "brasken-";

// The temporary archive of one fetch: closed, then removed, on every path.
struct TempArchive {
  OutFile f;
  std::string path;
  ~TempArchive() {
    if (path.empty()) return;
    (void)f.close();
    removeFile(path);
  }
  Status create(const std::string& dir) {
    auto r = createTemp(dir, tempPrefix, ".zip");
    if (!r) return fail(r.error());
    f = std::move(*r);
    path = f.path();
    return {};
  }
};

// The bits of the Unix file mode, kept here so that no system header has to provide them.
constexpr unsigned kTypeMask = 0170000, kDirType = 0040000, kLinkType = 0120000;

struct EntryKind {
  bool dir = false;
  bool link = false;
  unsigned perm = 0;  // the entry's permission bits, 0 when it has none
};

EntryKind kindOf(zip_t* za, zip_uint64_t i, std::string_view name) {
  EntryKind k;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) == 0) {
    if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X) {
      unsigned mode = attr >> 16;
      k.dir = (mode & kTypeMask) == kDirType;
      k.link = (mode & kTypeMask) == kLinkType;
      k.perm = mode & 0777;
    } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS ||
               opsys == ZIP_OPSYS_VFAT) {
      k.dir = (attr & 0x10) != 0;  // the MS-DOS directory attribute
    }
  }
  if (name.ends_with('/')) k.dir = true;
  return k;
}

// Streams entry i of za into p, created with mode or truncated, and sets mode once more. The
// reader checks the entry's size and CRC-32 when its end is read.
Status extract(zip_t* za, zip_uint64_t i, const std::string& p, unsigned mode,
               std::vector<char>& buf, bool& broken) {
  ZipFilePtr f(zip_fopen_index(za, i, 0));
  if (!f) {
    broken = true;
    return fail(zip_strerror(za));
  }
  auto out = openTrunc(p, mode);
  if (!out) return fail(out.error());
  for (;;) {
    zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
    if (n < 0) {
      broken = true;  // a damaged entry, or one whose CRC does not match
      return fail(zip_file_strerror(f.get()));
    }
    if (n == 0) break;
    if (auto st = out->write(std::string_view(buf.data(), static_cast<size_t>(n))); !st) return st;
  }
  if (auto st = out->close(); !st) return st;
  return setMode(p, mode);
}

// unzip that also tells whether the archive itself was at fault (it cannot be opened, or an
// entry cannot be read back whole) rather than the folder or a cancel.
Status unpack(const std::string& zipPath, const std::string& dest, const std::atomic<bool>* cancel,
              bool& broken) {
  broken = false;
  int code = 0;
  ZipPtr za(zip_open(zipPath.c_str(), ZIP_RDONLY, &code));
  if (!za) {
    broken = true;
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(msg);
  }
  std::string root = clean(dest);
  std::string inside = isSep(root.back()) ? root : root + sep;
  // Folders made (or found) so far: most entries share their parent with the one before.
  std::unordered_set<std::string> made;
  // Links already in the folder (the setup ran there before, and may have linked the game's
  // own folder) are never followed: an entry whose path passes through one, or that would
  // replace one, leads outside the folder. Paths below root found free of links are kept;
  // unpacking makes no links, so they stay free.
  std::unordered_set<std::string> free;
  auto throughLink = [&](const std::string& p) {
    for (size_t i = inside.size(); i <= p.size();) {
      size_t j = p.find(sep, i);
      if (j == std::string::npos) j = p.size();
      std::string prefix = p.substr(0, j);
      i = j + 1;
      if (free.contains(prefix)) continue;
      PathKind kind = pathKind(prefix);
      if (kind == PathKind::link) return true;
      // Nothing deeper exists, so nothing deeper can be a link.
      if (kind == PathKind::none) return false;
      free.insert(std::move(prefix));
    }
    return false;
  };
  auto makeDir = [&](const std::string& dir) -> Status {
    if (made.contains(dir)) return {};
    if (auto st = mkdirAll(dir, 0755); !st) return st;
    made.insert(dir);
    return {};
  };
  std::vector<char> buf(1 << 20);
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; i++) {
    // A cancelled build stops between entries; what was unpacked stays, as after any error.
    if (cancel && cancel->load()) return fail("cancelled");
    auto idx = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), idx, 0);
    if (!raw) {
      broken = true;
      return fail(zip_strerror(za.get()));
    }
    std::string_view name(raw);
    size_t slash = name.find('/');
    if (slash == std::string_view::npos || slash + 1 == name.size()) continue;
    std::string rel(name.substr(slash + 1));
    std::replace(rel.begin(), rel.end(), '/', sep);
    std::string p = join({root, rel});
    if (!p.starts_with(inside) || !plainNames(rel) || throughLink(p))
      return fail(std::string(name) + ": a path outside the folder");
    EntryKind k = kindOf(za.get(), idx, name);
    if (k.dir) {
      if (auto st = makeDir(p); !st) return st;
      continue;
    }
    if (k.link) continue;
    if (auto st = makeDir(dirOf(p)); !st) return st;
    if (auto st = extract(za.get(), idx, p, (k.perm & 0111) | 0644, buf, broken); !st) return st;
  }
  return {};
}

bool pinnedCommit(std::string_view ref) {
  return ref.size() == 40 && std::all_of(ref.begin(), ref.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool plainPart(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

// Where the archive of repo at a commit is kept: "<owner>@<name>@<commit>.zip" ('@' is in no
// owner or repository name). "" when nothing is kept: a branch or a tag moves, and a name
// that is not a plain owner/name never becomes a file name.
std::string keptPath(const std::string& repo, const std::string& ref) {
  if (!pinnedCommit(ref)) return "";
  size_t slash = repo.find('/');
  if (slash == std::string::npos) return "";
  std::string owner = repo.substr(0, slash), name = repo.substr(slash + 1);
  if (!plainPart(owner) || !plainPart(name)) return "";
  std::string dir = archivesDir();
  if (dir.empty()) return "";
  return join({dir, owner + "@" + name + "@" + ref + ".zip"});
}

// At most the two newest commits of each repository, and 2 GB in all, the oldest going first;
// the archive just kept counts first (an archive of more than 2 GB alone is not kept).
constexpr uint64_t keptLimit = uint64_t{2} << 30;
// A download's archive under its temporary name that has not changed for a week was left by a
// launcher that ended in the middle of it. One under way changes as it arrives, though a
// stalled connection, a computer asleep or a system that dates a file open for writing by its
// creation may hold its time back: a week is far past any of them.
constexpr auto leftAfter = std::chrono::hours(24 * 7);
void prune(const std::string& dir, const std::string& justKept) {
  struct Kept {
    std::string path, repo;
    FileInfo info;
  };
  const int64_t leftBefore = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch() - leftAfter)
                                 .count();
  std::vector<Kept> all;
  for (const auto& e : listDir(dir)) {
    if (e.dir || !e.name.ends_with(".zip")) continue;
    std::string path = join({dir, e.name});
    size_t at = e.name.rfind('@');
    if (at == std::string::npos && e.name.starts_with(tempPrefix)) {
      if (auto info = fileInfo(path); info && info->changed < leftBefore) removeFile(path);
      continue;
    }
    if (at == std::string::npos || at == 0) continue;
    if (auto info = fileInfo(path)) all.push_back({path, e.name.substr(0, at), *info});
  }
  std::sort(all.begin(), all.end(), [&](const Kept& a, const Kept& b) {
    if ((a.path == justKept) != (b.path == justKept)) return a.path == justKept;
    return a.info.changed > b.info.changed;
  });
  std::map<std::string, int> perRepo;
  uint64_t total = 0;
  for (const auto& k : all) {
    int& n = perRepo[k.repo];
    if (n < 2 && total + k.info.size <= keptLimit) {
      n++;
      total += k.info.size;
    } else {
      removeFile(k.path);
    }
  }
}

}  // namespace

std::string archivesDir() {
  std::string c = cacheDir();
  return c.empty() ? "" : join({c, "brasken-launcher", "archives"});
}

Status unzip(const std::string& zipPath, const std::string& dest, const std::atomic<bool>* cancel) {
  bool broken;
  return unpack(zipPath, dest, cancel, broken);
}

Status fetchFrom(const std::string& base, const std::string& repo, const std::string& ref,
                 const std::string& dest, const std::atomic<bool>* cancel,
                 const std::function<void(uint64_t)>& progress, bool* fromKept) {
  if (fromKept) *fromKept = false;
  if (isDir(join({dest, ".git"}))) return {};
  bool broken = false;
  std::string kept = keptPath(repo, ref);
  if (!kept.empty() && fileExists(kept)) {
    Status st = unpack(kept, dest, cancel, broken);
    if (st) {
      // Used again, it counts as new: going back to this commit now and then does not lose it
      // to the next two downloads.
      (void)touchFile(kept);
      if (fromKept) *fromKept = true;
      return {};
    }
    if (!broken) return st;
    // Damaged where it is kept: it goes, and the archive is downloaded afresh.
    removeFile(kept);
  }
  // An archive that will be kept is written beside its final place and renamed there once
  // it is whole and has unpacked, so no half-written archive is ever taken for a kept one.
  std::string partDir = tempDir();
  if (!kept.empty() && mkdirAll(dirOf(kept), 0755)) partDir = dirOf(kept);
  TempArchive tmp;
  std::optional<Error> createErr;
  uint64_t got = 0, shown = 0;
  auto last = std::chrono::steady_clock::now();
  auto sink = [&](std::string_view data) -> Status {
    if (!tmp.f.valid()) {
      if (auto st = tmp.create(partDir); !st) {
        createErr = st.error();
        return st;
      }
    }
    if (auto st = tmp.f.write(data); !st) return st;
    got += data.size();
    auto now = std::chrono::steady_clock::now();
    if (progress && now - last >= std::chrono::milliseconds(250)) {
      last = now;
      shown = got;
      progress(got);
    }
    return {};
  };
  auto a = exchange(base + "/" + repo + "/archive/" + ref + ".zip", 0, cancel, sink);
  if (!a) return fail(a.error());
  if (createErr) return fail(*createErr);
  if (a->status != 200)
    return fail(strf("downloading %s: %s", repo.c_str(), a->statusText.c_str()));
  if (a->bodyErr) return fail(wrap("downloading " + repo, *a->bodyErr));
  if (progress && got != shown) progress(got);
  // An empty body still makes an archive file, which the reader then refuses.
  if (!tmp.f.valid())
    if (auto st = tmp.create(partDir); !st) return st;
  if (auto st = unpack(tmp.path, dest, cancel, broken); !st) return st;
  if (!kept.empty() && partDir == dirOf(kept) && tmp.f.close() && replaceFile(tmp.path, kept)) {
    tmp.path.clear();
    prune(dirOf(kept), kept);
  }
  return {};
}

Status fetch(const std::string& repo, const std::string& ref, const std::string& dest,
             const std::atomic<bool>* cancel, const std::function<void(uint64_t)>& progress,
             bool* fromKept) {
  return fetchFrom(webBase, repo, ref, dest, cancel, progress, fromKept);
}

std::pair<std::string, std::string> newer(std::string_view list, const std::string& running) {
  auto v = json::parse(list);
  if (!v || v->kind != json::Value::Array) return {};
  for (const auto& e : v->arr) {
    std::string tag, url;
    bool draft = false;
    // Type errors only leave a member empty; the reader's error is not reported.
    json::Reader rd;
    rd.record("release", e, {"tag_name", "html_url", "draft"},
              [&](std::string_view k, const json::Value& mv) {
                if (k == "tag_name") rd.text("tag_name", mv, tag);
                if (k == "html_url") rd.text("html_url", mv, url);
                if (k == "draft") rd.bool_("draft", mv, draft);
              });
    if (draft) continue;
    if (tag == running) return {};
    return {tag, url};
  }
  return {};
}

namespace {

std::string releasesURL(const std::string& api, const std::string& repo) {
  return api + "/repos/" + repo + "/releases?per_page=5";
}

}  // namespace

std::pair<std::string, std::string> latestFrom(const std::string& api, const std::string& repo,
                                               const std::string& running) {
  std::string body;
  auto a = exchange(releasesURL(api, repo), 5000, nullptr, [&](std::string_view d) -> Status {
    body.append(d);
    return {};
  });
  // A body that broke off is used as far as it came; it is rarely valid JSON then.
  if (!a || a->status != 200) return {};
  return newer(body, running);
}

std::pair<std::string, std::string> latest(const std::string& repo, const std::string& running) {
  return latestFrom(apiBase, repo, running);
}

Result<std::string> get(const std::string& url) {
  std::string body;
  auto a = exchange(url, 20000, nullptr, [&](std::string_view d) -> Status {
    body.append(d);
    return {};
  });
  if (!a) return fail(a.error());
  if (a->status != 200) return fail(url + ": " + a->statusText);
  if (a->bodyErr) return fail(*a->bodyErr);
  return body;
}

Result<Release> releaseFrom(const std::string& api, const std::string& raw,
                            const std::string& repo) {
  auto list = get(releasesURL(api, repo));
  if (!list) return fail(list.error());
  std::string tag = newer(*list, "").first;
  if (tag.empty()) return fail(repo + " has no release yet");
  auto text = get(raw + "/" + repo + "/" + tag + "/launcher/launcher.json");
  if (!text) return fail(text.error());
  auto [m, err] = decodeManifest(*text);
  if (err) return fail(*err);
  return Release{tag, std::move(m)};
}

Result<Release> release(const std::string& repo) { return releaseFrom(apiBase, rawBase, repo); }
