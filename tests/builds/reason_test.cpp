// Why getting the sources failed, as the user reads it: each cause its own sentence, and the
// network named only when the network failed.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "builds/session.h"

namespace brasken {

namespace {

Error at(Error::Kind kind, std::string where, std::string msg = "low-level words",
         uint64_t needed = 0) {
  Error e = errorOf(std::move(msg), kind);
  e.where = std::move(where);
  e.needed = needed;
  return e;
}

}  // namespace

TEST(FetchReason, EachCauseItsOwnSentence) {
  struct {
    Error e;
    const char* want;
  } cases[] = {
      {at(Error::noSpace, "/home/u/brasken/marrowvale/data/big.bin"),
       "The disk is full: /home/u/brasken/marrowvale/data/big.bin could not be written. Free some "
       "space and try again."},
      // Where the archive says how much it holds, what is missing is said too.
      {at(Error::noSpace, "/home/u/brasken/marrowvale/data/big.bin", "", 734003200),
       "The disk is full: /home/u/brasken/marrowvale/data/big.bin could not be written, and at "
       "least 734.0 MB more are needed. Free some space and try again."},
      {at(Error::denied, "/mnt/ro/brasken/marrowvale"),
       "/mnt/ro/brasken/marrowvale cannot be written. Allow writing there, or choose another "
       "build folder, and try again."},
      {at(Error::damaged, ""),
       "The archive of quenby/marrowvale that came is damaged. Try again later."},
      {at(Error::unsafe, "marrowvale-main/../../.bashrc"),
       "Unpacking the archive of quenby/marrowvale stopped at an unsafe name: "
       "marrowvale-main/../../.bashrc."},
      {at(Error::missing, ""),
       "The code host has no v1.2 of quenby/marrowvale: the repository or that version does not "
       "exist, or is not public."},
      {at(Error::network, ""),
       "Could not download quenby/marrowvale. Check the internet connection and try again."},
      {at(Error::other, "", "the server's answer is no zip"),
       "Could not get quenby/marrowvale: the server's answer is no zip"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(builds::fetchReason(c.e, "quenby/marrowvale", "v1.2"), c.want);
    // A cause wrapped in context keeps what it is and what it is about.
    EXPECT_EQ(builds::fetchReason(wrap("https://example.test/archive.zip", c.e),
                                  "quenby/marrowvale", "v1.2"),
              c.e.kind == Error::other ? std::string("Could not get quenby/marrowvale: "
                                                     "https://example.test/archive.zip: ") +
                                             c.e.msg
                                       : c.want);
  }
}

}  // namespace brasken
