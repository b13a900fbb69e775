// The manifest and catalog formats and the operations shared across the launcher.
#include "game/manifest.h"

#include "base/json_read.h"
#include "platform/os.h"

Colour rgb(uint32_t v) {
  return Colour{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v), 255};
}

bool parseAccent(const std::string& text, Colour& out) {
  std::string_view s = text;
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  out = rgb(static_cast<uint32_t>(v));
  return true;
}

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

std::pair<manifest, std::optional<Error>> decodeManifest(std::string_view text) {
  manifest m;
  auto v = json::parse(text);
  if (!v) return {m, v.error()};
  json::Reader rd;
  readManifest(rd, *v, m);
  return {std::move(m), rd.err};
}

Result<manifest> loadManifest(std::string_view text) {
  auto [m, err] = decodeManifest(text);
  if (err) return fail(*err);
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
  if (rd.err) return fail(*rd.err);
  return games;
}

Result<std::vector<entry>> loadCatalog() { return decodeCatalog(catalogJSON); }
