// Failures as values: an error carries its message and, where it wraps another, that cause.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace brasken {

struct Error {
  std::string msg;
  std::shared_ptr<const Error> cause;  // the wrapped error, when there is one
  // What a caller may act on besides the message: another holder has what was asked for
  // (busy), a program ran and ended with a status other than 0 (exited), a file's own checks
  // failed (damaged), a file that must be new is there already (exists), the network failed
  // in a way that a new try may mend (network), the disk is full (noSpace), a place cannot be
  // written (denied), an archive holds a name that is not safe to unpack (unsafe), the server
  // has nothing at the address (missing).
  enum Kind {
    other,
    busy,
    exited,
    damaged,
    exists,
    network,
    noSpace,
    denied,
    unsafe,
    missing
  } kind = other;
  // What the error is about, where it names one: the file or folder of a system call, the
  // entry of an archive.
  std::string where;
  // For a full disk: the bytes that the work still had to write, where known (0 when not).
  uint64_t needed = 0;

  const std::string& what() const { return msg; }
};

// An error with a plain message.
inline Error errorOf(std::string msg, Error::Kind kind = Error::other) {
  return Error{std::move(msg), nullptr, kind, {}, 0};
}

// "context: cause", with the cause kept reachable.
inline Error wrap(const std::string& context, const Error& cause) {
  return Error{context + ": " + cause.msg, std::make_shared<const Error>(cause), cause.kind,
               cause.where, cause.needed};
}

// The value or the error. A result that is dropped is a failure that nobody hears of: the
// compiler says so, and a discard that is meant is written out with the reason it is safe.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string msg, Error::Kind kind = Error::other) {
  return fail(errorOf(std::move(msg), kind));
}

}  // namespace brasken
