// The fake code host's server and its archive builders.
#include "codehost.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "netsock.h"

namespace brasken {

namespace codehost {

namespace {

// The casts to unsigned char matter: std::tolower is undefined for a negative char, which a header
// byte above 127 can be.
bool sameFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads up to the blank line that ends the request's head; false when the peer went first.
bool readHead(net::Sock fd, std::string& head) {
  char buf[4096];
  // Searching the whole buffer on each pass finds a blank line that was split between two reads.
  // Bytes past it may land in head too; parseHead stops at the empty line and ignores them.
  while (head.find("\r\n\r\n") == std::string::npos) {
    // The limit is checked before a read, so head can end at most one buffer above 64 KiB.
    if (head.size() > 64 * 1024) return false;
    long n = net::recvSome(fd, buf, sizeof buf);
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Fails only when the request line lacks one of its three words. Header lines are read leniently:
// one without a colon is skipped, and a repeated name is kept as a further entry, in order.
bool parseHead(const std::string& head, Request& r) {
  std::istringstream in(head);
  std::string line;
  if (!std::getline(in, line)) return false;
  if (line.ends_with('\r')) line.pop_back();
  std::istringstream first(line);
  std::string version;
  if (!(first >> r.method >> r.target >> version)) return false;
  // "/a/b?x=1" gives path "/a/b" and query "x=1". Without "?" q is npos, so the path is the whole
  // target.
  size_t q = r.target.find('?');
  r.path = r.target.substr(0, q);
  r.query = q == std::string::npos ? "" : r.target.substr(q + 1);
  while (std::getline(in, line)) {
    if (line.ends_with('\r')) line.pop_back();
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // For a value of blanks alone the search gives npos, and erase then empties the string.
    value.erase(0, value.find_first_not_of(" \t"));
    r.headers.emplace_back(line.substr(0, colon), value);
  }
  return true;
}

}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameFold(k, name)) return v;
  return "";
}

// ---- Conn

bool Conn::write(std::string_view bytes) {
  // One send may take only part of the bytes, so the loop drops what went out and goes on. The
  // stop flag is looked at before each send, which ends a long answer early when the server shuts
  // down.
  while (!bytes.empty()) {
    if (s_.stopping()) return false;
    long n = net::sendSome(fd_, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// An empty reason leaves out the space after the code too: "HTTP/1.1 200". The lines of extra are
// written unchecked after the two fixed headers, so a second Content-Length there would be sent as
// well.
void Conn::send(int code, std::string_view reason, std::string_view body, const Headers& extra) {
  std::string head = "HTTP/1.1 " + std::to_string(code);
  if (!reason.empty()) head += " " + std::string(reason);
  head += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
  for (const auto& [k, v] : extra) head += k + ": " + v + "\r\n";
  head += "\r\n";
  if (write(head)) write(body);
}

// wait_for returns the predicate's value, so the negation gives true when the full time passed and
// false when the server is stopping. The wait releases mu_, so other connections go on meanwhile.
bool Conn::sleep(std::chrono::milliseconds d) {
  std::unique_lock lock(s_.mu_);
  return !s_.cv_.wait_for(lock, d, [&] { return s_.stopping(); });
}

// The predicate covers a stop that came before this call: the wait then returns at once instead of
// missing the notification.
void Conn::stall() {
  std::unique_lock lock(s_.mu_);
  s_.cv_.wait(lock, [&] { return s_.stopping(); });
}

// ---- Handlers

Handler body(std::string data, int code, std::string reason, std::string type) {
  // The captures are copies, so the handler owns its data and can answer many requests after the
  // caller's strings are gone.
  return [=](const Request&, Conn& c) { c.send(code, reason, data, {{"Content-Type", type}}); };
}

Handler status(int code, std::string reason) {
  return [=](const Request&, Conn& c) {
    c.send(code, reason, std::to_string(code) + " " + reason + "\n",
           {{"Content-Type", "text/plain"}});
  };
}

Handler redirect(std::string location, int code, std::string reason) {
  return [=](const Request&, Conn& c) { c.send(code, reason, "", {{"Location", location}}); };
}

Handler dieMidBody(std::string data, size_t declared) {
  // The client sees the break only if declared is greater than data.size(). The handler just
  // returns after the data, and serve then closes the socket.
  return [=](const Request&, Conn& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
            std::to_string(declared) + "\r\n\r\n");
    c.write(data);
  };
}

Handler stall() {
  return [](const Request&, Conn& c) { c.stall(); };
}

Handler trickle(std::string data, size_t chunk, std::chrono::milliseconds every) {
  return [=](const Request&, Conn& c) {
    if (!c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) +
                 "\r\nConnection: close\r\n\r\n"))
      return;
    // chunk must be above 0, as it alone moves i on. Ten bytes with a chunk of 4 go out as 4, 4
    // and 2, and the pause follows the last piece too, so the connection closes one interval after
    // the data ends.
    for (size_t i = 0; i < data.size(); i += chunk) {
      if (!c.write(std::string_view(data).substr(i, chunk))) return;
      if (!c.sleep(every)) return;
    }
  };
}

Handler ranged(std::string data, std::string etag, size_t cutAt, bool stallAtCut) {
  return [=](const Request& r, Conn& c) {
    size_t from = 0;
    std::string range = r.header("Range"), ifRange = r.header("If-Range");
    // Only the open form "bytes=N-" counts as a range; "bytes=0-99" gets the whole file with 200.
    // An If-Range that differs from etag also turns the range off, as the client's part belongs to
    // other contents.
    bool part =
        range.starts_with("bytes=") && range.ends_with("-") && (ifRange.empty() || ifRange == etag);
    // Drops the 6 characters of "bytes=" and the final "-": "bytes=100-" has 10 characters, so 3
    // are taken, "100". Text that is no number makes stoull throw, which serve answers with 500.
    if (part) from = std::stoull(range.substr(6, range.size() - 7));
    // A start equal to the size is refused as well, since no byte is left to send. This also keeps
    // data.size() - 1 below from wrapping for empty data.
    if (part && from >= data.size()) {
      c.send(416, "Range Not Satisfiable", "",
             {{"Content-Range", "bytes */" + std::to_string(data.size())}});
      return;
    }
    std::string head = part ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                  std::to_string(from) + "-" + std::to_string(data.size() - 1) +
                                  "/" + std::to_string(data.size()) + "\r\n"
                            : std::string("HTTP/1.1 200 OK\r\n");
    // The length promised is that of the whole rest, even when the answer is cut short; that is
    // how the client can tell that bytes are missing.
    head += "Content-Length: " + std::to_string(data.size() - from) +
            "\r\nAccept-Ranges: bytes\r\nETag: " + etag +
            "\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n";
    if (!c.write(head)) return;
    // cutAt counts from the start of the file, not of the answer. With 100 bytes and cutAt 40, a
    // request from 20 gets bytes 20 to 39 of the 80 promised. One from 60 gets none, because max
    // keeps end from falling below from.
    size_t end = std::max(from, std::min(cutAt, data.size()));
    if (!c.write(std::string_view(data).substr(from, end - from))) return;
    if (end < data.size() && stallAtCut) return c.stall();
  };
}

// hs must hold at least one handler, since the last index is hs.size() - 1.
Handler sequence(std::vector<Handler> hs) {
  // The counter is shared because find hands out copies of the handler; a counter held by value
  // would start again in each copy. Being atomic, it gives simultaneous requests different turns.
  auto next = std::make_shared<std::atomic<size_t>>(0);
  return [=](const Request& r, Conn& c) {
    size_t i = next->fetch_add(1);
    hs[std::min(i, hs.size() - 1)](r, c);
  };
}

Handler forward() {
  return [](const Request& r, Conn& c) {
    const std::string origin = "http://127.0.0.1:";
    size_t slash = r.target.find('/', origin.size());
    if (!r.target.starts_with(origin) || slash == std::string::npos)
      return status(400, "Bad Request")(r, c);
    uint16_t port =
        static_cast<uint16_t>(std::stoi(r.target.substr(origin.size(), slash - origin.size())));
    net::Sock s = net::connectLoopback(port);
    if (s == net::none) return status(502, "Bad Gateway")(r, c);
    std::string out = r.method + " " + r.target.substr(slash) + " HTTP/1.1\r\n";
    // These headers concern the hop between client and proxy. Connection is written anew below,
    // and the proxy's credentials stay here.
    for (const auto& [k, v] : r.headers)
      if (!sameFold(k, "Connection") && !sameFold(k, "Proxy-Connection") &&
          !sameFold(k, "Proxy-Authorization"))
        out += k + ": " + v + "\r\n";
    // The relay below has no notion of where an answer ends and reads until the other server
    // closes, so it must be asked to close.
    out += "Connection: close\r\n\r\n";
    for (std::string_view rest = out; !rest.empty();) {
      long n = net::sendSome(s, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    char buf[16384];
    // The answer passes through byte for byte, status line and headers included. The loop ends
    // when either side goes.
    for (long n; (n = net::recvSome(s, buf, sizeof buf)) > 0;)
      if (!c.write(std::string_view(buf, static_cast<size_t>(n)))) break;
    net::closeSock(s);
  };
}

Handler tree(std::string root) {
  namespace fs = std::filesystem;
  return [root](const Request& r, Conn& c) {
    auto missing = [&] { status(404, "Not Found")(r, c); };
    std::vector<std::string> parts;
    // Splits the path after its leading slash: "/o/n/archive/v1.zip" gives "o", "n", "archive",
    // "v1.zip". The "<=" makes a trailing slash yield an empty last part.
    for (size_t i = 1; i <= r.path.size();) {
      size_t j = r.path.find('/', i);
      if (j == std::string::npos) j = r.path.size();
      parts.push_back(r.path.substr(i, j - i));
      i = j + 1;
    }
    for (const auto& p : parts)
      if (p == ".." || p == ".") return missing();
    fs::path file = fs::path(root) / r.path.substr(1);
    // A real file of that name comes first, so a test can put a prepared archive in place of the
    // folder. A reference containing a slash makes more than four parts and does not reach this
    // branch.
    if (parts.size() == 4 && parts[2] == "archive" && parts[3].ends_with(".zip") &&
        !fs::is_regular_file(file)) {
      std::string ref = parts[3].substr(0, parts[3].size() - 4);
      fs::path folder = fs::path(root) / parts[0] / parts[1] / ref;
      // Without the check for an empty reference, ".zip" would pack the repository's folder with
      // all its references.
      if (ref.empty() || !fs::is_directory(folder)) return missing();
      // The archive is built anew for each request, so a change to the folder shows in the next
      // download.
      return c.send(200, "OK", zipBytes(folderEntries(folder.string(), parts[1] + "-" + ref)),
                    {{"Content-Type", "application/zip"}});
    }
    // Here += appends to the last name without a separator: "releases" becomes "releases.json".
    if (parts.size() == 4 && parts[0] == "repos" && parts[3] == "releases") file += ".json";
    if (!fs::is_regular_file(file)) return missing();
    c.send(200, "OK", readBytes(file.string()));
  };
}

// ---- Server

Server::Server(uint16_t port) {
  std::string err;
  listenFd_ = net::listenLoopback(port, port_, err);
  if (listenFd_ == net::none) throw std::runtime_error(err);
  // Started last, when the socket is listening and every member is set up. If the constructor
  // throws above, no thread exists that would need joining.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

Server::~Server() { stop(); }

std::string Server::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void Server::route(std::string target, Handler h) {
  // Routes may be added while requests are being served, since find reads them under the same
  // lock.
  std::lock_guard lock(mu_);
  exact_.emplace_back(std::move(target), std::move(h));
}

void Server::prefix(std::string p, Handler h) {
  std::lock_guard lock(mu_);
  prefixes_.emplace_back(std::move(p), std::move(h));
}

std::vector<std::string> Server::requests() const {
  std::lock_guard lock(mu_);
  return log_;
}

std::vector<Request> Server::received() const {
  std::lock_guard lock(mu_);
  return received_;
}

// The handler is returned as a copy and runs after mu_ is released. It has to: Conn::sleep and
// Conn::stall lock mu_ themselves, and a route added meanwhile may move the stored handlers.
Handler Server::find(const Request& r) const {
  std::lock_guard lock(mu_);
  // The latest registration of a target wins, so a test can replace a route.
  for (auto it = exact_.rbegin(); it != exact_.rend(); ++it)
    if (it->first == r.target) return it->second;
  // A second pass, so a match of the whole target beats one of the path alone, whichever was
  // registered later: "/a?x=1" is preferred to a newer "/a".
  for (auto it = exact_.rbegin(); it != exact_.rend(); ++it)
    if (it->first == r.path) return it->second;
  const Handler* best = nullptr;
  size_t bestLen = 0;
  for (const auto& [p, h] : prefixes_) {
    // The test of best lets an empty prefix match as a catch-all, which the length comparison
    // alone would refuse. Of two equal prefixes the first registered wins, unlike exact routes.
    if (r.path.starts_with(p) && (!best || p.size() > bestLen)) {
      best = &h;
      bestLen = p.size();
    }
  }
  return best ? *best : status(404, "Not Found");
}

void Server::acceptLoop() {
  // Wakes every tenth of a second to notice stop().
  while (!stopping()) {
    net::Sock fd = net::acceptWithin(listenFd_, 100);
    if (fd == net::none) continue;
    std::lock_guard lock(mu_);
    // Checked again under the lock. stop() sets the flag before it locks mu_ to shut down the
    // sockets in open_, so a new connection is either in that list in time or is closed here.
    if (stopping()) {
      net::closeSock(fd);
      return;
    }
    // Threads of finished connections are joined here, so a long-running server keeps few.
    for (auto it = workers_.begin(); it != workers_.end();) {
      // The flag is the thread's last act, set after serve has let go of mu_. Joining while
      // holding mu_ therefore cannot deadlock.
      if (it->done->load()) {
        it->t.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    // Listed before its thread starts, because serve expects to find fd in open_ when it finishes.
    open_.push_back(fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, fd, done] {
                          serve(fd);
                          done->store(true);
                        }),
                        done});
  }
}

void Server::serve(net::Sock fd) {
  std::string head;
  Request r;
  // A head that is cut off, too long or malformed gets no answer and is not logged; the connection
  // is just closed.
  if (readHead(fd, head) && parseHead(head, r)) {
    {
      // Recorded before the handler runs, so a test can see a request that is still stalled. The
      // lock ends with the block, as handlers may need mu_.
      std::lock_guard lock(mu_);
      log_.push_back(r.target);
      received_.push_back(r);
    }
    Conn c(*this, fd);
    // An exception that left the thread's function would end the whole test program. If the
    // handler had already written something, the 500 answer follows those bytes.
    try {
      find(r)(r, c);
    } catch (const std::exception& e) {
      c.send(500, "Internal Server Error", e.what());
    }
  }
  // Removing the socket from the list and closing it happen under one lock. Otherwise stop() could
  // shut down a descriptor number that had been closed and given to something else.
  std::lock_guard lock(mu_);
  open_.erase(std::find(open_.begin(), open_.end(), fd));
  net::shutdownBoth(fd);
  net::closeSock(fd);
}

// The order matters: set the flag, wake whatever blocks, join the acceptor, then join the workers.
// A handler must not call this, as it would wait for its own thread.
void Server::stop() {
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard lock(mu_);
    // Wakes handlers blocked on the socket; the sockets are closed by their own threads.
    for (net::Sock fd : open_) net::shutdownBoth(fd);
  }
  // The lock taken just above also keeps this wake-up from being lost: a handler in sleep or stall
  // has either seen the flag or is already waiting.
  cv_.notify_all();
  // Joined before the workers are collected, so that no new one can be added afterwards.
  acceptor_.join();
  std::list<Worker> ws;
  {
    std::lock_guard lock(mu_);
    ws.swap(workers_);
  }
  // Joined without holding mu_, since each serve needs that lock to finish.
  for (auto& w : ws) w.t.join();
  net::closeSock(listenFd_);
}

// ---- Archives

namespace {

// Drops an archive without writing it, for the error paths. A successful zip_close frees the
// handle itself, which is why the callers then release the pointer.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

namespace {

// Adds the entries to an archive being written; the entries' data must stay alive until the
// archive is closed.
void addEntries(zip_t* z, const std::vector<ZipEntry>& entries) {
  auto failure = [&](const std::string& what) {
    return std::runtime_error(what + ": " + zip_strerror(z));
  };
  for (const auto& e : entries) {
    zip_int64_t i;
    unsigned type = 0100000;
    if (e.kind == ZipEntry::Dir) {
      // zip_dir_add puts the closing slash on itself.
      std::string name = e.name.ends_with('/') ? e.name.substr(0, e.name.size() - 1) : e.name;
      i = zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
      type = 0040000;
    } else {
      // The final 0 tells libzip not to free the buffer, which belongs to the entry.
      zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
      if (!src) throw failure("adding " + e.name);
      // With the overwrite flag a second file of the same name replaces the first instead of
      // failing.
      i = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      // libzip takes over the source only when the call succeeds.
      if (i < 0) zip_source_free(src);
      if (e.kind == ZipEntry::Link) type = 0120000;
    }
    if (i < 0) throw failure("adding " + e.name);
    auto idx = static_cast<zip_uint64_t>(i);
    if (e.store || e.kind == ZipEntry::Link) zip_set_file_compression(z, idx, ZIP_CM_STORE, 0);
    // Unix type and permission bits go in the upper half of the attributes: a file with 0644 gives
    // 0100644, or 0x81A4, and so 0x81A40000. In the MS-DOS form 0x10 marks a folder.
    int rc = e.unixAttrs ? zip_file_set_external_attributes(z, idx, 0, ZIP_OPSYS_UNIX,
                                                            (type | (e.perm & 07777)) << 16)
                         : zip_file_set_external_attributes(z, idx, 0, ZIP_OPSYS_DOS,
                                                            e.kind == ZipEntry::Dir ? 0x10 : 0);
    if (rc != 0) throw failure("setting the mode of " + e.name);
    // A fixed time keeps archives of the same entries byte for byte the same.
    zip_file_set_mtime(z, idx, 1700000000, 0);
  }
}

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!z) throw std::runtime_error("creating " + path + ": zip error " + std::to_string(code));
  addEntries(z.get(), entries);
  if (zip_close(z.get()) != 0)
    throw std::runtime_error("writing " + path + ": " + zip_strerror(z.get()));
  (void)z.release();
}

std::string zipBytes(const std::vector<ZipEntry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  // Two references are in play: this pointer's and the one the archive consumes when it is closed
  // or discarded. z is declared later and so destroyed first, which keeps the source alive until
  // the archive is done with it.
  std::unique_ptr<zip_source_t, SourceFree> src(zip_source_buffer_create(nullptr, 0, 0, &err));
  if (!src) throw std::runtime_error("zip_source_buffer_create failed");
  // The archive's close would free the source; the bytes are read from it afterwards.
  zip_source_keep(src.get());
  std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(src.get(), ZIP_TRUNCATE, &err));
  if (!z) {
    zip_source_free(src.get());  // the reference zip_source_keep added
    throw std::runtime_error(std::string("zip_open_from_source: ") + zip_error_strerror(&err));
  }
  addEntries(z.get(), entries);
  if (zip_close(z.get()) != 0)
    throw std::runtime_error(std::string("writing an archive: ") + zip_strerror(z.get()));
  (void)z.release();
  std::string out;
  if (zip_source_open(src.get()) != 0) throw std::runtime_error("reading the archive back");
  char buf[65536];
  for (zip_int64_t n; (n = zip_source_read(src.get(), buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  zip_source_close(src.get());
  return out;
}

std::string streamedZipBytes(const std::vector<ZipEntry>& entries, Streamed how) {
  std::string out, dir;
  // Writes the low byte first, as zip requires: 0x04034b50 in 4 bytes becomes 50 4b 03 04, "PK"
  // and two more. Higher bytes that do not fit are dropped silently.
  auto put = [](std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  for (const ZipEntry& e : entries) {
    uint64_t offset = out.size();
    bool folder = e.kind == ZipEntry::Dir;
    unsigned method = e.store || folder ? 0 : 8;
    std::string data = e.data;
    if (method == 8) {
      z_stream z{};
      // Negative window bits give a raw deflate stream, without the zlib header and checksum that
      // a zip entry must not have.
      deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      // deflateBound gives room for the worst case, so the single call with Z_FINISH can complete
      // the stream.
      std::string packed(deflateBound(&z, data.size()), '\0');
      z.next_in = reinterpret_cast<Bytef*>(data.data());
      z.avail_in = static_cast<uInt>(data.size());
      z.next_out = reinterpret_cast<Bytef*>(packed.data());
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, Z_FINISH);
      packed.resize(z.total_out);
      deflateEnd(&z);
      data = std::move(packed);
    }
    // Taken over e.data, the original contents; data may hold the compressed form by now.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::string extra;
    // The zip64 extra field: id 1, a length of 16, and two 8-byte sizes left at zero because the
    // real ones follow the data. The 0xFFFFFFFF sizes in the header point readers to this field.
    if (how.zip64) {
      put(extra, 1, 2);
      put(extra, 16, 2);
      put(extra, 0, 8);
      put(extra, 0, 8);
    }
    put(out, 0x04034b50, 4);
    put(out, how.zip64 ? 45 : 20, 2);
    put(out, 8, 2);  // sizes after the data
    put(out, method, 2);
    put(out, 0, 4);  // time and date
    put(out, 0, 4);
    put(out, how.zip64 ? 0xFFFFFFFF : 0, 4);
    put(out, how.zip64 ? 0xFFFFFFFF : 0, 4);
    put(out, e.name.size(), 2);
    put(out, extra.size(), 2);
    out += e.name + extra + data;
    if (how.signature) put(out, 0x08074b50, 4);
    put(out, crc, 4);
    // Compressed size first, then the original one, in the width that the zip64 choice calls for.
    put(out, data.size(), how.zip64 ? 8 : 4);
    put(out, e.data.size(), how.zip64 ? 8 : 4);
    unsigned mode = (folder ? 0040000 : e.kind == ZipEntry::Link ? 0120000 : 0100000) | e.perm;
    uint64_t attrs = e.unixAttrs ? static_cast<uint64_t>(mode) << 16 : folder ? 0x10 : 0;
    put(dir, 0x02014b50, 4);
    // The upper byte names the system whose attributes follow, 3 for Unix and 0 for MS-DOS; it
    // must agree with attrs.
    put(dir, (e.unixAttrs ? 3 << 8 : 0) | 20, 2);
    put(dir, 20, 2);
    put(dir, 8, 2);
    put(dir, method, 2);
    put(dir, 0, 4);
    put(dir, crc, 4);
    // The directory holds the real sizes in 4 bytes, even with zip64, so entries and offsets must
    // stay below 4 GiB.
    put(dir, data.size(), 4);
    put(dir, e.data.size(), 4);
    put(dir, e.name.size(), 2);
    put(dir, 0, 2);
    put(dir, 0, 2);
    put(dir, 0, 4);  // disk, internal attributes
    put(dir, attrs, 4);
    put(dir, offset, 4);
    dir += e.name;
  }
  // Taken before the directory is appended, as the end record must tell where the directory
  // starts.
  uint64_t at = out.size();
  out += dir;
  put(out, 0x06054b50, 4);
  put(out, 0, 4);
  put(out, entries.size(), 2);
  put(out, entries.size(), 2);
  put(out, dir.size(), 4);
  put(out, at, 4);
  put(out, 0, 2);
  return out;
}

std::vector<ZipEntry> folderEntries(const std::string& folder, const std::string& top) {
  namespace fs = std::filesystem;
  std::vector<ZipEntry> out{{.name = top + "/", .kind = ZipEntry::Dir, .perm = 0755}};
  for (const auto& de : fs::recursive_directory_iterator(folder)) {
    std::string rel = fs::relative(de.path(), folder).generic_string();
    // symlink_status looks at the link itself. Following it would store the target's contents and
    // lose the link.
    fs::file_status st = fs::symlink_status(de.path());
    ZipEntry e{.name = top + "/" + rel, .perm = static_cast<unsigned>(st.permissions()) & 07777};
    if (fs::is_directory(st)) {
      e.kind = ZipEntry::Dir;
      e.name += "/";
    } else if (fs::is_symlink(st)) {
      e.kind = ZipEntry::Link;
      e.data = fs::read_symlink(de.path()).string();
    } else {
      e.data = readBytes(de.path().string());
    }
    out.push_back(std::move(e));
  }
  // Directory iteration has no fixed order, so sorting is what makes the archive repeatable. The
  // top folder stays first, and a folder precedes its contents because its name is a prefix of
  // theirs.
  std::sort(out.begin() + 1, out.end(),
            [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  return out;
}

std::string breakCrc(std::string zip, std::string_view name) {
  auto u16 = [&](size_t at) {
    // The bytes are made unsigned first, or one above 127 would spread its sign over the upper
    // bits. at() throws on an archive that ends too early.
    return static_cast<uint32_t>(static_cast<uint8_t>(zip.at(at)) |
                                 static_cast<uint8_t>(zip.at(at + 1)) << 8);
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The end record is searched from the back. It holds the number of entries at offset 10 and the
  // start of the central directory at offset 16.
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("breakCrc: not a zip archive");
  uint32_t entries = u16(end + 10);
  size_t at = u32(end + 16);
  for (uint32_t k = 0; k < entries; k++) {
    if (u32(at) != 0x02014b50) throw std::runtime_error("breakCrc: bad central directory");
    size_t nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
    // Only the first entry of that name is changed.
    if (std::string_view(zip).substr(at + 46, nameLen) == name) {
      size_t local = u32(at + 42);
      // Flipping one bit makes the value differ whatever it was; a second call on the result would
      // restore it.
      zip[at + 16] ^= 0x01;     // CRC-32 in the central directory
      zip[local + 14] ^= 0x01;  // and in the local header
      return zip;
    }
    // 46 is the fixed part of a directory record; its name, extra field and comment follow, each
    // of its own length.
    at += 46 + nameLen + extraLen + commentLen;
  }
  throw std::runtime_error("breakCrc: no entry " + std::string(name));
}

void writeBytes(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  // One check covers all steps: a failed open or write leaves the stream in a failed state, and
  // flushing brings out errors that buffering had held back.
  if (!f.flush()) throw std::runtime_error("writing " + path);
}

std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("reading " + path);
  std::ostringstream s;
  // For an empty file this sets the fail bit of s, which does no harm: str() still returns an
  // empty string.
  s << f.rdbuf();
  return s.str();
}

}  // namespace codehost

}  // namespace brasken
