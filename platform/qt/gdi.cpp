// Drawing contexts, fonts, pens, brushes, regions and icons of the windowing layer.
//
// Organisation: colors; the value types (each a shared, immutable Data record); the
// drawing context's state and operations over a QPainter on a window's backing image; the
// three kinds of context.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QRawFont>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "platform/qt/layer_impl.h"
#include "platform/services/text.h"

namespace kudra::platform {

namespace {

// Implements the drawing tools and drawing contexts on top of QPainter. Fonts, pens, brushes,
// regions and icons are handles to shared Data records, and an empty handle has a fallback where
// it is read. A DrawContext keeps the selected tools, colors and modes in its Impl, and each
// operation passes what it needs to the painter just before drawing. The kinds of context differ
// in their surface: a window's backing image, a scratch image for measuring, a given image or a
// printer's page. Drawing on an image records a bounding box, which WindowContext hands to
// end_drawing when it closes.
QColor qcolor(Rgb c) {
    return QColor(rgb_red(c), rgb_green(c), rgb_blue(c));
}

}  // namespace

// The colors are fixed here and do not follow the desktop's theme, so drawing looks alike on every
// desktop.
Rgb get_sys_color(SysColor c) {
    switch (c) {
        case SysColor::window:
            return rgb(255, 255, 255);
        case SysColor::window_text:
            return rgb(0, 0, 0);
        case SysColor::button_face:
            return rgb(192, 192, 192);
        case SysColor::button_text:
            return rgb(0, 0, 0);
        case SysColor::window_frame:
            return rgb(0, 0, 0);
        case SysColor::highlight:
            return rgb(0, 0, 128);
        case SysColor::highlight_text:
            return rgb(255, 255, 255);
        case SysColor::gray_text:
            return rgb(128, 128, 128);
    }
    return 0;
}

// ---- fonts ---------------------------------------------------------------------------------

namespace {

// What drawing a run of ASCII text in one font needs, measured once: the font's primary
// face as a raw font, and each ASCII character's glyph and advance.  A character the face
// lacks (glyph 0) is not drawable this way.
struct GlyphCache {
    // Stays false until glyph_cache first needs the font, so fonts that are never used for text
    // cost no measuring.
    bool ready = false;
    int dpi = 0;               // of the device measured on (a printer's differs)
    bool pixel_sized = false;  // the raw font's size holds on every device
    QRawFont raw;
    int ascent = 0, descent = 0, height = 0;
    bool underline = false, strike_out = false;
    // Both tables are indexed by the ASCII code itself, so a caller must rule out codes of 128 and
    // above first, as cached_run does.
    std::array<int, 128> advance{};
    std::array<quint32, 128> glyph{};
};

// Measures all 128 ASCII characters in one go on the given device. fill_glyph_cache overwrites
// every field, so the same record can be filled again for another resolution.
void fill_glyph_cache(GlyphCache& c, const QFont& f, const QPaintDevice* device, int dpi) {
    QFontMetrics fm(f, device);
    c.dpi = dpi;
    c.pixel_sized = f.pixelSize() > 0;
    // A raw font is one face without Qt's fallback to other fonts, which is why a missing glyph
    // has to send the text the long way.
    c.raw = QRawFont::fromFont(f);
    c.ascent = fm.ascent();
    c.descent = fm.descent();
    c.height = fm.height();
    c.underline = f.underline();
    c.strike_out = f.strikeOut();
    QString ascii;
    for (int ch = 0; ch < 128; ++ch) ascii.append(QChar(ch));
    QList<quint32> glyphs = c.raw.isValid() ? c.raw.glyphIndexesForString(ascii) : QList<quint32>();
    for (int ch = 0; ch < 128; ++ch) {
        c.advance[static_cast<std::size_t>(ch)] = fm.horizontalAdvance(QChar(ch));
        // If the face gives no usable glyph list, all entries become 0 and cached_run turns down
        // any text with a visible character.
        c.glyph[static_cast<std::size_t>(ch)] = glyphs.size() == 128 ? glyphs[ch] : 0;
    }
    c.ready = true;
}

}  // namespace

// spec is kept as the caller asked for it, while font is what it was resolved to. The cache is
// mutable because handles to the same font share one record and measuring happens through const
// access.
struct Font::Data {
    LogFont spec;
    QFont font;
    bool symbol = false;        // the Symbol face: letters stand for Greek letters
    mutable GlyphCache glyphs;  // filled on the first text drawn or measured
};

// Returns a reference into the shared record, or to a static default for an empty font, so it is
// never dangling while the font is held.
const LogFont& Font::spec() const {
    static const LogFont none;
    return d_ ? d_->spec : none;
}

namespace {

struct FaceChoice {
    QStringList families;
    QFont::StyleHint hint = QFont::AnyStyle;
    bool fixed = false;
};

// Goes by the face name first; the family and pitch bits decide only when the name is empty. The
// order matters: an empty name with FF_ROMAN and FIXED_PITCH matches the first test and gets the
// monospaced families, not the serif ones.
FaceChoice choose_face(const LogFont& spec) {
    std::string face = lower(spec.face);
    // One number holds both values: the upper four bits of the byte are the family, the lowest two
    // the pitch.
    int family = spec.pitch_family & 0xF0;
    int pitch = spec.pitch_family & 0x03;
    if (face == "courier" || face == "courier new" ||
        (face.empty() && (family == FF_MODERN || pitch == FIXED_PITCH)))
        return {{"DejaVu Sans Mono", "Liberation Mono", "monospace"}, QFont::TypeWriter, true};
    if (face == "helvetica" || face == "helv" || face == "arial" || face == "ms sans serif" ||
        (face.empty() && family == FF_SWISS))
        return {{"DejaVu Sans", "Liberation Sans", "sans-serif"}, QFont::SansSerif, false};
    if (face == "palatino" || face == "times" || face == "tms rmn" || face == "times new roman" ||
        (face.empty() && family == FF_ROMAN))
        return {{"DejaVu Serif", "Liberation Serif", "serif"}, QFont::Serif, false};
    if (face == "symbol")
        return {{"DejaVu Sans", "Liberation Sans", "sans-serif"}, QFont::SansSerif, false};
    // An unlisted name goes to Qt as it stands. The hint steers Qt's substitute when that face is
    // not installed.
    FaceChoice c;
    c.families = {QString::fromStdString(spec.face)};
    if (family == FF_ROMAN)
        c.hint = QFont::Serif;
    else if (family == FF_SWISS)
        c.hint = QFont::SansSerif;
    else if (family == FF_MODERN)
        c.hint = QFont::TypeWriter;
    c.fixed = pitch == FIXED_PITCH;
    return c;
}

// The Symbol face's letters: a-z and A-Z stand for the Greek letters of the same key.
QChar symbol_char(char c) {
    static const char16_t lower_greek[26] = {u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι',
                                             u'ϕ', u'κ', u'λ', u'μ', u'ν', u'ο', u'π', u'θ', u'ρ',
                                             u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ'};
    static const char16_t upper_greek[26] = {u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι',
                                             u'ϑ', u'Κ', u'Λ', u'Μ', u'Ν', u'Ο', u'Π', u'Θ', u'Ρ',
                                             u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ'};
    // The letter's distance from 'a' is the index: 'g' is 6 and gives γ, 'q' is 16 and gives θ.
    // The tables must keep 26 entries in keyboard-letter order.
    if (c >= 'a' && c <= 'z') return QChar(lower_greek[c - 'a']);
    if (c >= 'A' && c <= 'Z') return QChar(upper_greek[c - 'A']);
    // The cast keeps bytes above 127 in the range 128 to 255 where char is signed.
    return QChar(static_cast<unsigned char>(c));
}

// Ordinary text is UTF-8. Symbol text is taken byte by byte, so it yields exactly one character
// for each byte.
QString decode_text(std::string_view text, bool symbol) {
    if (!symbol) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) out.append(symbol_char(c));
    return out;
}

}  // namespace

Font create_font(const LogFont& spec) {
    // Qt's fonts need the application object, so without one the caller gets an empty font.
    if (!qApp) return {};
    auto d = std::make_shared<Font::Data>();
    d->spec = spec;
    FaceChoice face = choose_face(spec);
    QFont f;
    f.setFamilies(face.families);
    f.setStyleHint(face.hint);
    f.setFixedPitch(face.fixed);
    // Weight 0 stands for normal; other values are held between 100 and 900, so 1000 becomes 900.
    f.setWeight(static_cast<QFont::Weight>(
        std::clamp(spec.weight == 0 ? FW_NORMAL : spec.weight, 100, 900)));
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStrikeOut(spec.strike_out);
    // Text is placed character by character from single advances. Kerning would make a pair's
    // width differ from the sum of its two characters.
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferDefault);
    int height = spec.height;
    // Height 0 takes the cell height of the application font. That is positive, so it goes through
    // the cell-height search below.
    if (height == 0) height = QFontMetrics(QApplication::font()).height();
    // A negative height is the pixel size itself: -12 gives 12 pixels. A positive one limits the
    // whole cell: for 16 the search starts at 16 pixels and steps down until ascent plus descent
    // is at most 16, stopping at 1 pixel at the latest.
    if (height < 0) {
        f.setPixelSize(std::max(1, -height));
    } else {
        // The cell height (ascent + descent) is asked for: the largest pixel size whose cell
        // is no taller.
        int px = std::max(1, height);
        f.setPixelSize(px);
        while (px > 1 && QFontMetrics(f).height() > height) f.setPixelSize(--px);
    }
    d->font = f;
    // Either the name or the charset makes text decode as Greek letters. The charset has no part
    // in choosing the face.
    d->symbol = lower(spec.face) == "symbol" || spec.charset == SYMBOL_CHARSET;
    Font out;
    out.d_ = std::move(d);
    return out;
}

// Only the height and the face are filled into the spec; the rest keeps its defaults even if the
// application font is bold or italic.
Font system_font() {
    if (!qApp) return {};
    auto d = std::make_shared<Font::Data>();
    d->font = QApplication::font();
    QFontMetrics fm(d->font);
    d->spec.height = fm.height();
    d->spec.face = d->font.family().toStdString();
    Font out;
    out.d_ = std::move(d);
    return out;
}

namespace detail {
// An empty font stands for the application font, so callers never need to test for one themselves.
QFont qfont(const Font& f) {
    return f.d_ ? f.d_->font : QApplication::font();
}
}  // namespace detail

// ---- pens, brushes, regions, icons ---------------------------------------------------------

struct Pen::Data {
    PenStyle style = PenStyle::solid;
    // Width 0 means a line one pixel wide whatever the scale; qpen makes it a cosmetic pen.
    int width = 0;
    Rgb color = 0;
};

Pen create_pen(PenStyle style, int width, Rgb color) {
    auto d = std::make_shared<Pen::Data>();
    d->style = style;
    // A negative width becomes 0 and so draws as the thinnest line.
    d->width = std::max(0, width);
    d->color = color;
    Pen p;
    p.d_ = std::move(d);
    return p;
}
Pen stock_black_pen() {
    static const Pen p = create_pen(PenStyle::solid, 0, rgb(0, 0, 0));
    return p;
}
Pen stock_white_pen() {
    static const Pen p = create_pen(PenStyle::solid, 0, rgb(255, 255, 255));
    return p;
}
Pen stock_null_pen() {
    // This handle has a record whose style says to draw nothing. An empty handle would not do,
    // because select_pen ignores it and keeps the old pen.
    static const Pen p = create_pen(PenStyle::null, 0, 0);
    return p;
}

// hollow marks a brush that paints nothing; the color then has no meaning.
struct Brush::Data {
    Rgb color = 0;
    bool hollow = false;
};

Rgb Brush::color() const {
    return d_ ? d_->color : 0;
}
bool Brush::hollow() const {
    // An empty handle counts as hollow, so fill_rect and frame_rect skip it instead of painting
    // black.
    return !d_ || d_->hollow;
}

Brush create_solid_brush(Rgb color) {
    auto d = std::make_shared<Brush::Data>();
    d->color = color;
    Brush b;
    b.d_ = std::move(d);
    return b;
}
Brush sys_color_brush(SysColor c) {
    // Makes a new record on each call, unlike the stock brushes, which share one for the whole
    // run.
    return create_solid_brush(get_sys_color(c));
}
Brush stock_white_brush() {
    static const Brush b = create_solid_brush(rgb(255, 255, 255));
    return b;
}
Brush stock_black_brush() {
    static const Brush b = create_solid_brush(rgb(0, 0, 0));
    return b;
}
Brush stock_null_brush() {
    static const Brush b = [] {
        auto d = std::make_shared<Brush::Data>();
        d->hollow = true;
        Brush out;
        out.d_ = std::move(d);
        return out;
    }();
    return b;
}

struct Region::Data {
    QRegion region;
};

namespace {
Region make_region(QRegion q) {
    auto d = std::make_shared<Region::Data>();
    d->region = std::move(q);
    Region r;
    r.d_ = std::move(d);
    return r;
}
const QRegion& qregion(const Region& r) {
    // The static empty region lets callers hold a reference in both cases. The reference is good
    // only while the Region it came from keeps its record.
    static const QRegion none;
    return r.d_ ? r.d_->region : none;
}
}  // namespace

bool Region::empty() const {
    return qregion(*this).isEmpty();
}

Region create_rect_region(const Rect& r) {
    // The right and bottom edges are outside: {10, 10, 20, 15} covers columns 10 to 19 and rows 10
    // to 14. An empty rectangle gives an empty region.
    return make_region(r.empty() ? QRegion() : QRegion(r.left, r.top, r.width(), r.height()));
}
Region create_polygon_region(const std::vector<Point>& points) {
    QPolygon poly;
    for (const Point& p : points) poly << QPoint(p.x, p.y);
    // Odd-even filling leaves out areas the outline encloses twice; DrawContext::polygon fills by
    // the same rule.
    return make_region(QRegion(poly, Qt::OddEvenFill));
}
Region region_union(const Region& a, const Region& b) {
    // Builds a new record, so other handles to either operand do not change. An empty handle
    // counts as an empty region.
    return make_region(qregion(a).united(qregion(b)));
}

struct Icon::Data {
    QImage image;
};

namespace {
std::map<std::string, Icon>& icon_table() {
    // Built on first use, so icons can be registered during static initialisation, whatever the
    // order of the source files.
    static std::map<std::string, Icon> table;
    return table;
}
}  // namespace

bool register_icon(const std::string& name, const unsigned char* png, std::size_t size) {
    QImage image;
    // Null data or data that does not load as PNG returns false and leaves the table as it was.
    if (!png || !image.loadFromData(png, static_cast<int>(size), "PNG")) return false;
    auto d = std::make_shared<Icon::Data>();
    // Premultiplied alpha is the form QPainter blends fastest, so the conversion is paid once here
    // and not at each draw.
    d->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Icon icon;
    icon.d_ = std::move(d);
    // Names are stored in lower case, and load_icon lowers its argument too, so case does not
    // matter. Registering a name again replaces the entry; handles already loaded keep the earlier
    // image.
    icon_table()[lower(name)] = icon;
    return true;
}

Icon load_icon(const std::string& name) {
    auto it = icon_table().find(lower(name));
    return it == icon_table().end() ? Icon{} : it->second;
}

namespace detail {
QImage icon_image(const Icon& icon) {
    return icon.d_ ? icon.d_->image : QImage();
}
}  // namespace detail

// ---- drawing contexts ----------------------------------------------------------------------

struct DrawContext::Impl {
    // Borrowed, never deleted here: it must stay in place for as long as the painter is open on
    // it.
    QImage* image = nullptr;  // the surface (a window's backing image, or scratch)
    QImage scratch;           // the surface of an information context
    // A surface other than an image (a printer's page): fonts are measured on it and its
    // page size is its resolution.
    QPaintDevice* device = nullptr;
    int page_w = 0, page_h = 0;
    // Exists only between begin and end. Without it the selections still work, but the drawing
    // operations return at once.
    std::unique_ptr<QPainter> painter;
    detail::WindowRecord* record = nullptr;
    Window window = Window::none;
    QRect changed;  // bounds what was drawn, in device coordinates
    QRegion clip;   // device coordinates; empty with has_clip: nothing drawn
    bool has_clip = false;

    Font font;
    Pen pen = stock_black_pen();
    Brush brush = stock_white_brush();
    Rgb text = rgb(0, 0, 0);
    Rgb bk = rgb(255, 255, 255);
    BkMode bk_mode = BkMode::opaque;
    unsigned align = TA_LEFT | TA_TOP;
    int extra = 0;
    DrawMode mode = DrawMode::copy;
    // Added to logical coordinates to get device coordinates. The painter carries it as its
    // transform; note and pixel add it by hand.
    QPoint origin;
    QPoint current;
    // Buffers of text_out, kept between calls.
    std::vector<int> advances;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QGlyphRun run;

    bool drawable() const { return painter && painter->isActive(); }
    // A printer's page takes precedence over the image. With neither the result is null, and
    // measuring falls back to 96 dots per inch.
    QPaintDevice* surface() const { return device ? device : image; }

    // Each drawing operation sets the composition mode itself, here or directly, because the one
    // before may have left another mode on the painter.
    void apply_mode() {
        switch (mode) {
            case DrawMode::copy:
                painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                break;
            case DrawMode::invert:
                painter->setCompositionMode(QPainter::RasterOp_NotDestination);
                break;
            case DrawMode::xor_pen:
                painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
                break;
        }
    }
    // Builds the Qt pen from the selected one at each use. An empty handle and the null style both
    // give NoPen, which rectangle tests for.
    QPen qpen() const {
        if (!pen.d_ || pen.d_->style == PenStyle::null) return QPen(Qt::NoPen);
        QPen p(qcolor(pen.d_->color));
        p.setWidth(pen.d_->width);
        p.setCosmetic(pen.d_->width == 0);
        p.setStyle(pen.d_->style == PenStyle::dot ? Qt::DotLine : Qt::SolidLine);
        p.setCapStyle(Qt::FlatCap);
        // Mitred joins keep the corners of rectangles and polygons square with wide pens.
        p.setJoinStyle(Qt::MiterJoin);
        return p;
    }
    QBrush qbrush() const {
        if (brush.hollow()) return QBrush(Qt::NoBrush);
        return QBrush(qcolor(brush.color()));
    }
    void note(const QRect& logical) {
        if (device) return;  // nothing to show again on a printer's page
        // The margin allows for marks just outside the box, such as the outer half of a pen or an
        // overhanging glyph. With origin (5,0), a box of 20 by 5 at (10,10) becomes 24 by 9 at
        // (13,8).
        QRect d = logical.translated(origin).adjusted(-2, -2, 2, 2);
        // A bounding box: a region of thousands of cells would cost more than it saves.
        changed |= has_clip ? clip.boundingRect().intersected(d) : d;
    }
    void begin(QImage* surface) {
        image = surface;
        painter = std::make_unique<QPainter>(surface);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->setFont(detail::qfont(font));
    }
    void set_clip(const QRegion& r) {
        clip = r;
        has_clip = true;
        if (drawable()) {
            // Qt reads a clip region through the current transform, but this one is already in
            // device coordinates. The transform is therefore dropped for the call and the origin
            // put back afterwards.
            painter->resetTransform();
            painter->setClipRegion(r);
            painter->setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
        }
    }
    // Does nothing when no painter is open, so destructors can call it even if the constructor
    // returned early.
    void end() {
        if (painter) {
            painter->end();
            painter.reset();
        }
    }
};

DrawContext::DrawContext() : impl_(std::make_unique<Impl>()) {}
DrawContext::~DrawContext() = default;

Font DrawContext::select_font(const Font& f) {
    Font old = impl_->font;
    if (!f) return old;
    impl_->font = f;
    if (impl_->drawable()) impl_->painter->setFont(detail::qfont(f));
    return old;
}
// Pens and brushes are only remembered here; line_to, rectangle and polygon turn them into Qt
// objects when they draw. The old one is returned so that the caller can select it again.
Pen DrawContext::select_pen(const Pen& p) {
    Pen old = impl_->pen;
    if (p) impl_->pen = p;
    return old;
}
Brush DrawContext::select_brush(const Brush& b) {
    Brush old = impl_->brush;
    if (b) impl_->brush = b;
    return old;
}
// Takes effect at the next text_out. This setter and those after it return the former value for
// restoring.
Rgb DrawContext::set_text_color(Rgb c) {
    return std::exchange(impl_->text, c);
}
Rgb DrawContext::set_bk_color(Rgb c) {
    return std::exchange(impl_->bk, c);
}
BkMode DrawContext::set_bk_mode(BkMode m) {
    return std::exchange(impl_->bk_mode, m);
}
unsigned DrawContext::set_text_align(unsigned ta) {
    return std::exchange(impl_->align, ta);
}
int DrawContext::set_text_character_extra(int extra) {
    return std::exchange(impl_->extra, extra);
}
DrawMode DrawContext::set_draw_mode(DrawMode m) {
    return std::exchange(impl_->mode, m);
}

// The new origin replaces the old one and is not added to it: (10,0) followed by (5,0) leaves 5. A
// clip already set stays where it is on the surface.
Point DrawContext::set_origin(Point p) {
    Point old{impl_->origin.x(), impl_->origin.y()};
    impl_->origin = QPoint(p.x, p.y);
    if (impl_->drawable()) impl_->painter->setTransform(QTransform::fromTranslate(p.x, p.y));
    return old;
}

namespace {
bool is_symbol(const Font& f) {
    return f.d_ && f.d_->symbol;
}
}  // namespace

namespace {

// The glyph cache of the context's font (the application font's own for the null font).
const GlyphCache& glyph_cache(const Font& font, const QPaintDevice* device) {
    // Kept for the whole process: its raw font must not be released after the display.
    static GlyphCache& application_font = *new GlyphCache;
    // Handles to the same font share one cache, and all empty fonts share the application font's.
    GlyphCache& c = font.d_ ? font.d_->glyphs : application_font;
    const int dpi = device ? device->logicalDpiY() : 96;
    // The cache holds one resolution at a time, so measuring the same font on screen and printer
    // in turn refills it at each change. The reference returned shows the new values after such a
    // refill.
    if (!c.ready || c.dpi != dpi) fill_glyph_cache(c, detail::qfont(font), device, dpi);
    return c;
}

// Whether the text can be drawn from the glyph cache: ASCII that the face has.
// A font sized in points is drawn the long way: its raw font has the screen's size.
bool cached_run(const GlyphCache& c, std::string_view text) {
    if (!c.raw.isValid() || !c.pixel_sized) return false;
    for (char ch : text) {
        auto u = static_cast<unsigned char>(ch);
        // A single character outside ASCII or missing from the face sends the whole text the long
        // way. The space and control characters need no glyph, since only their advance is used.
        if (u >= 128 || (c.glyph[u] == 0 && u > ' ')) return false;
    }
    return true;
}

}  // namespace

// Works in four steps: the advances, the start point from the alignment, the background, then the
// characters. Only the last step differs much between the cached and the long way, and both place
// characters by the same kind of whole-number advances.
void DrawContext::text_out(int x, int y, std::string_view text) {
    Impl& d = *impl_;
    if (!d.drawable() || text.empty()) return;
    const GlyphCache& cache = glyph_cache(d.font, d.surface());
    // Each character advances by its own width plus the extra spacing: the characters of
    // a run of cells stay on the cell grid whatever the face's fractional widths.
    const bool fast = !is_symbol(d.font) && cached_run(cache, text);
    QString s;
    std::vector<int>& advances = d.advances;
    advances.clear();
    int width = 0;
    if (fast) {
        for (char ch : text) {
            int a = cache.advance[static_cast<unsigned char>(ch)] + d.extra;
            advances.push_back(a);
            width += a;
        }
    } else {
        QFontMetrics fm(detail::qfont(d.font), d.surface());
        s = decode_text(text, is_symbol(d.font));
        for (QChar c : s) {
            int a = fm.horizontalAdvance(c) + d.extra;
            advances.push_back(a);
            width += a;
        }
    }
    // Horizontal and vertical alignment are separate bits of one value. For a text 50 wide at x
    // 200, TA_RIGHT starts at 150, TA_CENTER at 175 and the default at 200.
    unsigned h = d.align & 6;
    if (h == TA_CENTER)
        x -= width / 2;
    else if (h == TA_RIGHT)
        x -= width;
    // By default y is the top of the cell. With ascent 12, descent 4 and y 100, the baseline is at
    // 112; TA_BASELINE puts it at 100 and TA_BOTTOM at 96.
    int baseline = y + cache.ascent;
    unsigned v = d.align & 24;
    if (v == TA_BASELINE)
        baseline = y;
    else if (v == TA_BOTTOM)
        baseline = y - cache.descent;
    QRect box(x, baseline - cache.ascent, width, cache.height);
    d.painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The background covers the full cell height and the extra spacing, so opaque text written
    // over older text of the same extent leaves nothing of it showing.
    if (d.bk_mode == BkMode::opaque) d.painter->fillRect(box, qcolor(d.bk));
    d.painter->setPen(qcolor(d.text));
    if (fast) {
        // The whole run in one call: its glyphs at their cell positions.
        QList<quint32>& glyphs = d.glyphs;
        QList<QPointF>& positions = d.positions;
        glyphs.clear();
        positions.clear();
        // Glyph positions count from the start of the run; drawGlyphRun adds x and the baseline.
        int cx = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto u = static_cast<unsigned char>(text[i]);
            // Blanks get no glyph, but the advance below still moves the next character on.
            if (u > ' ') {
                glyphs.append(cache.glyph[u]);
                positions.append(QPointF(cx, 0));
            }
            cx += advances[i];
        }
        // Text made only of blanks ends up here with no glyphs; its background has already been
        // filled.
        if (!glyphs.isEmpty()) {
            d.run.setRawFont(cache.raw);
            d.run.setGlyphIndexes(glyphs);
            d.run.setPositions(positions);
            d.run.setUnderline(cache.underline);
            d.run.setStrikeOut(cache.strike_out);
            d.painter->drawGlyphRun(QPointF(x, baseline), d.run);
        }
    } else {
        d.painter->setFont(detail::qfont(d.font));
        int cx = x;
        // Drawn one character at a time so that each lands on its computed advance instead of
        // where Qt's own layout would put it.
        for (qsizetype i = 0; i < s.size(); ++i) {
            d.painter->drawText(QPoint(cx, baseline), QString(s.at(i)));
            cx += advances[static_cast<std::size_t>(i)];
        }
    }
    d.note(box);
}

// Chooses between cache and QFontMetrics by the same test as text_out, so the width agrees with
// what is drawn. The extra spacing counts after the last character too: three characters of 8 with
// extra 2 give 30.
Point DrawContext::text_extent(std::string_view text) const {
    const GlyphCache& cache = glyph_cache(impl_->font, impl_->surface());
    if (!is_symbol(impl_->font) && cached_run(cache, text)) {
        int width = 0;
        for (char ch : text) width += cache.advance[static_cast<unsigned char>(ch)] + impl_->extra;
        return {width, cache.height};
    }
    QFont f = detail::qfont(impl_->font);
    QFontMetrics fm(f, impl_->surface());
    QString s = decode_text(text, is_symbol(impl_->font));
    int width = 0;
    for (QChar c : s) width += fm.horizontalAdvance(c) + impl_->extra;
    return {width, fm.height()};
}

TextMetrics DrawContext::text_metrics() const {
    QFont f = detail::qfont(impl_->font);
    QFontMetrics fm(f, impl_->surface());
    TextMetrics t;
    t.height = fm.height();
    t.ascent = fm.ascent();
    t.descent = fm.descent();
    // The part of the cell that is not the letter size: a cell 19 high at 16 pixels has 3. Held at
    // 0 for faces whose cell is smaller than the pixel size.
    t.internal_leading = std::max(0, fm.height() - QFontInfo(f).pixelSize());
    t.external_leading = fm.leading();
    t.ave_char_width = fm.averageCharWidth();
    t.max_char_width = fm.maxWidth();
    t.weight = f.weight();
    t.italic = f.italic();
    return t;
}

void DrawContext::move_to(int x, int y) {
    impl_->current = QPoint(x, y);
}

void DrawContext::line_to(int x, int y) {
    Impl& d = *impl_;
    QPoint from = d.current, to(x, y);
    // The position moves before the tests below, so a chain of line_to calls stays right even
    // where nothing can be drawn.
    d.current = to;
    if (!d.drawable() || from == to) return;
    // The end point is not drawn: a cosmetic line with flat caps leaves its last pixel out.
    d.apply_mode();
    d.painter->setPen(d.qpen());
    d.painter->drawLine(from, to);
    // Normalized because a line going up or to the left would otherwise give a rectangle of
    // negative size.
    d.note(QRect(from, to).normalized());
}

void DrawContext::rectangle(const Rect& r) {
    Impl& d = *impl_;
    if (!d.drawable() || r.width() < 1 || r.height() < 1) return;
    d.apply_mode();
    QPen pen = d.qpen();
    if (pen.style() == Qt::NoPen) {
        // Without a pen the interior is one pixel smaller on the right and bottom.
        if (!d.brush.hollow() && r.width() > 1 && r.height() > 1)
            d.painter->fillRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1), d.qbrush());
    } else {
        d.painter->setPen(pen);
        d.painter->setBrush(d.qbrush());
        // Qt's outline reaches one pixel past the size it is given. For {0, 0, 10, 5} it gets 9 by
        // 4 and marks columns 0 to 9 and rows 0 to 4, so the right and bottom edges stay outside.
        d.painter->drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
    }
    d.note(QRect(r.left, r.top, r.width(), r.height()));
}

void DrawContext::polygon(const std::vector<Point>& points) {
    Impl& d = *impl_;
    // Two points are enough, since Qt closes the outline itself.
    if (!d.drawable() || points.size() < 2) return;
    QPolygon poly;
    for (const Point& p : points) poly << QPoint(p.x, p.y);
    d.apply_mode();
    d.painter->setPen(d.qpen());
    d.painter->setBrush(d.qbrush());
    d.painter->drawPolygon(poly, Qt::OddEvenFill);
    d.note(poly.boundingRect());
}

// Uses the brush passed in and always copies: the selected brush, the pen and the draw mode play
// no part.
void DrawContext::fill_rect(const Rect& r, const Brush& b) {
    Impl& d = *impl_;
    if (!d.drawable() || r.empty() || b.hollow()) return;
    d.painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    d.painter->fillRect(QRect(r.left, r.top, r.width(), r.height()), qcolor(b.color()));
    d.note(QRect(r.left, r.top, r.width(), r.height()));
}

// Paints count columns side by side, colors[i] filling the one at x + i from top down for height
// pixels. colors must hold at least count entries.
void DrawContext::fill_columns(int x, int top, int height, const Rgb* colors, int count) {
    Impl& d = *impl_;
    if (!d.drawable() || count <= 0 || height <= 0 || !colors) return;
    d.painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (d.device) {
        // On a printer's page a strip of few colors is a filled rectangle per stretch of one
        // color; a strip of many (shading that changes at almost every pixel) is one line of
        // pixels, stretched down and kept lossless, which the printer's file holds in far
        // less room and time than thousands of rectangles.
        constexpr int kManyRuns = 64;
        // Counting stops at 65, which is enough to choose the way of drawing without going through
        // a long strip.
        int runs = 1;
        for (int i = 1; i < count && runs <= kManyRuns; ++i)
            if ((colors[i] & 0xFFFFFFu) != (colors[i - 1] & 0xFFFFFFu)) ++runs;
        if (runs > kManyRuns) {
            QImage line(count, 1, QImage::Format_RGB32);
            auto* px = reinterpret_cast<QRgb*>(line.scanLine(0));
            for (int i = 0; i < count; ++i) px[i] = 0xFF000000u | (colors[i] & 0xFFFFFFu);
            // save and restore keep the two render hints from affecting later drawing on the page.
            d.painter->save();
            d.painter->setRenderHint(QPainter::LosslessImageRendering, true);
            d.painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            d.painter->drawImage(QRect(x, top, count, height), line);
            d.painter->restore();
            return;
        }
        int from = 0;
        // Runs one step past the end to flush the last stretch. Colors A, A, B give a rectangle 2
        // wide at x when i is 2, and one 1 wide at x + 2 when i is 3.
        for (int i = 1; i <= count; ++i) {
            if (i < count && (colors[i] & 0xFFFFFFu) == (colors[from] & 0xFFFFFFu)) continue;
            d.painter->fillRect(QRect(x + from, top, i - from, height), qcolor(colors[from]));
            from = i;
        }
        return;
    }
    // An image of the strip at the surface's pixel ratio, its first line the colors (each
    // as many device pixels wide as one client pixel) and the others copies of it, drawn
    // unscaled: a plain blit (stretching one line is much slower).
    const qreal dpr = d.image ? d.image->devicePixelRatio() : 1.0;
    // A whole number, because each color is repeated a whole number of times: at ratio 2, three
    // colors and height 4 make a strip of 6 by 8 pixels.
    const int ratio = std::max(1, static_cast<int>(std::lround(dpr)));
    const int w = count * ratio, h = height * ratio;
    QImage strip(w, h, QImage::Format_RGB32);
    auto* first = reinterpret_cast<QRgb*>(strip.scanLine(0));
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < ratio; ++k)
            first[i * ratio + k] = 0xFF000000u | (colors[i] & 0xFFFFFFu);
    for (int line = 1; line < h; ++line)
        std::memcpy(strip.scanLine(line), first, static_cast<std::size_t>(w) * sizeof(QRgb));
    // Makes the strip measure count by height in client coordinates again, matching target.
    strip.setDevicePixelRatio(ratio);
    QRect target(x, top, count, height);
    d.painter->drawImage(target.topLeft(), strip);
    d.note(target);
}

// Four strips one pixel thick, all inside r. The corners are filled twice, which does not show
// with a plain copy.
void DrawContext::frame_rect(const Rect& r, const Brush& b) {
    if (r.empty() || b.hollow()) return;
    fill_rect({r.left, r.top, r.right, r.top + 1}, b);
    fill_rect({r.left, r.bottom - 1, r.right, r.bottom}, b);
    fill_rect({r.left, r.top, r.left + 1, r.bottom}, b);
    fill_rect({r.right - 1, r.top, r.right, r.bottom}, b);
}

void DrawContext::invert_rect(const Rect& r) {
    Impl& d = *impl_;
    if (!d.drawable() || r.empty()) return;
    // This mode flips whatever is there and ignores the fill color, so inverting the same
    // rectangle twice restores the picture.
    d.painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    d.painter->fillRect(QRect(r.left, r.top, r.width(), r.height()), Qt::black);
    d.note(QRect(r.left, r.top, r.width(), r.height()));
}

void DrawContext::invert_region(const Region& rgn) {
    Impl& d = *impl_;
    if (!d.drawable() || rgn.empty()) return;
    d.painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    // The rectangles of a QRegion do not overlap. That matters here, as a pixel inverted twice
    // would come out unchanged.
    for (const QRect& q : qregion(rgn)) d.painter->fillRect(q, Qt::black);
    d.note(qregion(rgn).boundingRect());
}

void DrawContext::draw_icon(int x, int y, const Icon& icon) {
    Impl& d = *impl_;
    if (!d.drawable() || !icon) return;
    d.painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QImage image = detail::icon_image(icon);
    d.painter->drawImage(QPoint(x, y), image);
    d.note(QRect(QPoint(x, y), image.size()));
}

int DrawContext::device_caps(DeviceCap cap) const {
    QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
    switch (cap) {
        case DeviceCap::logpixels_x:
            // Without a surface the answer is 96, the same figure glyph_cache assumes.
            return impl_->surface() ? impl_->surface()->logicalDpiX() : 96;
        case DeviceCap::logpixels_y:
            return impl_->surface() ? impl_->surface()->logicalDpiY() : 96;
        case DeviceCap::num_colors: {
            int depth = screen ? screen->depth() : 24;
            if (depth >= 15) return 32767;  // the count is a 16-bit number
            // A depth of 8 gives 256 colors; the lower bound of 1 gives at least 2.
            return 1 << std::max(1, depth);
        }
        case DeviceCap::horz_res:
            // On a printer this is the page size given to begin_device_drawing. Otherwise it is
            // the whole screen, not the window.
            if (impl_->device) return impl_->page_w;
            return screen ? screen->geometry().width() : 0;
        case DeviceCap::vert_res:
            if (impl_->device) return impl_->page_h;
            return screen ? screen->geometry().height() : 0;
    }
    return 0;
}

Rgb DrawContext::pixel(int x, int y) const {
    // No image and a point outside it both return 0, which is also the value of black.
    if (!impl_->image) return 0;
    QPoint p = QPoint(x, y) + impl_->origin;
    // The top-left device pixel of the client pixel (the image may be scaled).
    const qreal dpr = impl_->image->devicePixelRatio();
    // Coordinates are client pixels while QImage counts device pixels: at ratio 2, (10,5) reads
    // (20,10).
    p = QPoint(static_cast<int>(p.x() * dpr), static_cast<int>(p.y() * dpr));
    if (!impl_->image->rect().contains(p)) return 0;
    return impl_->image->pixel(p) & 0xFFFFFF;
}

// ---- the three contexts --------------------------------------------------------------------

PaintContext::PaintContext(Window w) : window_(w) {
    detail::WindowRecord* r = detail::record(w);
    // For a missing window or one without an image no painter is opened, so the caller may draw
    // anyway without effect.
    if (!r || r->image.isNull()) return;
    impl_->record = r;
    impl_->window = w;
    detail::begin_drawing(*r);
    // The invalid area is cut to the image's size in client pixels, the units of the invalid
    // region, not in device pixels.
    QRegion invalid = r->invalid.intersected(
        QRegion(QRect(QPoint(0, 0), r->image.deviceIndependentSize().toSize())));
    QRect b = invalid.boundingRect();
    // Right and bottom are computed from the width and height because QRect::right() and bottom()
    // lie one pixel further in than this layer's exclusive edges.
    rect_ = {b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    erase_ = r->erase;
    // Cleared before anything is drawn, so an invalidation made during the erase or the painting
    // is kept for the next paint.
    r->invalid = QRegion();
    r->erase = false;
    impl_->begin(&r->image);
    impl_->set_clip(invalid);
    // Sent last, when painter and clip are ready, because the handler draws through this very
    // context. The cast to DrawContext* comes first so that the number passed is the address of
    // the base class, which the receiver turns back.
    if (erase_)
        send_message(w, WM_ERASEBKGND,
                     reinterpret_cast<std::uintptr_t>(static_cast<DrawContext*>(this)), 0);
}

PaintContext::~PaintContext() {
    impl_->end();
    // The window is looked up again by its handle, since it may have been destroyed during the
    // painting and the record kept in impl_ would then be stale. impl_->record only tells that the
    // constructor got as far as begin_drawing.
    if (detail::WindowRecord* r = detail::record(window_); r && impl_->record) {
        detail::end_drawing(*r, QRegion(rect_.left, rect_.top, rect_.width(), rect_.height()));
    }
}

// Draws at any time, outside a paint: no clip is set, and the invalid region and the erase flag
// stay as they are.
WindowContext::WindowContext(Window w) : window_(w) {
    detail::WindowRecord* r = detail::record(w);
    if (!r || r->image.isNull()) return;
    impl_->record = r;
    impl_->window = w;
    detail::begin_drawing(*r);
    impl_->begin(&r->image);
}

WindowContext::~WindowContext() {
    impl_->end();
    if (detail::WindowRecord* r = detail::record(window_); r && impl_->record) {
        // Only the box collected by note is handed over. PaintContext passes its whole invalid
        // rectangle instead, whether or not all of it was drawn on.
        detail::end_drawing(*r, QRegion(impl_->changed));
    }
}

InfoContext::InfoContext() {
    // One pixel is enough, as the image only supplies a resolution for measuring. No painter is
    // opened on it, so drawing calls have no effect.
    impl_->scratch = QImage(1, 1, QImage::Format_RGB32);
    impl_->image = &impl_->scratch;
}

namespace {

// A context on an image of the layer's own: the line of an owner-drawn list box.
class ImageContext final : public DrawContext {
  public:
    // The image belongs to the caller and must outlive the context, whose destructor ends the
    // painter.
    explicit ImageContext(QImage* image) { impl_->begin(image); }
    ~ImageContext() override { impl_->end(); }
};

}  // namespace

std::unique_ptr<DrawContext> detail::make_image_context(QImage* image) {
    return std::make_unique<ImageContext>(image);
}

// Turns an existing context's Impl to a page of width by height. The page size has to come from
// the caller, and device_caps reports it as the resolution.
void detail::begin_device_drawing(DrawContext::Impl& d, QPaintDevice* device, int width,
                                  int height) {
    d.device = device;
    d.page_w = width;
    d.page_h = height;
    d.painter = std::make_unique<QPainter>();
    if (!d.painter->begin(device)) {
        // Dropping the painter makes device_drawing return false, which is how a caller learns
        // that the device could not be opened.
        d.painter.reset();
        return;
    }
    d.painter->setRenderHint(QPainter::Antialiasing, false);
    d.painter->setRenderHint(QPainter::TextAntialiasing, true);
    d.painter->setFont(detail::qfont(d.font));
    // The origin may have been set before the page was opened, when set_origin had no painter to
    // pass it to.
    d.painter->setTransform(QTransform::fromTranslate(d.origin.x(), d.origin.y()));
}

bool detail::device_drawing(const DrawContext::Impl& d) {
    return d.drawable();
}

void detail::end_device_drawing(DrawContext::Impl& d) {
    d.end();
    // With the device cleared, measuring goes back to the context's image if it has one, and note
    // records changes again.
    d.device = nullptr;
}

}  // namespace kudra::platform
