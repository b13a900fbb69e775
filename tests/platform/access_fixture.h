// What the tree's tests share: a node of a kind, key and name, held by parent, in a box of its
// own.
#pragma once

#include <string>
#include <utility>

#include "platform/access.h"

namespace brasken {

namespace access {

inline Node node(Kind kind, std::string key, std::string name, int parent = -1) {
  Node n;
  n.kind = kind;
  n.key = std::move(key);
  n.name = std::move(name);
  n.parent = parent;
  n.box = Box{10, 20, 100, 40};
  return n;
}

}  // namespace access

}  // namespace brasken
