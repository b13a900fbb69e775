// Unpacking an archive as its bytes arrive: each entry is written as soon as its bytes are in,
// read from the local headers in their order, and the central directory, which comes last, is
// checked against what was written. The entries go to a folder of their own beside the build
// folder and move into it only once the archive has ended whole, so that an archive cut off or
// whose directory disagrees with its entries leaves nothing of itself there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "platform/os.h"
#include "sources/unzip_rules.h"

typedef struct z_stream_s z_stream;

namespace brasken {

namespace sources {

class StreamUnzip {
 public:
  // Unpacks into dest without the archive's top folder, by unzip's rules (unzip.h); the entries
  // wait in a folder made afresh beside dest, which goes with this object.
  explicit StreamUnzip(const std::string& dest, const std::atomic<bool>* cancel = nullptr,
                       bool windowsNames = windows);
  ~StreamUnzip();
  StreamUnzip(const StreamUnzip&) = delete;
  StreamUnzip& operator=(const StreamUnzip&) = delete;

  // The archive's next bytes. Fails only where going on is of no use (a cancel); what the
  // archive or the folder does wrong waits for finish.
  Status take(std::string_view bytes);
  // What was taken goes: the archive starts over.
  void restart();
  // The archive has ended. Cut off, or with a directory that disagrees with its entries: an
  // error of kind damaged, and nothing of it is left to place. Whole: the first entry that
  // failed (an unsafe name, a CRC error, the disk), whose error place gives after placing the
  // entries before it, or nothing.
  Status finish();
  // The archive holds an entry that cannot be unpacked before the archive ends (stored with its
  // size after its data, encrypted, compressed otherwise than by deflate) or a layout that is
  // not entries one after another: place unpacks it whole from its file.
  bool needsWhole() const { return stage_ == Stage::whole; }
  // finish found the archive cut off or not itself.
  bool broken() const { return damaged_.has_value(); }
  // Moves the entries into dest in the archive's order, what is there already treated as unzip
  // treats it, and gives the error that finish found after the entries before it. zipPath is
  // the archive's file, which an archive that needs to be read whole is unpacked from.
  Status place(const std::string& zipPath);

 private:
  enum class Stage { header, data, descriptor, end, done, whole, broken };
  struct Entry {
    std::string name;  // as the archive spells it
    uint64_t offset = 0, csize = 0, usize = 0;
    uint32_t crc = 0;
    bool zip64 = false;
    bool dir = false, file = false;  // what the waiting folder holds of it
    bool failed = false;             // the entry whose error stopped the unpacking
    bool past = false;               // after that entry: not unpacked
    bool listed = false;             // the directory named it
    std::string at;                  // where it waits; empty when it is not unpacked
  };

  void step(std::string_view& in);
  bool gather(std::string_view& in, size_t need);
  void beginEntry();
  void data(std::string_view& in);
  void endData();
  void descriptor();
  void listed();
  void endRecord();
  void entryFailed(Error e);
  void broke(std::string why);
  Status write(std::string_view bytes);
  void closeFile();
  Error relabel(Error e) const;

  std::string dest_, staging_;
  const std::atomic<bool>* cancel_;
  bool windowsNames_;
  std::optional<Landing> landing_;  // over the waiting folder
  std::vector<Entry> entries_;
  std::unordered_map<uint64_t, size_t> byOffset_;
  Stage stage_ = Stage::header;
  std::string pending_;  // the record under way, gathered
  uint64_t at_ = 0;      // the archive's bytes taken
  uint64_t recordAt_ = 0;
  bool inDirectory_ = false;
  uint64_t directoryAt_ = 0, listedCount_ = 0, endCount_ = UINT64_MAX;
  uint64_t endDirectoryAt_ = UINT64_MAX;  // as the zip64 end record tells it
  bool stale_ = false;                    // the waiting folder held what could not be removed
  // The entry under way.
  Entry cur_;
  unsigned flags_ = 0, method_ = 0;
  bool writing_ = false, skipping_ = false;
  uint64_t left_ = 0, inBytes_ = 0, outBytes_ = 0;
  uint32_t crc_ = 0;
  std::string path_;  // where it waits
  os::OutFile out_;
  std::unique_ptr<z_stream> z_;
  bool zReady_ = false;
  std::vector<char> buf_;
  std::optional<Error> entryErr_, damaged_;
};

}  // namespace sources

}  // namespace brasken
