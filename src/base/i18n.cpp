// Compiled gettext catalogs, read from the bytes built into the program, so that the lookup is
// the same on every system and no file beside the program is needed.
#include "base/i18n.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "base/text.h"

namespace brasken {

namespace i18n {

namespace {

// The catalog in use; set before other threads start and only read afterwards.
std::optional<Catalog> current;
std::string currentLanguage = "en";
bool currentRtl = false;

// Evaluates a plural rule, a C expression of n as gettext writes it. Division by zero gives
// 0; a rule that does not parse gives nothing.
class Rule {
 public:
  Rule(std::string_view s, int64_t n) : s_(s), n_(n) {}

  std::optional<int64_t> value() {
    int64_t v = ternary();
    skip();
    if (bad_ || at_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n')) at_++;
  }
  bool eat(std::string_view op) {
    skip();
    if (s_.substr(at_, op.size()) != op) return false;
    // "<" must not take the first half of "<=", nor "|" of "||" and so on.
    if (op.size() == 1 && at_ + 1 < s_.size() && s_[at_ + 1] == '=' && std::strchr("<>!=", op[0]))
      return false;
    at_ += op.size();
    return true;
  }
  int64_t ternary() {
    // A rule is a short expression: a deep one is no rule, and must not exhaust the stack.
    if (++depth_ > 64) {
      bad_ = true;
      return 0;
    }
    int64_t c = binary(0);
    if (!eat("?")) {
      depth_--;
      return c;
    }
    int64_t a = ternary();
    if (!eat(":")) bad_ = true;
    int64_t b = ternary();
    depth_--;
    return c ? a : b;
  }
  // Binary operators by C's precedence, loosest first.
  int64_t binary(int level) {
    static const std::vector<std::vector<std::string_view>> ops = {
        {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
    if (level == static_cast<int>(ops.size())) return unary();
    int64_t v = binary(level + 1);
    for (;;) {
      std::string_view op;
      for (std::string_view o : ops[static_cast<size_t>(level)])
        if (eat(o)) {
          op = o;
          break;
        }
      if (op.empty() || bad_) return v;
      int64_t w = binary(level + 1);
      if (op == "||")
        v = v || w;
      else if (op == "&&")
        v = v && w;
      else if (op == "==")
        v = v == w;
      else if (op == "!=")
        v = v != w;
      else if (op == "<=")
        v = v <= w;
      else if (op == ">=")
        v = v >= w;
      else if (op == "<")
        v = v < w;
      else if (op == ">")
        v = v > w;
      else if (op == "+")
        v = v + w;
      else if (op == "-")
        v = v - w;
      else if (op == "*")
        v = v * w;
      else if (op == "/")
        v = w ? v / w : 0;
      else
        v = w ? v % w : 0;
    }
  }
  int64_t unary() {
    if (eat("!")) {
      if (++depth_ > 64) {
        bad_ = true;
        return 0;
      }
      int64_t v = !unary();
      depth_--;
      return v;
    }
    skip();
    if (at_ < s_.size() && s_[at_] == 'n') {
      at_++;
      return n_;
    }
    if (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') {
      int64_t v = 0;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9' && v < 1'000'000'000)
        v = v * 10 + (s_[at_++] - '0');
      return v;
    }
    if (eat("(")) {
      int64_t v = ternary();
      if (!eat(")")) bad_ = true;
      return v;
    }
    bad_ = true;
    return 0;
  }

  std::string_view s_;
  int64_t n_;
  size_t at_ = 0;
  int depth_ = 0;
  bool bad_ = false;
};

// The value of a header field ("Plural-Forms: ...\n"), or empty.
std::string_view headerField(std::string_view header, std::string_view name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find('\n', at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(at, end - at);
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':')
      return text::trimSpace(line.substr(name.size() + 1));
    at = end + 1;
  }
  return {};
}

// A language as the system or a file names it ("de_DE.UTF-8@euro", "pt-BR", "zh-Hans-CN") as
// gettext's language and region ("de", "DE"); nothing for C and POSIX.
std::pair<std::string, std::string> parseTag(std::string w) {
  w = w.substr(0, w.find_first_of(".@"));
  std::replace(w.begin(), w.end(), '-', '_');
  std::vector<std::string> parts = text::split(w, "_");
  if (parts.empty() || parts[0].empty() || w == "C" || w == "POSIX") return {};
  std::string lang = text::lowerASCII(parts[0]);
  std::string region;
  for (size_t i = 1; i < parts.size(); i++) {
    // A script between language and region: Chinese written in its simplified or traditional
    // form is, to gettext, Chinese of China or of Taiwan.
    if (parts[i].size() == 4) {
      std::string script = text::lowerASCII(parts[i]);
      if (lang == "zh" && script == "hans" && region.empty()) region = "CN";
      if (lang == "zh" && script == "hant" && region.empty()) region = "TW";
      continue;
    }
    region = parts[i];
    for (char& ch : region) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return {lang, region};
}

bool writtenRightToLeft(std::string_view language) {
  language = language.substr(0, language.find('_'));
  for (std::string_view r : {"ar", "fa", "he", "ur", "yi", "ps", "sd", "ug"})
    if (r == language) return true;
  return false;
}

}  // namespace

Result<Catalog> Catalog::parse(std::string_view mo) {
  Catalog c;
  c.bytes_ = std::make_shared<const std::string>(mo);
  const std::string& b = *c.bytes_;
  auto word = [&](size_t at, bool swap) -> std::optional<uint32_t> {
    if (at > b.size() || b.size() - at < 4) return std::nullopt;
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return swap ? u(3) | u(2) << 8 | u(1) << 16 | u(0) << 24
                : u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
  };
  auto magic = word(0, false);
  if (!magic || (*magic != 0x950412deU && *magic != 0xde120495U))
    return fail("not a compiled gettext catalog");
  bool swap = *magic == 0xde120495U;
  auto count = word(8, swap), ids = word(12, swap), strs = word(16, swap);
  if (!count || !ids || !strs) return fail("the catalog is cut short");
  auto entry = [&](uint32_t table, uint32_t i) -> std::optional<std::string_view> {
    size_t at = size_t{table} + size_t{i} * 8;
    auto len = word(at, swap), off = word(at + 4, swap);
    if (!len || !off || *off > b.size() || b.size() - *off < *len) return std::nullopt;
    return std::string_view(b).substr(*off, *len);
  };
  std::string_view header;
  for (uint32_t i = 0; i < *count; i++) {
    auto id = entry(*ids, i), str = entry(*strs, i);
    if (!id || !str) return fail(text::strf("message %u of the catalog lies outside it", i));
    // A plural message is keyed by its singular, as gettext looks it up.
    std::string_view key = id->substr(0, id->find('\0'));
    if (key.empty()) {
      header = *str;
      continue;
    }
    c.messages_[key] = *str;
  }
  if (std::string_view pf = headerField(header, "Plural-Forms"); !pf.empty()) {
    size_t np = pf.find("nplurals="), pl = pf.find("plural=");
    // The "plural=" inside "nplurals=" is not the rule, which may come first or last.
    while (pl != std::string_view::npos && pl > 0 && pf[pl - 1] == 'n')
      pl = pf.find("plural=", pl + 1);
    if (np == std::string_view::npos || pl == std::string_view::npos)
      return fail("the catalog's Plural-Forms has no nplurals or no plural rule");
    c.nplurals_ = std::atoi(std::string(pf.substr(np + 9)).c_str());
    std::string_view rule = pf.substr(pl + 7);
    if (size_t semi = rule.find(';'); semi != std::string_view::npos) rule = rule.substr(0, semi);
    c.rule_ = std::string(rule);
    if (c.nplurals_ < 1 || c.nplurals_ > 6)
      return fail(text::strf("the catalog names %d plural forms", c.nplurals_));
    // A rule that names a form the catalog lacks would pick no sentence at all. msgfmt checks
    // rules when it builds the catalog; this keeps start-up quick and still catches the slip.
    for (int64_t n = 0; n <= 30; n++) {
      auto v = Rule(c.rule_, n).value();
      if (!v) return fail("the catalog's plural rule does not read: " + c.rule_);
      if (*v < 0 || *v >= c.nplurals_)
        return fail(text::strf("the catalog's plural rule gives form %lld for %lld",
                               static_cast<long long>(*v), static_cast<long long>(n)));
    }
  }
  return c;
}

const std::string_view* Catalog::find(std::string_view key) const {
  auto it = messages_.find(key);
  if (it == messages_.end() || it->second.empty()) return nullptr;
  return &it->second;
}

int Catalog::plural(int64_t n) const {
  auto v = Rule(rule_, n < 0 ? -n : n).value();
  return v && *v >= 0 && *v < nplurals_ ? static_cast<int>(*v) : 0;
}

namespace {

using Pairs = std::span<const std::pair<std::string_view, std::string_view>>;

std::string fillPairs(std::string_view pattern, Pairs args, bool isolate) {
  if (args.empty()) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size() + 16);
  size_t at = 0;
  while (at < pattern.size()) {
    size_t open = pattern.find_first_of("{}", at);
    if (open == std::string_view::npos) break;
    // "{{" and "}}" are braces themselves, as python-brace-format, which checks the catalogs,
    // has them.
    if (open + 1 < pattern.size() && pattern[open + 1] == pattern[open]) {
      out.append(pattern.substr(at, open + 1 - at));
      at = open + 2;
      continue;
    }
    if (pattern[open] == '}') {
      out.append(pattern.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    size_t close = pattern.find('}', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view name = pattern.substr(open + 1, close - open - 1);
    const std::string_view* value = nullptr;
    for (const auto& [k, v] : args)
      if (k == name) value = &v;
    out.append(pattern.substr(at, open - at));
    if (value && isolate) {
      // A value in a right-to-left sentence keeps its own direction (a path, a version, a
      // Latin name): isolated, its slashes and dots stay where they are.
      out.append("\u2068").append(*value).append("\u2069");
    } else if (value) {
      out.append(*value);
    } else {
      out.append(pattern.substr(open, close + 1 - open));
    }
    at = close + 1;
  }
  out.append(pattern.substr(at));
  return out;
}

}  // namespace

std::string fill(std::string_view pattern, Args args) {
  return fillPairs(pattern, Pairs(args.begin(), args.size()), rightToLeft());
}

std::string tr(std::string_view msgid, Args args) {
  if (current)
    if (const std::string_view* t = current->find(msgid)) return fill(*t, args);
  return fill(msgid, args);
}

std::string trc(std::string_view context, std::string_view msgid, Args args) {
  if (current) {
    std::string key;
    key.reserve(context.size() + 1 + msgid.size());
    key.append(context).push_back('\x04');
    key.append(msgid);
    if (const std::string_view* t = current->find(key)) return fill(*t, args);
  }
  return fill(msgid, args);
}

std::string trn(std::string_view one, std::string_view many, int64_t n, Args args) {
  std::string count = std::to_string(n);
  std::vector<std::pair<std::string_view, std::string_view>> all{{"n", count}};
  all.insert(all.end(), args.begin(), args.end());
  auto with = [&](std::string_view pattern) { return fillPairs(pattern, all, rightToLeft()); };
  if (current)
    if (const std::string_view* t = current->find(one)) {
      // The forms follow one another, each ended by a NUL.
      std::string_view forms = *t;
      for (int i = current->plural(n); i > 0 && !forms.empty(); i--) {
        size_t nul = forms.find('\0');
        forms = nul == std::string_view::npos ? std::string_view() : forms.substr(nul + 1);
      }
      std::string_view form = forms.substr(0, forms.find('\0'));
      if (!form.empty()) return with(form);
    }
  return with(n == 1 ? one : many);
}

std::string choose(const std::vector<std::string>& wanted, std::span<const Embedded> available) {
  auto has = [&](std::string_view l) {
    if (l == "en") return true;
    for (const Embedded& e : available)
      if (e.language == l) return true;
    return false;
  };
  for (const std::string& w : wanted) {
    auto [lang, region] = parseTag(w);
    if (lang.empty()) continue;
    if (!region.empty() && has(lang + "_" + region)) return lang + "_" + region;
    if (has(lang)) return lang;
  }
  return "";
}

Status use(std::string_view language, std::span<const Embedded> catalogs) {
  current.reset();
  currentLanguage = "en";
  currentRtl = false;
  if (language.empty() || language == "en") return {};
  for (const Embedded& e : catalogs) {
    if (e.language != language) continue;
    auto c = Catalog::parse(e.mo);
    if (!c) return fail(wrap("the catalog for " + std::string(language), c.error()));
    current = std::move(*c);
    currentLanguage = std::string(language);
    currentRtl = writtenRightToLeft(language);
    return {};
  }
  return fail("no catalog for " + std::string(language));
}

const std::string& language() { return currentLanguage; }

bool isLanguageTag(std::string_view key) {
  std::vector<std::string> parts =
      text::split(std::string(key), key.find('-') != std::string_view::npos ? "-" : "_");
  if (parts.empty() || parts[0].size() < 2 || parts[0].size() > 3) return false;
  for (char c : parts[0])
    if (c < 'a' || c > 'z') return false;
  for (size_t i = 1; i < parts.size(); i++) {
    if (parts[i].size() < 2 || parts[i].size() > 8) return false;
    for (char c : parts[i])
      if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string pick(const std::map<std::string, std::string>& byLanguage) {
  auto find = [&](std::string_view tag) -> const std::string* {
    for (const auto& [k, v] : byLanguage) {
      auto [lang, region] = parseTag(k);
      if ((region.empty() ? lang : lang + "_" + region) == tag) return &v;
    }
    return nullptr;
  };
  const std::string& l = currentLanguage;
  for (std::string_view tag :
       {std::string_view(l), std::string_view(l).substr(0, l.find('_')), std::string_view("en")})
    if (const std::string* t = find(tag)) return *t;
  return byLanguage.empty() ? "" : byLanguage.begin()->second;
}

bool rightToLeft() { return currentRtl; }

}  // namespace i18n

}  // namespace brasken
