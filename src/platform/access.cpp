// The accessibility tree's portable half: ids that last from frame to frame, and what changed.
#include "platform/access.h"

#include <string_view>

#include "base/i18n.h"

namespace brasken {

namespace access {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

uint64_t idOf(int scope, Kind kind, std::string_view key, uint64_t occurrence) {
  uint64_t h =
      mix(mix(0xcbf29ce484222325ULL, static_cast<uint64_t>(scope)), static_cast<uint64_t>(kind));
  h = mix(h, std::hash<std::string_view>{}(key));
  h = mix(h, occurrence);
  // 0 stays free for "no node".
  return h == 0 ? 1 : h;
}

}  // namespace

const char* kindName(Kind k) {
  switch (k) {
    case Kind::window: return "frame";
    case Kind::heading: return "heading";
    case Kind::text: return "label";
    case Kind::button: return "push button";
    case Kind::checkBox: return "check box";
    case Kind::progressBar: return "progress bar";
    case Kind::list: return "list";
    case Kind::listItem: return "list item";
    case Kind::textArea: return "text";
    case Kind::link: return "link";
    case Kind::toggleButton: return "toggle button";
  }
  return "?";
}

std::string actionName(Kind k) {
  return k == Kind::checkBox ? i18n::trc("action", "Toggle") : i18n::trc("action", "Press");
}

Tree::Diff Tree::update(std::vector<Node> frame, int scope) {
  Diff d;
  std::unordered_map<uint64_t, size_t> at;
  at.reserve(frame.size());
  // Two nodes of one kind and key in a frame (two equal lines) are told apart by their order.
  std::unordered_map<uint64_t, uint64_t> seen;
  for (size_t i = 0; i < frame.size(); i++) {
    Node& n = frame[i];
    uint64_t base = idOf(scope, n.kind, n.key, 0);
    uint64_t occurrence = seen[base]++;
    n.id = occurrence == 0 ? base : idOf(scope, n.kind, n.key, occurrence);
    if (n.parent >= static_cast<int>(i)) n.parent = -1;  // a holder comes before what it holds
    at.emplace(n.id, i);
  }

  std::vector<std::vector<size_t>> children(frame.size() + 1);
  for (size_t i = 0; i < frame.size(); i++)
    children[static_cast<size_t>(frame[i].parent + 1)].push_back(i);

  for (const Node& old : nodes_)
    if (!at.contains(old.id)) d.gone.push_back(old);
  for (size_t i = 0; i < frame.size(); i++) {
    const Node& n = frame[i];
    auto was = at_.find(n.id);
    if (was == at_.end()) {
      d.came.push_back(i);
      continue;
    }
    const Node& o = nodes_[was->second];
    uint32_t fields = 0;
    if (n.name != o.name) fields |= nameField;
    if (n.description != o.description) fields |= descriptionField;
    if (n.states != o.states) fields |= statesField;
    if (n.box != o.box) fields |= boxField;
    if (n.value != o.value || n.valueText != o.valueText) fields |= valueField;
    if (n.text != o.text) fields |= textField;
    if (fields) d.changed.push_back(Changed{i, fields, o.states, fields & textField ? o.text : ""});
  }

  // A holder whose list of ids differs from the last frame's has new children.
  auto ids = [](const std::vector<Node>& ns, const std::vector<size_t>& list) {
    std::vector<uint64_t> out;
    out.reserve(list.size());
    for (size_t i : list) out.push_back(ns[i].id);
    return out;
  };
  for (int p = -1; p < static_cast<int>(frame.size()); p++) {
    const std::vector<size_t>& now = children[static_cast<size_t>(p + 1)];
    std::vector<uint64_t> before;
    if (p < 0) {
      if (!children_.empty()) before = ids(nodes_, children_[0]);
    } else if (auto was = at_.find(frame[static_cast<size_t>(p)].id); was != at_.end()) {
      before = ids(nodes_, children_[was->second + 1]);
    } else {
      continue;  // a new holder: its children came with it
    }
    if (ids(frame, now) != before) d.regrouped.push_back(p);
  }

  nodes_ = std::move(frame);
  at_ = std::move(at);
  children_ = std::move(children);
  return d;
}

}  // namespace access

}  // namespace brasken
