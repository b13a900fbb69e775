// The manifest and catalog formats and the operations shared across the launcher.
#include "game/manifest.h"

#include "base/json_read.h"
#include "base/text.h"
#include "platform/os.h"

namespace brasken {

// Turns JSON text into manifest and catalog records, and answers small questions about a decoded
// manifest. A manifest goes through the parser, then readManifest, whose callbacks fill the fields
// while one Reader gathers errors, and last checkPaths, which refuses names that lead outside the
// build folder. That check runs only once decoding has succeeded, so after an error from
// decodeManifest the paths in m may be filled but unchecked. loadManifest hands out a manifest
// only when all of these steps pass. The catalog takes the same parser and Reader route, without
// the path check.
std::string manifest::name() const {
  if (Repo.empty()) return ".";
  std::string r = Repo;
  while (!r.empty() && r.back() == '/') r.pop_back();
  // Only a Repo made entirely of slashes ends up empty here; "a/b/" has become "b" by the return
  // below.
  if (r.empty()) return "/";
  size_t k = r.rfind('/');
  return k == std::string::npos ? r : r.substr(k + 1);
}

std::vector<std::string> manifest::picked(const std::vector<std::string>& ticked) const {
  std::vector<std::string> out;
  // Looping over Choices on the outside gives manifest order and drops ticked IDs that no choice
  // has. The break stops an ID ticked twice from being added twice for its choice.
  for (const auto& c : Choices) {
    for (const auto& t : ticked) {
      if (t == c.ID) {
        out.push_back(c.ID);
        break;
      }
    }
  }
  return out;
}

namespace {

void readManifest(json::Reader& rd, const json::Value& v, manifest& m) {
  using json::Value;
  // Each helper returns a callback bound to the field itself, not to the helper's own frame, so it
  // still works after the helper returns. The callbacks hold references to rd and m, which must
  // outlive the record call.
  auto text = [&](std::string& out) {
    return [&rd, &out](const std::string& p, const Value& fv) { rd.text(p, fv, out); };
  };
  // Texts for people: plain, or by language tag.
  auto local = [&](std::string& out) {
    return [&rd, &out](const std::string& p, const Value& fv) { rd.localText(p, fv, out); };
  };
  auto texts = [&](std::vector<std::string>& out) {
    return [&rd, &out](const std::string& p, const Value& fv) { rd.texts(p, fv, out); };
  };
  rd.record(
      "manifest", v,
      {{"title", local(m.Title)},
       {"repo", text(m.Repo)},
       {"accent", text(m.Accent)},
       {"note", [&](const std::string& p, const Value& fv) { rd.localTextMap(p, fv, m.Note); }},
       {"game",
        [&](const std::string& p, const Value& fv) {
          rd.record(p, fv,
                    {{"name", text(m.Game.Name)},
                     {"files", texts(m.Game.Files)},
                     {"steam", text(m.Game.Steam)},
                     {"registry", texts(m.Game.Registry)}});
        }},
       {"sources",
        [&](const std::string& p, const Value& fv) {
          rd.records(p, fv, m.Sources, [&](const std::string& ep, const Value& ev, source& s) {
            rd.record(ep, ev, {{"repo", text(s.Repo)}, {"ref", text(s.Ref)}, {"dir", text(s.Dir)}});
          });
        }},
       {"setup", [&](const std::string& p, const Value& fv) { rd.listMap(p, fv, m.Setup); }},
       {"play", text(m.Play)},
       {"choices",
        [&](const std::string& p, const Value& fv) {
          rd.records(p, fv, m.Choices, [&](const std::string& ep, const Value& ev, choice& c) {
            rd.record(ep, ev,
                      {{"id", text(c.ID)}, {"label", local(c.Label)}, {"note", local(c.Note)}});
          });
        }}},
      true);
}

}  // namespace

namespace {

// A path made of plain names on every system, "/" between them (and after them, for a
// repository).
bool plainPath(std::string_view p, bool trailingSlash) {
  // Only the local view is shortened, so the manifest keeps its slashes. A repository of nothing
  // but slashes becomes empty and is refused by the next test.
  if (trailingSlash)
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return false;
  // Checks one piece per turn: for "a/b" it tests "a" (i = 0, j = 1), then "b" (i = 2, no slash
  // left), and returns true. One refused piece refuses the entire path. An empty piece, as in
  // "a//b", is passed to plainEverywhere like the others.
  for (size_t i = 0;;) {
    size_t j = p.find('/', i);
    if (!os::plainEverywhere(p.substr(i, j == std::string_view::npos ? j : j - i))) return false;
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}

// The manifest's names that become folders and files under the build root and the settings
// folder: a manifest from a game's release must not reach outside them, on any system.
Status checkPaths(const manifest& m) {
  auto refuse = [](const std::string& field, const std::string& value) {
    return fail(
        text::strf("%s \"%s\" is not a name inside the build folder: it may not hold "
                   "\"..\", an absolute path, a drive, a device name or a stream",
                   field.c_str(), value.c_str()));
  };
  // Empty names are left as they always were: an empty repository or folder is the build
  // root itself, never a place outside it.
  if (!m.Repo.empty() && !plainPath(m.Repo, true)) return refuse("repo", m.Repo);
  // The first bad name ends the check, and its index counts from zero: a bad folder in the second
  // source is reported as "sources[1].dir".
  for (size_t i = 0; i < m.Sources.size(); i++) {
    const source& s = m.Sources[i];
    if (!s.Repo.empty() && !plainPath(s.Repo, true))
      return refuse(text::strf("sources[%zu].repo", i), s.Repo);
    if (!s.Dir.empty() && !plainPath(s.Dir, false))
      return refuse(text::strf("sources[%zu].dir", i), s.Dir);
  }
  return {};
}

}  // namespace

namespace game {

Status decodeManifest(std::string_view text, manifest& m) {
  auto v = json::parse(text);
  if (!v) return fail(v.error());
  json::Reader rd;
  readManifest(rd, *v, m);
  // A decoding error is returned ahead of a path error, since the path check would otherwise judge
  // fields that may be incomplete.
  if (auto st = rd.status(); !st) return st;
  return checkPaths(m);
}

Result<manifest> loadManifest(std::string_view text) {
  manifest m;
  if (auto st = decodeManifest(text, m); !st) return fail(st.error());
  return m;
}

Result<std::vector<entry>> decodeCatalog(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return fail(v.error());
  json::Reader rd;
  std::vector<entry> games;
  rd.records("catalog", *v, games, [&](const std::string& ep, const json::Value& ev, entry& e) {
    auto into = [&](std::string& out) {
      return [&rd, &out](const std::string& p, const json::Value& fv) { rd.text(p, fv, out); };
    };
    auto local = [&](std::string& out) {
      return [&rd, &out](const std::string& p, const json::Value& fv) { rd.localText(p, fv, out); };
    };
    rd.record(ep, ev,
              {{"repo", into(e.Repo)}, {"title", local(e.Title)}, {"platform", into(e.Platform)}});
  });
  // One recorded error discards the whole list, including the entries that were read without
  // trouble.
  if (auto st = rd.status(); !st) return fail(st.error());
  return games;
}

Result<std::vector<entry>> loadCatalog() { return decodeCatalog(catalogJSON); }

}  // namespace game

}  // namespace brasken
