// Owners of the C libraries' handles (Cairo, FreeType, HarfBuzz, SDL, curl, libzip): each
// handle is released by its owner on every path, and owners move but are never copied. The
// libraries' own headers stay out of this one; handles.cpp holds the releases.
#pragma once

#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _cairo_font_options cairo_font_options_t;
struct FT_FaceRec_;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;
typedef struct hb_blob_t hb_blob_t;
struct SDL_Window;
struct SDL_Cursor;
struct SDL_Surface;
typedef struct zip zip_t;
typedef struct zip_file zip_file_t;
struct curl_slist;
struct Curl_URL;

namespace brasken {

struct CairoFree {
  void operator()(cairo_t* p) const;
  void operator()(cairo_surface_t* p) const;
  void operator()(cairo_font_face_t* p) const;
  void operator()(cairo_scaled_font_t* p) const;
  void operator()(cairo_font_options_t* p) const;
};
using CairoPtr = std::unique_ptr<cairo_t, CairoFree>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoFree>;
using FontFacePtr = std::unique_ptr<cairo_font_face_t, CairoFree>;
using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, CairoFree>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, CairoFree>;

struct FreeTypeFree {
  void operator()(FT_FaceRec_* p) const;  // drops one reference of the face
};
using FtFacePtr = std::unique_ptr<FT_FaceRec_, FreeTypeFree>;

struct HarfBuzzFree {
  void operator()(hb_face_t* p) const;
  void operator()(hb_font_t* p) const;
  void operator()(hb_buffer_t* p) const;
  void operator()(hb_blob_t* p) const;
};
using HbFacePtr = std::unique_ptr<hb_face_t, HarfBuzzFree>;
using HbFontPtr = std::unique_ptr<hb_font_t, HarfBuzzFree>;
using HbBufferPtr = std::unique_ptr<hb_buffer_t, HarfBuzzFree>;
using HbBlobPtr = std::unique_ptr<hb_blob_t, HarfBuzzFree>;

struct SdlFree {
  void operator()(SDL_Window* p) const;
  void operator()(SDL_Cursor* p) const;
  void operator()(SDL_Surface* p) const;
};
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlFree>;
using SdlCursorPtr = std::unique_ptr<SDL_Cursor, SdlFree>;
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SdlFree>;

// curl's handles are untyped pointers: each kind has its own owner.
struct CurlEasyFree {
  void operator()(void* p) const;
};
struct CurlMultiFree {
  void operator()(void* p) const;
};
using CurlPtr = std::unique_ptr<void, CurlEasyFree>;
using CurlMultiPtr = std::unique_ptr<void, CurlMultiFree>;
struct CurlListFree {
  void operator()(curl_slist* p) const;
};
struct CurlUrlFree {
  void operator()(Curl_URL* p) const;
};
using CurlListPtr = std::unique_ptr<curl_slist, CurlListFree>;
using CurlUrlPtr = std::unique_ptr<Curl_URL, CurlUrlFree>;

struct ZipFree {
  // Archives are only read: nothing is written back when one is let go.
  void operator()(zip_t* p) const;
  void operator()(zip_file_t* p) const;
};
using ZipPtr = std::unique_ptr<zip_t, ZipFree>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFree>;

}  // namespace brasken
