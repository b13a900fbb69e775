// JSON reading rules shared by the manifest, the catalog and the state file.
#include "base/json_read.h"

#include <nlohmann/json.hpp>

#include "base/i18n.h"
#include "base/text.h"

namespace brasken {

namespace json {

namespace {

// Builds a Value tree from nlohmann's SAX events so that member order and duplicates survive.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Counts open containers: the 512th still opens and the 513th is refused. The same limit bounds
  // recursion over the finished tree, such as the destruction of nested Values.
  static constexpr size_t maxDepth = 512;
  Value root;

  bool null() override { return put(Value{}); }
  bool boolean(bool b) override {
    Value v;
    v.kind = Value::Bool;
    v.b = b;
    return put(std::move(v));
  }
  // Only the kind of a number is kept and its value is dropped, which is what lets easeValidJSON
  // put a 0 in a number's place unnoticed.
  bool number_integer(number_integer_t) override { return number(); }
  bool number_unsigned(number_unsigned_t) override { return number(); }
  bool number_float(number_float_t, const string_t&) override { return number(); }
  bool string(string_t& s) override {
    Value v;
    v.kind = Value::String;
    v.s = std::move(s);
    return put(std::move(v));
  }
  // JSON text has no binary values; the override is here because the base class declares the event
  // pure virtual.
  bool binary(binary_t&) override { return number(); }
  bool start_object(std::size_t) override {
    Value v;
    v.kind = Value::Object;
    return open(std::move(v));
  }
  // Appends the member with a Null placeholder, which slot() hands out when the event of its value
  // follows. No earlier member is looked up, so duplicates stay in the tree for record() to
  // settle.
  bool key(string_t& k) override {
    stack_.back()->obj.emplace_back(std::move(k), Value{});
    return true;
  }
  // Only the pointer goes; the finished object stays in the tree and the next event lands in its
  // parent.
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Value v;
    v.kind = Value::Array;
    return open(std::move(v));
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }

  std::string error;

 private:
  // The chain of open containers, outermost first, as pointers into the tree under root. Growing a
  // vector may move its elements, yet these pointers hold: only the top container gets new
  // members, and by then its earlier children are off the stack.
  std::vector<Value*> stack_;

  bool number() {
    Value v;
    v.kind = Value::Number;
    return put(std::move(v));
  }
  // Finds where the next value belongs: root while nothing is open, a new last element in an
  // array, or the placeholder that key() just appended in an object. In an array each call adds an
  // element, so it must run once per value.
  Value* slot() {
    if (stack_.empty()) return &root;
    Value* top = stack_.back();
    if (top->kind == Value::Array) {
      top->arr.emplace_back();
      return &top->arr.back();
    }
    return &top->obj.back().second;
  }
  bool put(Value v) {
    *slot() = std::move(v);
    return true;
  }
  bool open(Value v) {
    // Deeper nesting than any of our files has is refused before it can exhaust the stack.
    if (stack_.size() >= maxDepth) {
      // Set here because the parser does not call parse_error() when a handler itself returns
      // false.
      error = "nesting deeper than " + std::to_string(maxDepth) + " levels";
      return false;
    }
    Value* s = slot();
    *s = std::move(v);
    // The address pushed is that of the value in the tree, not of the local v, so that later
    // events fill it in place.
    stack_.push_back(s);
    return true;
  }
};

// The wording completes the "found ... where ... belongs" message of Reader::mismatch.
const char* kindName(const Value& v) {
  switch (v.kind) {
    case Value::Null: return "null";
    case Value::Bool: return "a boolean";
    case Value::Number: return "a number";
    case Value::String: return "a text";
    case Value::Array: return "a list";
    case Value::Object: return "an object";
  }
  return "a value";
}

}  // namespace

namespace {

// Valid JSON that the parser refuses although our records never look at the value: numbers
// beyond a double's range ("1e400") and escapes of lone UTF-16 surrogates ("\ud800"). Numbers
// become "0" padded with blanks and lone surrogates "\ufffd", so that every byte keeps its
// place and error positions stay true. False when nothing needed changing.
bool easeValidJSON(std::string_view text, std::string& out) {
  auto hex4 = [&](size_t at, unsigned& v) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    v = 0;
    for (size_t k = at + 2; k < at + 6; k++) {
      char c = text[k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
  };
  // Copies the text at the first change only, so an empty out means untouched. As many bytes are
  // replaced as put in, so positions found in text also hold in out.
  auto change = [&](size_t at, std::string_view with) {
    if (out.empty()) out.assign(text);
    out.replace(at, with.size(), with);
  };
  auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"') {
      // Strings are walked apart from the rest so that digits inside them are not taken for
      // numbers.
      for (i++; i < text.size() && text[i] != '"'; i++) {
        if (text[i] != '\\') continue;
        unsigned v = 0, w = 0;
        if (hex4(i, v) && v >= 0xD800 && v <= 0xDFFF) {
          if (v <= 0xDBFF && hex4(i + 6, w) && w >= 0xDC00 && w <= 0xDFFF) {
            i += 11;
            continue;
          }
          change(i, "\\ufffd");
          i += 5;
          continue;
        }
        // Without this step an escaped quote would end the string too early.
        i++;  // the escaped byte
      }
      i++;
      continue;
    }
    if (c == '-' || digit(i)) {
      // Only a number of JSON's exact form changes; anything else stays for the parser to refuse.
      size_t k = i + (c == '-');
      bool ok = digit(k);
      // JSON allows no digit after a leading zero, so the integer part ends here.
      if (ok && text[k] == '0') {
        k++;
      } else {
        while (digit(k)) k++;
      }
      if (ok && k < text.size() && text[k] == '.') {
        ok = digit(++k);
        while (digit(k)) k++;
      }
      if (ok && k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        k++;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) k++;
        ok = digit(k);
        while (digit(k)) k++;
      }
      // Numbers of two bytes or more are rewritten even when in range, as their value is not kept
      // anyway: "1e400" becomes "0" and four blanks, "-5" becomes "0" and one.
      if (ok && k - i > 1) change(i, "0" + std::string(k - i - 1, ' '));
      i = std::max(k, i + 1);
      continue;
    }
    i++;
  }
  return !out.empty();
}

}  // namespace

Result<Value> parse(std::string_view text) {
  // A byte-order mark is not JSON; the parser would skip it.
  if (text::startsWith(text, "\xEF\xBB\xBF"))
    return fail("invalid character: a byte-order mark before the value");
  // Bytes that are not UTF-8 read as U+FFFD, the way the state file is written, instead of
  // making the whole text unreadable.
  std::string fixed;
  for (size_t i = 0; i < text.size();) {
    text::Rune r = text::decodeRune(text, i);
    // A real U+FFFD in the text decodes with a length of 3, so a length of 1 marks a bad byte.
    if (r.r == 0xFFFD && r.len == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
      // The copy starts at the first bad byte, with the good text before it; input without bad
      // bytes is not copied here.
      if (fixed.empty()) fixed.assign(text.substr(0, i));
      text::appendRune(fixed, 0xFFFD);
    } else if (!fixed.empty()) {
      fixed.append(text.substr(i, r.len));
    }
    i += r.len;
  }
  if (!fixed.empty()) text = fixed;
  // From here on text may be a view of fixed or of eased, so both must outlive the parse.
  std::string eased;
  if (easeValidJSON(text, eased)) text = eased;
  Builder b;
  // The last argument makes the parse strict: after the value only white space may follow.
  bool ok = nlohmann::json::sax_parse(text, &b, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    std::string msg = b.error;
    // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
    if (text::startsWith(msg, "[json.exception.")) {
      size_t k = msg.find("] ");
      if (k != std::string::npos) msg = msg.substr(k + 2);
    }
    return fail(msg.empty() ? "invalid JSON" : msg);
  }
  return std::move(b.root);
}

// Later errors are dropped and reading goes on. A number at "name" gives "name: found a number
// where a text belongs".
void Reader::mismatch(const std::string& path, const Value& v, const char* want) {
  if (!err)
    err = errorOf(text::strf("%s: found %s where %s belongs", path.c_str(), kindName(v), want));
}

// Null and a wrong type both leave out as it was, but only the wrong type sets err.
void Reader::text(const std::string& path, const Value& v, std::string& out) {
  if (v.kind == Value::Null) return;
  if (v.kind != Value::String) return mismatch(path, v, "a text");
  out = v.s;
}

void Reader::bool_(const std::string& path, const Value& v, bool& out) {
  if (v.kind == Value::Null) return;
  if (v.kind != Value::Bool) return mismatch(path, v, "true or false");
  out = v.b;
}

void Reader::texts(const std::string& path, const Value& v, std::vector<std::string>& out) {
  if (v.kind == Value::Null) {
    out.clear();
    return;
  }
  if (v.kind != Value::Array) return mismatch(path, v, "a list of texts");
  // Sized before reading so that each item keeps its index: ["a", null, "b"] gives "a", "" and
  // "b".
  out.assign(v.arr.size(), std::string());
  for (size_t i = 0; i < v.arr.size(); i++)
    text(path + "[" + std::to_string(i) + "]", v.arr[i], out[i]);
}

void Reader::texts(const std::string& path, const Value& v,
                   std::optional<std::vector<std::string>>& out) {
  if (v.kind == Value::Null) {
    out.reset();
    return;
  }
  if (v.kind != Value::Array) return mismatch(path, v, "a list of texts");
  // Filled apart so that out becomes set only when v is a list. An item of a wrong type is still
  // stored, as an empty text, with err set.
  std::vector<std::string> list;
  texts(path, v, list);
  out = std::move(list);
}

void Reader::textMap(const std::string& path, const Value& v,
                     std::map<std::string, std::string>& out) {
  if (v.kind == Value::Null) {
    out.clear();
    return;
  }
  if (v.kind != Value::Object) return mismatch(path, v, "an object of texts");
  // Members are written over what out already holds, without clearing it first. A null member
  // stores an empty text under its key.
  for (const auto& [k, mv] : v.obj) {
    std::string s;
    text(path + "." + k, mv, s);
    out[k] = std::move(s);
  }
}

void Reader::localText(const std::string& path, const Value& v, std::string& out) {
  if (v.kind != Value::Object) return text(path, v, out);
  std::map<std::string, std::string> byLanguage;
  // A single key that is no language tag refuses the whole object, and out keeps its value.
  for (const auto& [k, mv] : v.obj) {
    if (!i18n::isLanguageTag(k))
      return mismatch(path, v, "a text, or an object of texts by language tag (\"de\", \"pt-BR\")");
    text(path + "." + k, mv, byLanguage[k]);
  }
  out = i18n::pick(byLanguage);
}

void Reader::localTextMap(const std::string& path, const Value& v,
                          std::map<std::string, std::string>& out) {
  // True only for a non-empty object in which no key is a language tag. An object that mixes both
  // sorts of key goes to localText(), which reports a mismatch.
  bool bySystem = v.kind == Value::Object && !v.obj.empty();
  for (const auto& [k, mv] : v.obj) bySystem = bySystem && !i18n::isLanguageTag(k);
  if (v.kind == Value::Null || v.kind == Value::String || (v.kind == Value::Object && !bySystem)) {
    if (v.kind == Value::Null) return textMap(path, v, out);
    std::string s;
    localText(path, v, s);
    // Replaces the whole map, while the loop for texts by system below adds to it.
    out = {{"default", s}};
    return;
  }
  if (v.kind != Value::Object) return mismatch(path, v, "a text, or an object of texts");
  for (const auto& [k, mv] : v.obj) {
    std::string s;
    // Each system's value may again be a text by language, so a type error can be reported at a
    // path such as "name.windows.de".
    localText(path + "." + k, mv, s);
    out[k] = std::move(s);
  }
}

void Reader::listMap(const std::string& path, const Value& v,
                     std::map<std::string, std::vector<std::string>>& out) {
  if (v.kind == Value::Null) {
    out.clear();
    return;
  }
  if (v.kind != Value::Object) return mismatch(path, v, "an object of lists");
  // A null member stores an empty list, since texts() clears on null.
  for (const auto& [k, mv] : v.obj) {
    std::vector<std::string> list;
    texts(path + "." + k, mv, list);
    out[k] = std::move(list);
  }
}

// The result points into the caller's own array, since copying an initializer_list does not copy
// its elements; record() relies on this to turn the pointer into an index. The exact pass covers
// all fields first, so that an earlier field differing only in case cannot take the key.
const Reader::Field* Reader::match(std::string_view key, std::initializer_list<Field> fields) {
  for (const Field& f : fields)
    if (key == f.key) return &f;
  for (const Field& f : fields)
    if (text::equalFoldASCII(key, f.key)) return &f;
  return nullptr;
}

void Reader::record(const std::string& path, const Value& v, std::initializer_list<Field> fields,
                    bool top) {
  if (v.kind == Value::Null) return;
  if (v.kind != Value::Object) return mismatch(path, v, "an object");
  // The first loop finds the last member for each field, the second reads just those. In {"name":
  // "a", "NAME": null} both members hit one field and last holds 1, so "a" is never read and the
  // null leaves the field unchanged.
  std::vector<const Field*> hits(v.obj.size());
  std::vector<size_t> last(fields.size(), SIZE_MAX);
  for (size_t i = 0; i < v.obj.size(); i++) {
    hits[i] = match(v.obj[i].first, fields);
    if (hits[i]) last[static_cast<size_t>(hits[i] - fields.begin())] = i;
  }
  for (size_t i = 0; i < v.obj.size(); i++) {
    if (!hits[i] || last[static_cast<size_t>(hits[i] - fields.begin())] != i) continue;
    hits[i]->read(top ? std::string(hits[i]->key) : path + "." + hits[i]->key, v.obj[i].second);
  }
}

}  // namespace json

}  // namespace brasken
