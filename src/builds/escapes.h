// Terminal output as ECMA-48 shapes it: the length of an escape sequence, what it leaves in the
// text once it is gone, and the cleaner that takes every sequence out of a chunk of output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brasken {

namespace term {

// Turns one chunk of terminal output into plain text: cursor-forward moves become blanks,
// moves to column 1 become line feeds, every other escape sequence goes (also one cut off by
// the chunk's end), CR LF becomes LF. The build cleans as it cuts the output into lines
// (Output, with escapeTrace and brokenFrom); this is the same cleaning on its own, which the
// tests and the fuzzer hold the build's to.
std::string Clean(std::string_view chunk);
// The length of the escape sequence that s begins with (s[0] is ESC), as ECMA-48 shapes it:
// control sequences with any parameter and intermediate bytes, string commands (ended by BEL,
// by ESC \, before the next ESC or before a line feed), and two- and three-byte escapes. A
// sequence broken off by a byte that cannot belong to it ends before that byte. 0 when s ends
// before the sequence does.
size_t escapeLength(std::string_view s);
// What an escape sequence leaves in the text once it is gone: nothing, blanks (a cursor-forward
// move, at most a console's width) or a line end (a move to column 1).
struct Trace {
  enum Kind { nothing, blanks, lineEnd } kind = nothing;
  size_t count = 0;  // blanks
};
// seq is one whole sequence as escapeLength measures it, or what the chunk's end cut off.
Trace escapeTrace(std::string_view seq);
// Where a UTF-8 character that the escape sequence (or the chunk's end) at e breaks off begins,
// looking back no further than from; e when none is broken. A broken character stays broken,
// as on a terminal: its bytes must not join what follows the sequence once the sequence is
// gone, or the text would depend on where the reads of the output fell.
size_t brokenFrom(std::string_view s, size_t from, size_t e);

}  // namespace term

}  // namespace brasken
