// The saved per-game state and its file.
#include "game/state.h"

#include "game/manifest.h"

#include "base/json_read.h"
#include "base/text.h"
#include "platform/os.h"

namespace brasken {

namespace {

// A JSON string as the state file writes it: <, >, & and the line and paragraph separators
// escaped, invalid UTF-8 replaced.
void quote(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20)
            out += text::strf("\\u%04x", c);
          else
            out += static_cast<char>(c);
      }
      i++;
      continue;
    }
    text::Rune r = text::decodeRune(s, i);
    if (r.r == 0xFFFD && r.len == 1) {
      out += "\\ufffd";
    } else if (r.r == 0x2028 || r.r == 0x2029) {
      out += text::strf("\\u%04x", static_cast<unsigned>(r.r));
    } else {
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  out += '"';
}

}  // namespace

namespace game {

std::string encodeState(const state& st) {
  std::string out = "{\n  \"root\": ";
  quote(out, st.Root);
  out += ",\n  \"game\": ";
  quote(out, st.Game);
  out += ",\n  \"built\": ";
  quote(out, st.Built);
  out += ",\n  \"picked\": ";
  if (!st.Picked) {
    out += "null";
  } else if (st.Picked->empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (size_t i = 0; i < st.Picked->size(); i++) {
      out += "    ";
      quote(out, (*st.Picked)[i]);
      out += i + 1 < st.Picked->size() ? ",\n" : "\n";
    }
    out += "  ]";
  }
  out += "\n}";
  return out;
}

Status decodeState(std::string_view text, state& st) {
  auto v = json::parse(text);
  if (!v) return fail(v.error());
  json::Reader rd;
  auto field = [&](std::string& out) {
    return [&rd, &out](const std::string& p, const json::Value& fv) { rd.text(p, fv, out); };
  };
  rd.record("state", *v,
            {{"root", field(st.Root)},
             {"game", field(st.Game)},
             {"built", field(st.Built)},
             {"picked",
              [&](const std::string& p, const json::Value& fv) { rd.texts(p, fv, st.Picked); }}},
            true);
  return rd.status();
}

std::string stateDir() {
  // Without a settings folder the state lives in the home folder, whatever reads it next.
  return os::join({os::configDir().value_or(os::home()), "brasken-launcher"});
}

bool built(const std::string& repo) {
  // The state file's name is the repository's last element, as the manifest's name takes it.
  manifest m;
  m.Repo = repo;
  auto text = os::readFile(os::join({stateDir(), m.name() + ".json"}));
  if (!text) return false;
  state st;
  if (!decodeState(*text, st)) return false;
  return !st.Built.empty();
}

}  // namespace game

}  // namespace brasken
