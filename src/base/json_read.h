// Reading JSON into the launcher's records by one set of rules for the manifest, the catalog
// and the state: unknown keys ignored, absent keys leave a field as it was, null leaves a text
// as it was and empties a list or map, keys match exactly or else in any letter case, the last
// of duplicate keys wins, and a value of the wrong type is an error that still lets the other
// fields fill.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brasken {

namespace json {

// A parsed JSON value that keeps object members in text order, duplicates included.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  std::string s;  // the text of a string
  std::vector<Value> arr;
  std::vector<std::pair<std::string, Value>> obj;
};

// Parses exactly one JSON value (white space around it allowed).
Result<Value> parse(std::string_view text);

// Collects the first type error while fields fill.
struct Reader {
  std::optional<Error> err;
  // The first type error, or none.
  Status status() const {
    if (err) return fail(*err);
    return {};
  }
  void mismatch(const std::string& path, const Value& v, const char* want);

  void text(const std::string& path, const Value& v, std::string& out);
  void bool_(const std::string& path, const Value& v, bool& out);
  void texts(const std::string& path, const Value& v, std::vector<std::string>& out);
  // A list that remembers whether it was ever set (null) apart from being empty ([]).
  void texts(const std::string& path, const Value& v, std::optional<std::vector<std::string>>& out);
  void textMap(const std::string& path, const Value& v, std::map<std::string, std::string>& out);
  // A text for people: a plain text, or an object of texts by language tag of which the one
  // in the user's language is kept.
  void localText(const std::string& path, const Value& v, std::string& out);
  // A text for people by system: an object of such texts by system key ("windows",
  // "default"); a plain text or a text by language alone stands for every system, under
  // "default".
  void localTextMap(const std::string& path, const Value& v,
                    std::map<std::string, std::string>& out);
  void listMap(const std::string& path, const Value& v,
               std::map<std::string, std::vector<std::string>>& out);

  // One key of a record, spelled once beside what reads its value; read gets the value's path.
  struct Field {
    const char* key;
    std::function<void(const std::string& path, const Value& v)> read;
  };
  // Reads an object's members in text order, each through the field whose key it names (exact
  // first, then in any letter case), at the path "path.key", or "key" alone for a document's
  // own record (top). Members that name no key are skipped; of members that resolve to one key
  // only the last counts, whole (two objects under one key are not merged). A null object
  // changes nothing.
  void record(const std::string& path, const Value& v, std::initializer_list<Field> fields,
              bool top = false);

  // Fills a list of records; null empties it.
  template <class T, class F>
  void records(const std::string& path, const Value& v, std::vector<T>& out, F&& one) {
    if (v.kind == Value::Null) {
      out.clear();
      return;
    }
    if (v.kind != Value::Array) return mismatch(path, v, "a list");
    out.assign(v.arr.size(), T{});
    for (size_t i = 0; i < v.arr.size(); i++)
      one(path + "[" + std::to_string(i) + "]", v.arr[i], out[i]);
  }

  static const Field* match(std::string_view key, std::initializer_list<Field> fields);
};

}  // namespace json

}  // namespace brasken
