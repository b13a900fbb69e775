// Archives like a game port's sources, generated from a fixed seed: mostly small text files in
// nested folders, a share of small binaries and a few large assets that do not compress.
#pragma once

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace brasken::bench {

struct Made {
  std::string name;
  std::string data;
  unsigned perm;
};

// Source-like text: words from a small vocabulary, lines of varying length.
inline std::string textFile(std::mt19937_64& rng, size_t size) {
  static const char* words[] = {"int",    "return", "static", "void",   "const",   "struct",
                                "if",     "else",   "for",    "while",  "char",    "size_t",
                                "buffer", "count",  "player", "sprite", "level",   "render",
                                "update", "=",      "{",      "}",      "(",       ")",
                                ";",      "0",      "1",      "NULL",   "// TODO", "#include"};
  std::string s;
  s.reserve(size + 64);
  while (s.size() < size) {
    int n = 1 + static_cast<int>(rng() % 12);
    s.append(static_cast<size_t>(rng() % 4) * 2, ' ');
    for (int i = 0; i < n; i++) {
      s += words[rng() % std::size(words)];
      s += ' ';
    }
    s += '\n';
  }
  s.resize(size);
  return s;
}

// Data that does not compress, as in images and sounds.
inline std::string binaryFile(std::mt19937_64& rng, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, std::min<size_t>(8, size - i));
  }
  return s;
}

// Writes an archive of files files under the top folder top, about total bytes in all.
inline void makeArchive(const std::string& path, const std::string& top, int count, uint64_t total,
                        uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Made> files;
  uint64_t sum = 0;
  for (int i = 0; i < count; i++) {
    std::string dir =
        top + "/src/mod" + std::to_string(i / 400) + "/part" + std::to_string(i / 40 % 10) + "/";
    Made m;
    m.perm = i % 50 == 0 ? 0755 : 0644;
    if (i % 500 == 0) {  // large assets
      m.name = dir + "asset" + std::to_string(i) + ".pak";
      m.data = binaryFile(rng, 2u << 20);
    } else if (i % 5 == 0) {
      m.name = dir + "tex" + std::to_string(i) + ".bin";
      m.data = binaryFile(rng, 4096 + rng() % 16384);
    } else {
      m.name = dir + "file" + std::to_string(i) + ".c";
      m.data = textFile(rng, 1024 + rng() % 18432);
    }
    sum += m.data.size();
    files.push_back(std::move(m));
  }
  // Pad the large assets so the whole comes to the target size.
  for (size_t i = 0; sum < total; i = (i + 500) % files.size()) {
    size_t add = std::min<uint64_t>(total - sum, 1u << 20);
    files[i].data += binaryFile(rng, add);
    sum += add;
  }
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) {
    std::fprintf(stderr, "cannot create %s (zip error %d)\n", path.c_str(), code);
    std::exit(1);
  }
  zip_dir_add(z, top.c_str(), ZIP_FL_ENC_UTF_8);
  for (const auto& f : files) {
    zip_source_t* src = zip_source_buffer(z, f.data.data(), f.data.size(), 0);
    zip_int64_t i = zip_file_add(z, f.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                     (0100000u | f.perm) << 16);
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), 1700000000, 0);
  }
  if (zip_close(z) != 0) {
    std::fprintf(stderr, "writing %s: %s\n", path.c_str(), zip_strerror(z));
    std::exit(1);
  }
  std::printf("archive %s: %d files, %.1f MB of data, %.1f MB compressed\n",
              std::filesystem::path(path).filename().c_str(), count, sum / 1048576.0,
              std::filesystem::file_size(path) / 1048576.0);
}

}  // namespace brasken::bench
