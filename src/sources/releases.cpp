// Release queries against the code host's REST interface and raw-file service; see
// releases.h.
#include "sources/releases.h"

#include "base/json_read.h"
#include "sources/http.h"

namespace brasken {

namespace sources {

// Tags are compared for equality only, never ordered: with running "v1.2" and a list of a draft
// "v1.4", then "v1.3", then "v1.2", the draft is passed over and "v1.3" comes back. A first
// published "v1.1" would come back just the same.
Result<std::optional<NewRelease>> newer(std::string_view list, const std::string& running) {
  auto v = json::parse(list);
  if (!v) return fail(wrap("the list of releases does not read", v.error()));
  if (v->kind != json::Value::Array) return fail("the list of releases is no list");
  for (const auto& e : v->arr) {
    std::string tag, url;
    bool draft = false;
    // Type errors only leave a member empty; the reader's error is not reported.
    json::Reader rd;
    // A member that is missing or of the wrong type keeps its start value, so an entry without a
    // readable "draft" counts as published.
    rd.record(
        "release", e,
        {{"tag_name", [&](const std::string& p, const json::Value& fv) { rd.text(p, fv, tag); }},
         {"html_url", [&](const std::string& p, const json::Value& fv) { rd.text(p, fv, url); }},
         {"draft", [&](const std::string& p, const json::Value& fv) { rd.bool_(p, fv, draft); }}},
        true);
    if (draft) continue;
    // The search ends here instead of going on, or the next, usually older, entry would be offered
    // as new.
    if (tag == running) return std::optional<NewRelease>{};
    return std::optional<NewRelease>{NewRelease{tag, url}};
  }
  return std::optional<NewRelease>{};
}

}  // namespace sources

namespace {

// At most five entries are asked for; when all of them are drafts, newer finds nothing.
std::string releasesURL(const std::string& api, const std::string& repo) {
  return api + "/repos/" + repo + "/releases?per_page=5";
}

}  // namespace

namespace sources {

Result<std::optional<NewRelease>> latestFrom(const std::string& api, const std::string& repo,
                                             const std::string& running) {
  std::string body;
  auto a =
      exchange({.url = releasesURL(api, repo), .limitMs = 5000}, [&](std::string_view d) -> Status {
        body.append(d);
        return {};
      });
  if (!a) return fail(a.error());
  // The sink also receives the body of a 206, but only a 200 is accepted, as no range was asked
  // for.
  if (a->status != 200) return fail(releasesURL(api, repo) + ": " + a->statusText);
  // A body that broke off is used as far as it came; it is rarely valid JSON then.
  auto n = newer(body, running);
  if (!n) return fail(wrap(releasesURL(api, repo), n.error()));
  return n;
}

Result<std::string> get(const std::string& url) {
  std::string body;
  auto a = exchange({.url = url, .limitMs = 20000}, [&](std::string_view d) -> Status {
    body.append(d);
    return {};
  });
  if (!a) return fail(a.error());
  if (a->status != 200) return fail(url + ": " + a->statusText);
  // A body cut short is an error here, unlike in latestFrom, so callers never parse half a text.
  if (a->bodyErr) return fail(*a->bodyErr);
  return body;
}

Result<Release> releaseFrom(const std::string& api, const std::string& raw,
                            const std::string& repo) {
  auto list = get(releasesURL(api, repo));
  if (!list) return fail(list.error());
  // The empty running tag matches no named release, so the first published one is returned. An
  // entry whose tag did not read does match it, and ends as "no release yet".
  auto newest = newer(*list, "");
  if (!newest) return fail(wrap(releasesURL(api, repo), newest.error()));
  if (!*newest) return fail(repo + " has no release yet");
  // Refers into newest, which must outlive it; the returned Release takes a copy.
  const std::string& tag = (*newest)->tag;
  auto text = get(raw + "/" + repo + "/" + tag + "/launcher/launcher.json");
  if (!text) return fail(text.error());
  manifest m;
  if (auto st = game::decodeManifest(*text, m); !st) return fail(st.error());
  return Release{tag, std::move(m)};
}

}  // namespace sources

}  // namespace brasken
