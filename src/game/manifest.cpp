// The manifest and catalog formats and the operations shared across the launcher.
#include "game/manifest.h"

#include "base/json_read.h"
#include "base/text.h"
#include "platform/os.h"

std::string manifest::name() const {
  if (Repo.empty()) return ".";
  std::string r = Repo;
  while (!r.empty() && r.back() == '/') r.pop_back();
  if (r.empty()) return "/";
  size_t k = r.rfind('/');
  return k == std::string::npos ? r : r.substr(k + 1);
}

std::vector<std::string> manifest::picked(const std::vector<std::string>& ticked) const {
  std::vector<std::string> out;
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
  rd.record("manifest", v,
            {"title", "repo", "accent", "note", "game", "sources", "setup", "play", "choices"},
            [&](std::string_view k, const json::Value& mv) {
              std::string p(k);
              if (k == "title")
                rd.text(p, mv, m.Title);
              else if (k == "repo")
                rd.text(p, mv, m.Repo);
              else if (k == "accent")
                rd.text(p, mv, m.Accent);
              else if (k == "note")
                rd.textMap(p, mv, m.Note);
              else if (k == "setup")
                rd.listMap(p, mv, m.Setup);
              else if (k == "play")
                rd.text(p, mv, m.Play);
              else if (k == "game") {
                rd.record(p, mv, {"name", "files", "steam", "registry"},
                          [&](std::string_view gk, const json::Value& gv) {
                            std::string gp = "game." + std::string(gk);
                            if (gk == "name")
                              rd.text(gp, gv, m.Game.Name);
                            else if (gk == "files")
                              rd.texts(gp, gv, m.Game.Files);
                            else if (gk == "steam")
                              rd.text(gp, gv, m.Game.Steam);
                            else
                              rd.texts(gp, gv, m.Game.Registry);
                          });
              } else if (k == "sources") {
                rd.records(p, mv, m.Sources,
                           [&](const std::string& ep, const json::Value& ev, source& s) {
                             rd.record(ep, ev, {"repo", "ref", "dir"},
                                       [&](std::string_view sk, const json::Value& sv) {
                                         std::string sp = ep + "." + std::string(sk);
                                         if (sk == "repo")
                                           rd.text(sp, sv, s.Repo);
                                         else if (sk == "ref")
                                           rd.text(sp, sv, s.Ref);
                                         else
                                           rd.text(sp, sv, s.Dir);
                                       });
                           });
              } else if (k == "choices") {
                rd.records(p, mv, m.Choices,
                           [&](const std::string& ep, const json::Value& ev, choice& c) {
                             rd.record(ep, ev, {"id", "label", "note"},
                                       [&](std::string_view ck, const json::Value& cv) {
                                         std::string cp = ep + "." + std::string(ck);
                                         if (ck == "id")
                                           rd.text(cp, cv, c.ID);
                                         else if (ck == "label")
                                           rd.text(cp, cv, c.Label);
                                         else
                                           rd.text(cp, cv, c.Note);
                                       });
                           });
              }
            });
}

}  // namespace

namespace {

// A path made of plain names on every system, "/" between them (and after them, for a
// repository).
bool plainPath(std::string_view p, bool trailingSlash) {
  if (trailingSlash)
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return false;
  for (size_t i = 0;;) {
    size_t j = p.find('/', i);
    if (!plainEverywhere(p.substr(i, j == std::string_view::npos ? j : j - i))) return false;
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}

// The manifest's names that become folders and files under the build root and the settings
// folder: a manifest from a game's release must not reach outside them, on any system.
Status checkPaths(const manifest& m) {
  auto refuse = [](const std::string& field, const std::string& value) {
    return fail(
        strf("%s \"%s\" is not a name inside the build folder: it may not hold "
             "\"..\", an absolute path, a drive, a device name or a stream",
             field.c_str(), value.c_str()));
  };
  // Empty names are left as they always were: an empty repository or folder is the build
  // root itself, never a place outside it.
  if (!m.Repo.empty() && !plainPath(m.Repo, true)) return refuse("repo", m.Repo);
  for (size_t i = 0; i < m.Sources.size(); i++) {
    const source& s = m.Sources[i];
    if (!s.Repo.empty() && !plainPath(s.Repo, true))
      return refuse(strf("sources[%zu].repo", i), s.Repo);
    if (!s.Dir.empty() && !plainPath(s.Dir, false))
      return refuse(strf("sources[%zu].dir", i), s.Dir);
  }
  return {};
}

}  // namespace

Status decodeManifest(std::string_view text, manifest& m) {
  auto v = json::parse(text);
  if (!v) return fail(v.error());
  json::Reader rd;
  readManifest(rd, *v, m);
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
    rd.record(ep, ev, {"repo", "title", "platform"},
              [&](std::string_view k, const json::Value& mv) {
                std::string p = ep + "." + std::string(k);
                if (k == "repo")
                  rd.text(p, mv, e.Repo);
                else if (k == "title")
                  rd.text(p, mv, e.Title);
                else
                  rd.text(p, mv, e.Platform);
              });
  });
  if (auto st = rd.status(); !st) return fail(st.error());
  return games;
}

Result<std::vector<entry>> loadCatalog() { return decodeCatalog(catalogJSON); }
