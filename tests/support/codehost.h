// A fake code host for tests: a small HTTP/1.1 server on 127.0.0.1 with routes that answer,
// redirect, break off or stall on purpose, and helpers that build zip archives (modes, links,
// hostile names, broken checksums) the way the code host's archives look.
//
// Test infrastructure: setup failures (a port in use, a fixture that cannot be read) throw
// std::runtime_error, which the test framework reports as a failure of the test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brasken {

namespace codehost {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target without the query
  std::string query;   // after "?", without it
  Headers headers;
  // The first header of that name in any letter case; "" when absent.
  std::string header(std::string_view name) const;
};

class Server;

// The server's end of one connection, handed to a handler. The connection is closed after the
// handler returns; every answer says "Connection: close".
class Conn {
 public:
  // A whole answer with Content-Length.
  void send(int status, std::string_view reason, std::string_view body, const Headers& extra = {});
  // Raw bytes; false once the peer or the server has gone.
  bool write(std::string_view bytes);
  // Waits d; false at once when the server is stopping.
  bool sleep(std::chrono::milliseconds d);
  // Returns only when the server stops.
  void stall();

 private:
  friend class Server;
  Conn(Server& s, intptr_t fd) : s_(s), fd_(fd) {}
  Server& s_;
  intptr_t fd_;
};

using Handler = std::function<void(const Request&, Conn&)>;

// The usual answers.
Handler body(std::string data, int status = 200, std::string reason = "OK",
             std::string type = "application/octet-stream");
// A status with its reason phrase as a short text body ("404 Not Found").
Handler status(int code, std::string reason);
Handler redirect(std::string location, int code = 302, std::string reason = "Found");
// Declares Content-Length: declared, sends data (shorter), then closes the connection.
Handler dieMidBody(std::string data, size_t declared);
// Reads the request and never answers; ends when the server stops.
Handler stall();
// Sends data in pieces of chunk bytes, one piece every `every`.
Handler trickle(std::string data, size_t chunk, std::chrono::milliseconds every);

// data as a file that can be asked for in parts: "Accept-Ranges: bytes", the entity tag etag,
// and "Range: bytes=N-" answered with 206 and its Content-Range when "If-Range" is absent or
// is etag (a 200 with the whole otherwise). The answer stops after byte cutAt of the file:
// the connection closes there, or stays open and silent when stallAtCut.
Handler ranged(std::string data, std::string etag, size_t cutAt = std::string::npos,
               bool stallAtCut = false);
// One handler per request in turn; the last answers every request after.
Handler sequence(std::vector<Handler> hs);
// A forwarding HTTP proxy to servers on 127.0.0.1: takes "GET http://127.0.0.1:<port>/..."
// and passes the request on, its answer back.
Handler forward();

// A code host served from a folder: root/<owner>/<name>/<ref>/ holds a repository at a
// reference. Answers
//   /<owner>/<name>/archive/<ref>.zip  the file of that name under root if there is one, else
//                                      the folder root/<owner>/<name>/<ref>/ as an archive with
//                                      the top folder "<name>-<ref>";
//   /repos/<owner>/<name>/releases     root/repos/<owner>/<name>/releases.json;
//   any other path                     the file under root (so a raw-file service is
//                                      base + "" and a manifest at a tag is a file there).
// The query is ignored; paths with ".." elements and anything missing give 404 Not Found.
Handler tree(std::string root);

// An HTTP/1.1 server on 127.0.0.1, running from construction until stop() or destruction.
// Each connection runs on a thread of its own; stop() wakes stalled handlers and joins every
// thread, so a test that stalls a client still ends.
class Server {
 public:
  // port 0 takes a free one.
  explicit Server(uint16_t port = 0);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base() const;

  // A handler for one target: matched against the whole target first, then its path.
  void route(std::string target, Handler h);
  // A handler for every path that begins with prefix; the longest prefix wins, after exact
  // routes. Nothing matched gives 404 Not Found.
  void prefix(std::string prefix, Handler h);
  // The targets asked for so far, in order of arrival.
  std::vector<std::string> requests() const;
  // The requests so far, headers and all.
  std::vector<Request> received() const;

  void stop();

 private:
  friend class Conn;
  struct Worker {
    std::thread t;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void acceptLoop();
  void serve(intptr_t fd);
  Handler find(const Request& r) const;
  bool stopping() const { return stopping_.load(); }

  uint16_t port_ = 0;
  intptr_t listenFd_ = -1;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, Handler>> exact_, prefixes_;
  std::vector<std::string> log_;
  std::vector<Request> received_;
  std::vector<intptr_t> open_;  // connection sockets still open
  std::list<Worker> workers_;
  std::thread acceptor_;
};

// One entry of a test archive.
struct ZipEntry {
  enum Kind { File, Dir, Link };
  std::string name = {};  // as stored, "/"-separated; a folder's name ends in "/"
  std::string data = {};  // a file's contents, a link's target
  Kind kind = File;
  unsigned perm = 0644;   // permission bits stored with the entry
  bool unixAttrs = true;  // false stores MS-DOS attributes, without permission bits
  bool store = false;     // true keeps the data uncompressed
};

// The archive of entries, in their order.
std::string zipBytes(const std::vector<ZipEntry>& entries);
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries);
// The archive as a writer makes it that cannot go back to a header: every entry's CRC-32 and
// sizes in a data descriptor after its data (with the descriptor's signature, or without,
// which the format allows too), deflated unless stored; zip64 gives 8-byte sizes. The entries
// are written as given: a name may come twice, and a folder of MS-DOS attributes needs no slash.
struct Streamed {
  bool signature = true;
  bool zip64 = false;
};
std::string streamedZipBytes(const std::vector<ZipEntry>& entries, Streamed how = {});
// The entries of a folder under the top folder name top ("top/", "top/a.txt", ...), with the
// files' permission bits and symbolic links as links; sorted by name.
std::vector<ZipEntry> folderEntries(const std::string& folder, const std::string& top);
// The archive with the stored CRC-32 of the entry name made wrong, in the local header and in
// the central directory alike, so only the check after reading the data can notice.
std::string breakCrc(std::string zip, std::string_view name);

void writeBytes(const std::string& path, std::string_view data);
std::string readBytes(const std::string& path);

}  // namespace codehost

}  // namespace brasken
