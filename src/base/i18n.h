// The translation calls: every text a user reads goes through them. The English text is the
// message id; the user's language comes from a compiled gettext catalog (a .mo file), chosen
// once at start from the languages the system names.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"

namespace brasken {

namespace i18n {

// Values for the {name} placeholders of a message.
using Args = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The message in the chosen language, English where the catalog has none, with its
// placeholders filled.
std::string tr(std::string_view msgid, Args args = {});
// The same for an English text that means another thing elsewhere: the context (a word such as
// "verb" or "heading") tells the two apart for translators.
std::string trc(std::string_view context, std::string_view msgid, Args args = {});
// A message with a count: the catalog's plural forms choose the sentence, and {n} is the count.
std::string trn(std::string_view one, std::string_view many, int64_t n, Args args = {});

// Fills the {name} placeholders of a pattern; a placeholder without a value stays as it is. In
// a right-to-left language each value is a bidi isolate (U+2068 ... U+2069).
std::string fill(std::string_view pattern, Args args);

// A compiled catalog: its messages, and the plural rule of its header.
class Catalog {
 public:
  // Reads the bytes of a .mo file (either byte order). The catalog keeps its own copy.
  static Result<Catalog> parse(std::string_view mo);

  // The translation of a message id ("context\x04id" with a context), or nothing.
  const std::string_view* find(std::string_view key) const;
  // The index of the plural form for n, below forms().
  int plural(int64_t n) const;
  int forms() const { return nplurals_; }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::unordered_map<std::string_view, std::string_view> messages_;
  std::string rule_ = "n != 1";
  int nplurals_ = 2;
};

// A catalog built into the program: its language as gettext names it ("de", "pt_BR") and the
// bytes of its .mo file.
struct Embedded {
  std::string_view language;
  std::string_view mo;
};

// Whether a key names a language ("de", "pt_BR", "pt-BR", "zh-Hans"), not a system or
// "default".
bool isLanguageTag(std::string_view key);
// Of a text by language tag, the one in the language in use, with the same fallbacks (pt_BR,
// then pt), then English ("en"), then the first.
std::string pick(const std::map<std::string, std::string>& byLanguage);

// The catalogs built into the program (linked with the program's fonts).
std::span<const Embedded> builtIn();

// The language to show, of those wanted (most wanted first, as the system names them:
// "de_DE.UTF-8", "pt-BR", "zh-Hans-CN", "sr_RS@latin") among those available, with gettext's
// fallbacks (pt_BR, then pt). English ("en") is always available, as the messages' own. Empty
// when nothing wanted is available: English then.
std::string choose(const std::vector<std::string>& wanted, std::span<const Embedded> available);

// Makes language (one of catalogs, or "" or "en" for English) the language of every message.
// Called at start before any other thread runs; a catalog that does not read leaves English.
Status use(std::string_view language, std::span<const Embedded> catalogs);
// The language in use, "en" for English.
const std::string& language();
// Whether the language in use is written right to left.
bool rightToLeft();

}  // namespace i18n

}  // namespace brasken
