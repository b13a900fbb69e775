// Windows: the system's fonts through DirectWrite's font fallback, files mapped with
// CreateFileMapping, and where lines may break from Uniscribe, which knows Thai words too.
#include "platform/system_fonts.h"

#include "base/text.h"
#include "platform/win.h"

// After win.h: these need its definitions.
#include <dwrite_2.h>
#include <usp10.h>

#include <mutex>

namespace brasken {

namespace {

// The text that DirectWrite's fallback maps: one cluster, left to right, in the user's locale.
class ClusterSource : public IDWriteTextAnalysisSource {
 public:
  explicit ClusterSource(std::wstring text) : text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDWriteTextAnalysisSource)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the caller's stack; DirectWrite holds it only during the call.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 pos, const WCHAR** text,
                                              UINT32* len) override {
    if (pos >= text_.size()) {
      *text = nullptr;
      *len = 0;
    } else {
      *text = text_.data() + pos;
      *len = static_cast<UINT32>(text_.size() - pos);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 pos, const WCHAR** text,
                                                  UINT32* len) override {
    *text = pos == 0 || pos > text_.size() ? nullptr : text_.data();
    *len = *text ? pos : 0;
    return S_OK;
  }
  DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
    return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
  }
  HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32 pos, UINT32* len, const WCHAR** locale) override {
    *len = pos < text_.size() ? static_cast<UINT32>(text_.size() - pos) : 0;
    *locale = L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32 pos, UINT32* len,
                                                  IDWriteNumberSubstitution** sub) override {
    *len = pos < text_.size() ? static_cast<UINT32>(text_.size() - pos) : 0;
    *sub = nullptr;
    return S_OK;
  }

 private:
  std::wstring text_;
};

// What the look-ups share: the factory, its fallback, and every family's first face of each
// weight, listed once for the fonts that the fallback does not name.
struct Writer {
  Com<IDWriteFactory2> factory;
  Com<IDWriteFontFallback> fallback;
  Com<IDWriteFontCollection> collection;
  bool listed[2] = {};
  std::vector<IDWriteFont*> fonts[2];  // regular, bold; released never: kept for the program
};

Writer* writer() {
  static Writer* w = [] {
    auto* out = new Writer;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2),
                                   reinterpret_cast<IUnknown**>(&out->factory.p))))
      return out;
    out->factory->GetSystemFontFallback(&out->fallback.p);
    out->factory->GetSystemFontCollection(&out->collection.p, FALSE);
    return out;
  }();
  return w;
}

bool holds(IDWriteFont* font, std::u32string_view cluster, bool all) {
  BOOL has = FALSE;
  if (!all) return SUCCEEDED(font->HasCharacter(cluster[0], &has)) && has;
  for (char32_t c : cluster)
    if (!text::defaultIgnorable(c) && (FAILED(font->HasCharacter(c, &has)) || !has)) return false;
  return true;
}

bool colour(IDWriteFont* font) {
  Com<IDWriteFont2> f2;
  return SUCCEEDED(font->QueryInterface(__uuidof(IDWriteFont2), reinterpret_cast<void**>(&f2.p))) &&
         f2->IsColorFont();
}

// The file of a font that lies on the disk; nothing for one that lives elsewhere.
std::optional<SystemFont> fileOf(IDWriteFont* font) {
  Com<IDWriteFontFace> face;
  if (FAILED(font->CreateFontFace(&face.p))) return std::nullopt;
  UINT32 n = 1;
  Com<IDWriteFontFile> file;
  if (FAILED(face->GetFiles(&n, &file.p)) || !file.p) return std::nullopt;
  const void* key = nullptr;
  UINT32 keySize = 0;
  Com<IDWriteFontFileLoader> loader;
  Com<IDWriteLocalFontFileLoader> local;
  if (FAILED(file->GetReferenceKey(&key, &keySize)) || FAILED(file->GetLoader(&loader.p)) ||
      FAILED(loader->QueryInterface(__uuidof(IDWriteLocalFontFileLoader),
                                    reinterpret_cast<void**>(&local.p))))
    return std::nullopt;
  UINT32 len = 0;
  if (FAILED(local->GetFilePathLengthFromKey(key, keySize, &len))) return std::nullopt;
  std::wstring path(len + 1, L'\0');
  if (FAILED(local->GetFilePathFromKey(key, keySize, path.data(), len + 1))) return std::nullopt;
  path.resize(len);
  return SystemFont{os::narrow(path), static_cast<int>(face->GetIndex())};
}

// Every family's first face of the weight, for the search that the fallback's list misses.
const std::vector<IDWriteFont*>& allFonts(Writer& w, bool bold) {
  auto& list = w.fonts[bold ? 1 : 0];
  if (w.listed[bold ? 1 : 0] || !w.collection.p) return list;
  w.listed[bold ? 1 : 0] = true;
  for (UINT32 i = 0, n = w.collection->GetFontFamilyCount(); i < n; i++) {
    Com<IDWriteFontFamily> family;
    IDWriteFont* font = nullptr;
    if (SUCCEEDED(w.collection->GetFontFamily(i, &family.p)) &&
        SUCCEEDED(family->GetFirstMatchingFont(
            bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
            DWRITE_FONT_STYLE_NORMAL, &font)))
      list.push_back(font);
  }
  return list;
}

class WindowsMapping : public os::MappedFile {
 public:
  WindowsMapping(Handle mapping, const void* view, size_t n) : mapping_(std::move(mapping)) {
    data_ = static_cast<const unsigned char*>(view);
    size_ = n;
  }
  ~WindowsMapping() override { UnmapViewOfFile(data_); }

 private:
  Handle mapping_;
};

}  // namespace

namespace os {

std::optional<SystemFont> systemFontFor(std::u32string_view cluster, FontWish wish) {
  if (cluster.empty()) return std::nullopt;
  static std::mutex lock;
  std::lock_guard hold(lock);
  Writer& w = *writer();
  if (!w.factory.p) return std::nullopt;
  std::string utf8;
  for (char32_t c : cluster) text::appendRune(utf8, c);
  std::wstring text = widen(utf8);
  DWRITE_FONT_WEIGHT weight = wish.bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL;
  // The system's own choice first: the font that Windows' programs show this text in.
  if (w.fallback.p) {
    ClusterSource source(text);
    UINT32 mapped = 0;
    Com<IDWriteFont> font;
    FLOAT scale = 1;
    const wchar_t* base = wish.emoji ? L"Segoe UI Emoji" : wish.mono ? L"Consolas" : L"Segoe UI";
    if (SUCCEEDED(w.fallback->MapCharacters(
            &source, 0, static_cast<UINT32>(text.size()), nullptr, base, weight,
            DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, &mapped, &font.p, &scale)) &&
        font.p && mapped == text.size() && holds(font.p, cluster, true) &&
        (!wish.emoji || colour(font.p)))
      if (auto file = fileOf(font.p)) return file;
  }
  // Else every font of the system, an emoji's colour fonts first: fonts that the user added
  // are not on the fallback's list.
  const auto& fonts = allFonts(w, wish.bold);
  if (wish.emoji)
    for (IDWriteFont* f : fonts)
      if (colour(f) && holds(f, cluster, true))
        if (auto file = fileOf(f)) return file;
  for (bool all : {true, false})
    for (IDWriteFont* f : fonts)
      if (holds(f, cluster, all))
        if (auto file = fileOf(f)) return file;
  return std::nullopt;
}

Result<std::shared_ptr<MappedFile>> mapFile(const std::string& path) {
  Handle file(CreateFileW(wpath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid())
    return fail(text::strf("opening %s: %s", path.c_str(), winErrorText(GetLastError()).c_str()));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0)
    return fail(text::strf("opening %s: not a font file", path.c_str()));
  Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  const void* view = mapping.get() ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (!view)
    return fail(text::strf("mapping %s: %s", path.c_str(), winErrorText(GetLastError()).c_str()));
  return std::make_shared<WindowsMapping>(std::move(mapping), view,
                                          static_cast<size_t>(size.QuadPart));
}

std::vector<size_t> lineBreaks(std::string_view text) {
  std::vector<size_t> out;
  // UTF-16 for Uniscribe, with the byte where each code unit's character starts.
  std::wstring w;
  std::vector<size_t> byteOf;
  std::vector<char32_t> cps;  // by code unit, for the checks at item boundaries
  for (size_t i = 0; i < text.size();) {
    text::Rune r = text::decodeRune(text, i);
    if (r.r >= 0x10000) {
      w += static_cast<wchar_t>(0xD800 + ((r.r - 0x10000) >> 10));
      w += static_cast<wchar_t>(0xDC00 + ((r.r - 0x10000) & 0x3FF));
      byteOf.insert(byteOf.end(), {i, std::string::npos});
      cps.insert(cps.end(), {r.r, r.r});
    } else {
      w += static_cast<wchar_t>(r.r);
      byteOf.push_back(i);
      cps.push_back(r.r);
    }
    i += r.len;
  }
  if (w.empty()) return out;
  std::vector<SCRIPT_ITEM> items(w.size() + 1);
  int n = 0;
  HRESULT hr;
  while (
      (hr = ScriptItemize(w.data(), static_cast<int>(w.size()), static_cast<int>(items.size()) - 1,
                          nullptr, nullptr, items.data(), &n)) == E_OUTOFMEMORY)
    items.resize(items.size() * 2);
  if (FAILED(hr)) return out;
  std::vector<SCRIPT_LOGATTR> attrs(w.size());
  for (int i = 0; i < n; i++) {
    int from = items[static_cast<size_t>(i)].iCharPos,
        to = items[static_cast<size_t>(i) + 1].iCharPos;
    ScriptBreak(w.data() + from, to - from, &items[static_cast<size_t>(i)].a, attrs.data() + from);
    // Each item is broken on its own; where one script gives way to another, a line may break
    // after a blank or beside a wide (Chinese, Japanese, Korean) character.
    if (from > 0) {
      char32_t before = cps[static_cast<size_t>(from) - 1], after = cps[static_cast<size_t>(from)];
      std::u32string_view b(&before, 1), a(&after, 1);
      attrs[static_cast<size_t>(from)].fSoftBreak =
          text::isSpace(before) || text::clusterColumns(b) == 2 || text::clusterColumns(a) == 2;
    }
  }
  for (size_t i = 1; i < w.size(); i++)
    if (attrs[i].fSoftBreak && byteOf[i] != std::string::npos) out.push_back(byteOf[i]);
  return out;
}

}  // namespace os

}  // namespace brasken
