// The PDF writer: a cairo PDF surface streamed to a file, the two faces found through
// fontconfig, each character placed on the printer's grid whatever the face's own advance.
// What the lines say is the page model's business; where the file goes is the device's.
// cairo and fontconfig are opened by the first document (printlib.h).
#include "platform/printer/printer_pdf.h"
#include "platform/printer/printlib.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#define CAIRO_FUNCTIONS(X)                                                                                \
  X(cairo_create) X(cairo_destroy) X(cairo_status) X(cairo_set_source_rgb) X(cairo_set_scaled_font)       \
  X(cairo_show_glyphs) X(cairo_show_page) X(cairo_glyph_free) X(cairo_pdf_surface_create_for_stream)      \
  X(cairo_surface_finish) X(cairo_surface_status) X(cairo_surface_destroy) X(cairo_font_face_destroy)     \
  X(cairo_ft_font_face_create_for_pattern) X(cairo_font_options_create) X(cairo_font_options_destroy)     \
  X(cairo_font_options_set_hint_metrics) X(cairo_font_options_set_hint_style) X(cairo_matrix_init_identity) \
  X(cairo_matrix_init_scale) X(cairo_scaled_font_create) X(cairo_scaled_font_destroy)                     \
  X(cairo_scaled_font_status) X(cairo_scaled_font_extents) X(cairo_scaled_font_text_extents)              \
  X(cairo_scaled_font_text_to_glyphs)
#define FONTCONFIG_FUNCTIONS(X)                                                                            \
  X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternAddString) X(FcPatternAddInteger) X(FcPatternGetString) \
  X(FcPatternGetInteger) X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontMatch)

namespace pc {

namespace {

CAIRO_FUNCTIONS(PRINTLIB_POINTER)
FONTCONFIG_FUNCTIONS(PRINTLIB_POINTER)

bool libraries_loaded() {
  static const bool loaded = [] {
    const printlib::symbol cairo[] = {CAIRO_FUNCTIONS(PRINTLIB_SYMBOL)};
    const printlib::symbol fc[] = {FONTCONFIG_FUNCTIONS(PRINTLIB_SYMBOL)};
    return printlib::load("libcairo.so.2", cairo, sizeof cairo / sizeof cairo[0]) &&
           printlib::load("libfontconfig.so.1", fc, sizeof fc / sizeof fc[0]);
  }();
  return loaded;
}

constexpr const char *FAMILY = "DejaVu Sans Mono";
constexpr double UNIT = 72.0 / 120;       // points in one 1/120 inch of the page model
constexpr double LINE = 72.0 / 6;         // six lines an inch
constexpr int WIDEST = 131;               // columns of a listing line, in condensed print
constexpr int GLYPHS = 160;               // room for a line's glyphs without allocating

struct writer {
  int fd = -1;
  int write_errno = 0;
  cairo_surface_t *surface = nullptr;
  cairo_t *cr = nullptr;
  cairo_font_face_t *face[2] = {};          // regular, bold
  cairo_scaled_font_t *font[2][2] = {};     // [bold][condensed]
  double x0 = 0, top = 0, baseline = 0;
  int lines_per_page = 1;
  int line_no = 0;                          // on the current page, from its top
  bool page_drawn = false;
  cairo_glyph_t glyphs[GLYPHS];
};
writer w;

cairo_status_t put(void *, const unsigned char *data, unsigned int len) {
  while (len > 0) {
    ssize_t n = write(w.fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w.write_errno = n < 0 ? errno : EIO;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    len -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// The installed face of the family in this weight; null when fontconfig would give a
// stand-in of another family or weight.
cairo_font_face_t *find_face(bool bold) {
  FcPattern *want = FcPatternCreate();
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(FAMILY));
  FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  FcPattern *got = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  if (!got) return nullptr;
  FcChar8 *family = nullptr;
  int weight = 0;
  cairo_font_face_t *face = nullptr;
  if (FcPatternGetString(got, FC_FAMILY, 0, &family) == FcResultMatch &&
      std::strcmp(reinterpret_cast<const char *>(family), FAMILY) == 0 &&
      FcPatternGetInteger(got, FC_WEIGHT, 0, &weight) == FcResultMatch && (weight >= FC_WEIGHT_BOLD) == bold)
    face = cairo_ft_font_face_create_for_pattern(got);
  FcPatternDestroy(got);
  return face;
}

// The four fonts: each face at the line's height, narrowed to the pitch of 10 or 17.1
// characters an inch, as the printer narrows its characters for condensed print.
bool make_fonts() {
  for (int b = 0; b < 2; ++b)
    if (!(w.face[b] = find_face(b == 1))) return false;
  cairo_font_options_t *opt = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
  cairo_matrix_t unit, ctm;
  cairo_matrix_init_identity(&unit);
  cairo_matrix_init_identity(&ctm);
  cairo_scaled_font_t *probe = cairo_scaled_font_create(w.face[0], &unit, &ctm, opt);
  cairo_text_extents_t ext;
  cairo_scaled_font_text_extents(probe, "M", &ext);
  cairo_font_extents_t fext;
  cairo_scaled_font_extents(probe, &fext);
  cairo_scaled_font_destroy(probe);
  const double advance = ext.x_advance > 0 ? ext.x_advance : 0.6;  // of one em
  const double size = escp_pitch_normal * UNIT / advance;
  for (int b = 0; b < 2; ++b)
    for (int c = 0; c < 2; ++c) {
      cairo_matrix_t m;
      cairo_matrix_init_scale(&m, (c ? escp_pitch_condensed : escp_pitch_normal) * UNIT / advance, size);
      w.font[b][c] = cairo_scaled_font_create(w.face[b], &m, &ctm, opt);
    }
  cairo_font_options_destroy(opt);
  // The baseline sits in the line as the face's ascent stands to its whole height.
  const double height = fext.ascent + fext.descent;
  w.baseline = height > 0 ? LINE * fext.ascent / height : LINE * 0.8;
  for (auto &row : w.font)
    for (auto *f : row)
      if (cairo_scaled_font_status(f) != CAIRO_STATUS_SUCCESS) return false;
  return true;
}

void free_all() {
  if (w.cr) cairo_destroy(w.cr);
  if (w.surface) cairo_surface_destroy(w.surface);
  for (auto &row : w.font)
    for (auto *f : row)
      if (f) cairo_scaled_font_destroy(f);
  for (auto *f : w.face)
    if (f) cairo_font_face_destroy(f);
  w.cr = nullptr, w.surface = nullptr;
  for (auto &row : w.font) row[0] = row[1] = nullptr;
  w.face[0] = w.face[1] = nullptr;
  w.fd = -1;
}

// One run's characters, each at its place on the grid; blanks are not drawn.
void draw_run(const escp_run &run, double y) {
  cairo_scaled_font_t *font = w.font[run.bold][run.condensed];
  cairo_glyph_t *glyphs = w.glyphs;
  int count = GLYPHS;
  if (cairo_scaled_font_text_to_glyphs(font, 0, 0, run.text.data(), static_cast<int>(run.text.size()), &glyphs,
                                       &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    return;  // the surface shows no error for it; the characters are cp437's, always valid
  const int pitch = run.condensed ? escp_pitch_condensed : escp_pitch_normal;
  int shown = 0, column = 0;
  // One glyph a character: the n-th glyph is the n-th character of the text.
  for (std::size_t i = 0; i < run.text.size() && column < count; ++i) {
    const auto c = static_cast<unsigned char>(run.text[i]);
    if ((c & 0xC0) == 0x80) continue;  // inside a character
    if (c != ' ') {
      glyphs[shown] = glyphs[column];
      glyphs[shown].x = w.x0 + (run.x + column * pitch) * UNIT;
      glyphs[shown].y = y;
      ++shown;
    }
    ++column;
  }
  cairo_set_scaled_font(w.cr, font);
  cairo_show_glyphs(w.cr, glyphs, shown);
  if (glyphs != w.glyphs) cairo_glyph_free(glyphs);
}

}  // namespace

int pdf_open(int fd, const pdf_page &page) {
  pdf_abandon();
  if (!libraries_loaded()) return EIO;
  w.fd = fd;
  w.write_errno = 0;
  if (!make_fonts()) {
    free_all();
    return ENOENT;
  }
  w.surface = cairo_pdf_surface_create_for_stream(put, nullptr, page.width, page.height);
  w.cr = cairo_create(w.surface);
  if (cairo_status(w.cr) != CAIRO_STATUS_SUCCESS) {
    free_all();
    return EIO;
  }
  cairo_set_source_rgb(w.cr, 0, 0, 0);
  // The left margin, unless a listing line would then run past the printable area.
  const double widest = WIDEST * escp_pitch_condensed * UNIT;
  w.x0 = page.left;
  if (w.x0 + widest > page.width - page.right) w.x0 = std::fmax(0, page.width - page.right - widest);
  w.top = page.top;
  w.lines_per_page = static_cast<int>(std::floor((page.height - page.top - page.bottom) / LINE + 1e-6));
  if (w.lines_per_page < 1) w.lines_per_page = 1;
  w.line_no = 0;
  w.page_drawn = false;
  return 0;
}

int pdf_line(const escp_line &line) {
  if (!w.cr) return EIO;
  if (!line.empty()) {
    if (w.line_no >= w.lines_per_page) {  // the page is full: the line goes on the next
      if (w.page_drawn) cairo_show_page(w.cr);
      w.page_drawn = false;
      w.line_no %= w.lines_per_page;
    }
    const double y = w.top + w.line_no * LINE + w.baseline;
    for (const auto &run : line) draw_run(run, y);
    w.page_drawn = true;
  }
  ++w.line_no;
  if (cairo_status(w.cr) != CAIRO_STATUS_SUCCESS) return w.write_errno ? w.write_errno : EIO;
  return 0;
}

int pdf_close() {
  if (!w.cr) return EIO;
  int e = cairo_status(w.cr) != CAIRO_STATUS_SUCCESS ? EIO : 0;
  cairo_destroy(w.cr);
  w.cr = nullptr;
  cairo_surface_finish(w.surface);
  if (!e && cairo_surface_status(w.surface) != CAIRO_STATUS_SUCCESS) e = EIO;
  if (e && w.write_errno) e = w.write_errno;
  free_all();
  return e;
}

void pdf_abandon() { free_all(); }

}  // namespace pc
