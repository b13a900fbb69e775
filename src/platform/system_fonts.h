// The system's own fonts, for the characters that the embedded fonts lack, and where lines may
// break (system_fonts_posix.cpp / system_fonts_windows.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brasken {

// One font of the system: its file (UTF-8) and the face's index in a collection.
struct SystemFont {
  std::string path;
  int index = 0;
};

// What the text asks of the font: the face's weight and pitch, and whether the cluster is an
// emoji that wants its colour form.
struct FontWish {
  bool bold = false, mono = false, emoji = false;
};

namespace os {

// The system's font for a grapheme cluster: one that holds all of its code points (default
// ignorable ones aside), else one that holds its first; nothing when none does. The first
// call asks the system for its list of fonts (some milliseconds); each call after it is a
// look-up in that list. Callers keep the answers.
std::optional<SystemFont> systemFontFor(std::u32string_view cluster, FontWish wish);

// A file mapped into memory read-only: a font of the system is read where it lies, and only
// the pages that shaping and drawing touch take memory.
class MappedFile {
 public:
  virtual ~MappedFile() = default;
  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 protected:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

Result<std::shared_ptr<MappedFile>> mapFile(const std::string& path);

// Where a line of text may break, as the byte offsets that a new line may start at: Unicode's
// line-breaking rules (libunibreak; Uniscribe on Windows), and where words end in Thai, by
// the system's dictionary (libthai; Uniscribe). Not the text's end; a break inside a grapheme
// cluster is the caller's to drop.
std::vector<size_t> lineBreaks(std::string_view text);

}  // namespace os

}  // namespace brasken
