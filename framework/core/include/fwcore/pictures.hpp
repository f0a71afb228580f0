// What a picture file asks of the web view that decodes it, read before the
// web view sees a byte of it. A raster picture's header declares its size,
// and the web view sets aside four bytes a pixel for it whatever the file
// weighs (a 1.5 MB PNG can declare 20000 × 20000 pixels, 1.6 GB decoded); an
// SVG's DTD can declare entities that unfold to gigabytes of text, and its
// filters can cost seconds of the page's thread for every frame drawn.
#pragma once

#include <fw/context.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fw::pictures {

// The raster formats the web view decodes (it picks the decoder from the
// bytes, whatever the file's name says).
enum class Format { None, Png, Jpeg, Gif, WebP, Bmp, Ico, Avif };

struct Raster {
  Format format = Format::None;
  // The canvas a decoder sets aside pixels for; 0 × 0 when the header is cut
  // short or says nothing a decoder could use (no decoder then draws it).
  std::uint64_t width = 0, height = 0;
  std::uint64_t pixels() const { return width * height; }
};

// Up to `length` bytes of the file at `offset`: fewer at its end, none past it.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The format of the picture in the file and the size its header declares.
Raster read_raster(const ReadAt& read);
Raster read_raster(std::string_view bytes);

struct Svg {
  // The DTD's internal subset declares entities.
  bool declares_entities = false;
  // They cannot be unfolded here: parameter or external entities, a reference
  // that loops, a subset that does not parse, or text past the bound.
  bool entities_refused = false;
  // With entities that could be unfolded: the document without the internal
  // subset, every reference to a declared entity replaced by its text.
  std::optional<std::string> unfolded;
  // The markup cannot be read: the document does not begin with it in any
  // encoding read here.
  bool unread = false;
  // What the document's filters cost to draw, in passes over the pixels each
  // is applied to: the costliest filter's, and the sum over every use of
  // every filter.
  double filter_cost = 0;
  double filter_total = 0;
  // The largest raster picture written into the document as a data: address.
  Raster largest_embedded;
};

// Reads an SVG document. Entities unfold to at most `max_unfolded_bytes`
// bytes of text beyond the document's own.
Svg read_svg(std::string_view text, std::uint64_t max_unfolded_bytes);

enum class Reason {
  Pixels,    // declares more pixels than the bound (its size given)
  Entities,  // an SVG whose entities cannot be unfolded within the bound
  Filters,   // an SVG whose filters cost more than the bound
  Unread,    // an SVG too long, or in an encoding not read here, to be read through before it is served
};

struct Refusal {
  Reason reason = Reason::Pixels;
  std::uint64_t width = 0, height = 0;  // for Pixels
};

// What is served for a picture file: it as it stands, other bytes in its
// place (an SVG whose entities were unfolded), or a refusal.
struct Verdict {
  std::optional<Refusal> refusal;
  std::optional<std::string> replacement;
};

// Judges the file of `size` bytes read through `read` against `bounds`; `svg`
// when it is served as an SVG document (by its name: the web view takes a
// document as SVG by its type, never by its bytes). Anything that is no
// picture passes as it stands.
Verdict judge(const ReadAt& read, std::uint64_t size, bool svg, const PictureBounds& bounds);

// The word for a reason in the answer's header ("pixels", "entities", ...).
std::string_view reason_word(Reason reason);

}  // namespace fw::pictures
