// The releases behind the owners of handles.h.
#include "base/handles.h"

#include <SDL.h>
#include <cairo.h>
#include <curl/curl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <zip.h>

namespace brasken {

// Each overload hands its pointer to the matching C release call, and overload resolution on the
// handle type picks it. unique_ptr calls a deleter only for a non-null pointer. Cairo's calls drop
// one reference, so a surface lives on while a context still holds it.
void CairoFree::operator()(cairo_t* p) const { cairo_destroy(p); }
void CairoFree::operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
void CairoFree::operator()(cairo_font_face_t* p) const { cairo_font_face_destroy(p); }
void CairoFree::operator()(cairo_scaled_font_t* p) const { cairo_scaled_font_destroy(p); }
void CairoFree::operator()(cairo_font_options_t* p) const { cairo_font_options_destroy(p); }

// Must run before FT_Done_FreeType, which destroys the library's remaining faces itself.
void FreeTypeFree::operator()(FT_FaceRec_* p) const { FT_Done_Face(p); }

// These drop references too: a font holds its face, so either owner may go first.
void HarfBuzzFree::operator()(hb_face_t* p) const { hb_face_destroy(p); }
void HarfBuzzFree::operator()(hb_font_t* p) const { hb_font_destroy(p); }
void HarfBuzzFree::operator()(hb_buffer_t* p) const { hb_buffer_destroy(p); }
void HarfBuzzFree::operator()(hb_blob_t* p) const { hb_blob_destroy(p); }

void SdlFree::operator()(SDL_Window* p) const { SDL_DestroyWindow(p); }
void SdlFree::operator()(SDL_Cursor* p) const { SDL_FreeCursor(p); }
void SdlFree::operator()(SDL_Surface* p) const { SDL_FreeSurface(p); }

void CurlEasyFree::operator()(void* p) const { curl_easy_cleanup(p); }
void CurlMultiFree::operator()(void* p) const { curl_multi_cleanup(p); }
// Frees the whole list from its head; curl does not copy a header list, so it must outlive the
// transfer using it.
void CurlListFree::operator()(curl_slist* p) const { curl_slist_free_all(p); }
void CurlUrlFree::operator()(Curl_URL* p) const { curl_url_cleanup(p); }

// zip_discard, unlike zip_close, drops pending changes.
void ZipFree::operator()(zip_t* p) const { zip_discard(p); }
void ZipFree::operator()(zip_file_t* p) const { zip_fclose(p); }

}  // namespace brasken
