// The windowing layer's drawing: drawing contexts, fonts, pens, brushes, regions, icons,
// colors and device capabilities.
//
// Fonts, pens, brushes, regions and icons are small values that share what they hold; a
// default-constructed one is the null object (a font that could not be made, no region).
// A drawing context draws on a window's backing image (PaintContext during painting,
// WindowContext outside it) or measures only (InfoContext on the display); its state is
// that of the classic device context: the selected font, pen and brush, text and
// background colors, opaque or transparent text background, text alignment, extra
// character spacing, the drawing mode (copy, invert, XOR) and an origin offset that is
// added to every coordinate.
//
// Classic face names map to installed families: "Courier" to a monospaced face,
// "Helvetica" (and "Helv", "Arial") to a sans face, "Palatino", "Times" and "Tms Rmn" to a
// serif face; any other name is asked for as it stands, with the pitch and family as the
// hint.  Font heights are cell heights (ascent + descent) in pixels when positive and
// character heights when negative.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/window.h"

namespace kudra::platform {

// 0xRRGGBB.
using Rgb = std::uint32_t;
// Used by: start-up's dotted pen (ui/startup), the layer's drawing; the color maps.
constexpr Rgb rgb(int r, int g, int b) {
    return (static_cast<Rgb>(r & 0xFF) << 16) | (static_cast<Rgb>(g & 0xFF) << 8) |
           static_cast<Rgb>(b & 0xFF);
}
// Used by: the layer's dialogs, drawing and windows (dialog.cpp, gdi.cpp, window.cpp).
constexpr int rgb_red(Rgb c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
// Used by: the layer's dialogs, drawing and windows (dialog.cpp, gdi.cpp, window.cpp).
constexpr int rgb_green(Rgb c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
// Used by: the layer's dialogs, drawing and windows (dialog.cpp, gdi.cpp, window.cpp).
constexpr int rgb_blue(Rgb c) {
    return static_cast<int>(c & 0xFF);
}
// Used by: the layer; the panes' window and button-face colors, the progress bar's scale.
Rgb get_sys_color(SysColor c);

// ---- fonts --------------------------------------------------------------------------------

inline constexpr int FW_NORMAL = 400, FW_BOLD = 700;
// Pitch (low two bits) and family (high nibble).
inline constexpr int DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
inline constexpr int FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30,
                     FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50;
inline constexpr int ANSI_CHARSET = 0, SYMBOL_CHARSET = 2, OEM_CHARSET = 255;

struct LogFont {
    int height = 0;  // > 0 cell height, < 0 character height, 0 a default size
    int width = 0;   // 0: the face's own proportions
    int weight = FW_NORMAL;
    bool italic = false, underline = false, strike_out = false;
    int charset = ANSI_CHARSET;
    int pitch_family = DEFAULT_PITCH | FF_DONTCARE;
    std::string face;
};

class Font {
  public:
    Font() = default;
    explicit operator bool() const { return d_ != nullptr; }
    // Used by: the window utilities' tests (tests/ui/util_test) only.
    const LogFont& spec() const;
    bool operator==(const Font& o) const { return d_ == o.d_; }
    struct Data;
    std::shared_ptr<const Data> d_;
};
// Makes the font; the null font when the family system has nothing for it.
// Used by: start-up's shared fonts (ui/startup), MAKEFONT (ui/util).
Font create_font(const LogFont& spec);
// The font of the system's windows (the default font).
// Used by: the layer's drawing contexts; the block list's header, the color map's legend.
Font system_font();

struct TextMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0, descent = 0;
    int internal_leading = 0, external_leading = 0;
    int ave_char_width = 0, max_char_width = 0;
    int weight = FW_NORMAL;
    bool italic = false;
};

// ---- pens, brushes, regions, icons -------------------------------------------------------

enum class PenStyle { solid, dot, null };
class Pen {
  public:
    Pen() = default;
    explicit operator bool() const { return d_ != nullptr; }
    struct Data;
    std::shared_ptr<const Data> d_;
};
// width 0 is one pixel wide.
// Used by: start-up's dotted pen (ui/startup), the layer's stock pens (gdi.cpp).
Pen create_pen(PenStyle style, int width, Rgb color);
// Used by: the layer's default pen; the row markers' outlines, the block editor's frames.
Pen stock_black_pen();
// Used by: the erasing of row markers in the name panes; the block editor's white frames.
Pen stock_white_pen();
// Used by: the outline-free fills of the alignment runs, the schematic, the progress bar.
Pen stock_null_pen();

class Brush {
  public:
    Brush() = default;
    explicit operator bool() const { return d_ != nullptr; }
    // Used by: the layer's drawing (gdi.cpp).
    Rgb color() const;
    // Used by: the layer's drawing (gdi.cpp).
    bool hollow() const;
    struct Data;
    std::shared_ptr<const Data> d_;
};
// Used by: the layer's brushes and background erasing; the color maps' color slots.
Brush create_solid_brush(Rgb color);
// Used by: the significance options dialog, erasing its N, p-value and verdict.
Brush sys_color_brush(SysColor c);
// Used by: the layer's default brush; the row markers' white fill.
Brush stock_white_brush();
// Used by: the filled row markers of the alignment and schematic name panes.
Brush stock_black_brush();
// Used by: the panes' rubber rectangles and bar frames, the block editor's frames.
Brush stock_null_brush();  // fills nothing

// A set of pixels.  Copies share until one changes (the operations return new regions).
class Region {
  public:
    Region() = default;
    explicit operator bool() const { return d_ != nullptr; }
    // Used by: the layer's region drawing (gdi.cpp).
    bool empty() const;
    struct Data;
    std::shared_ptr<const Data> d_;
};
// Used by: the highlight regions of the alignment and schematic windows.
Region create_rect_region(const Rect& r);
// The polygon's interior (alternate filling).
// Used by: the schematic window's highlight ribbon between selected rows.
Region create_polygon_region(const std::vector<Point>& points);
// Used by: the highlight regions of the alignment and schematic windows.
Region region_union(const Region& a, const Region& b);

class Icon {
  public:
    Icon() = default;
    explicit operator bool() const { return d_ != nullptr; }
    struct Data;
    std::shared_ptr<const Data> d_;
};
// The icon resource (names match without regard to case); the null icon when unknown.
// Used by: the layer's class icons (window.cpp); the schematic window's zoom buttons.
Icon load_icon(const std::string& name);
// Registers an icon image (PNG bytes) under a resource name; false when it cannot be
// decoded.  The application's resources do this at start-up.
// Used by: the resources (resources/resources.cpp).
bool register_icon(const std::string& name, const unsigned char* png, std::size_t size);

// ---- drawing contexts ---------------------------------------------------------------------
// Text with alignment, colors and extra spacing: the title band, rulers, names, the shaded
// runs of the alignment, the block list, the block editor.  Pens, fills and polygons: the
// row markers, bars of the schematic, the color legend.  Inversion and XOR: highlights,
// rubber bands and link lines.  Information contexts: start-up's metrics, cell widths.

inline constexpr unsigned TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8,
                          TA_BASELINE = 24;
enum class BkMode { transparent, opaque };
enum class DrawMode { copy, invert, xor_pen };  // copy pen; invert the screen; pen XOR screen
enum class DeviceCap { logpixels_x, logpixels_y, num_colors, horz_res, vert_res };

class DrawContext {
  public:
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;
    virtual ~DrawContext();

    // Selecting returns what was selected before; a null object leaves the selection.
    // Used by: the frame window's title band (ui/mwin); the panes, CLR_SETDC, printing.
    Font select_font(const Font& f);
    // Used by: the panes' dotted outlines and null-pen runs, the row markers.
    Pen select_pen(const Pen& p);
    // Used by: CLR_SETDC's fills (color maps), the row markers.
    Brush select_brush(const Brush& b);
    // Used by: CLR_SETDC, the name panes and rulers, the progress bar, printing.
    Rgb set_text_color(Rgb c);
    // Used by: the name panes and rulers, the block list's header, printing's footer.
    Rgb set_bk_color(Rgb c);
    // Used by: the alignment runs, the rubber rectangles, printing, the block editor's pane.
    BkMode set_bk_mode(BkMode m);
    // Used by: the frame window's title band (ui/mwin); the rulers, the legend, printing.
    unsigned set_text_align(unsigned ta);
    // Used by: CLR_SETDC's cell spacing (color maps), printing.
    int set_text_character_extra(int extra);
    // Used by: the rubber bands and link lines of the alignment, schematic and editor panes.
    DrawMode set_draw_mode(DrawMode m);
    // The origin: coordinates given to the context are offset by it.
    // Used by: the layer's erasing (window.cpp); the panes' and printing's drawing origins.
    Point set_origin(Point p);

    // Text of the selected font at (x, y) by the alignment; each character advances by its
    // width plus the extra spacing; an opaque background fills the text's cell box first.
    // Used by: the frame window's title band (ui/mwin); every pane, dialog painting, printing.
    void text_out(int x, int y, std::string_view text);
    // Width (with extra spacing) and height of the text.
    // Used by: the significance options dialog, placing the pieces of its formula.
    Point text_extent(std::string_view text) const;
    // Used by: start-up's XCHAR and YCHAR (ui/startup); the windows' set-up, printing.
    TextMetrics text_metrics() const;

    // Used by (with line_to): the frame's title line (ui/mwin); rulers, link lines, printing.
    void move_to(int x, int y);
    void line_to(int x, int y);  // the end point is not drawn
    // Used by: the schematic's bars, the color map legend, the block editor's frames.
    void rectangle(const Rect& r);  // outline with the pen, interior with the brush
    // Used by: the row markers of the alignment and schematic name panes.
    void polygon(const std::vector<Point>& points);
    // Used by: the layer's background erasing; the alignment runs, the schematic's fills.
    void fill_rect(const Rect& r, const Brush& b);
    // Fills count pixel columns from x, each from top for height pixels with its own color
    // (colors[i] for column x + i), in one call.
    // Used by: the shaded fills of the schematic's bars and of the alignment's rows.
    void fill_columns(int x, int top, int height, const Rgb* colors, int count);
    // Used by: the schematic window's one-pixel bar frames.
    void frame_rect(const Rect& r, const Brush& b);
    // Used by: the schematic window's zoom buttons, which flash when clicked.
    void invert_rect(const Rect& r);
    // Used by: the highlights of the alignment and schematic windows (SELECTIONCHANGED).
    void invert_region(const Region& rgn);
    // Used by: the schematic window's zoom buttons.
    void draw_icon(int x, int y, const Icon& icon);
    // Used by: start-up's NCOLORS (ui/startup), PTSTOPIX (ui/util); printing's page size.
    int device_caps(DeviceCap cap) const;
    // The pixel at (x, y) of the surface (for tests), origin applied; 0 outside it.
    // Used by: the tests of the layer, the frame and start-up (tests/ui) only.
    Rgb pixel(int x, int y) const;

    struct Impl;

  protected:
    DrawContext();
    std::unique_ptr<Impl> impl_;
};

// The context of painting a window (WM_PAINT): clipped to the invalid region, which it
// validates; the background is erased first when that was asked for.  Ending the context
// shows the image.
class PaintContext final : public DrawContext {
  public:
    // Used by: the frame window's title band (ui/mwin); every window's and pane's painting.
    explicit PaintContext(Window w);
    ~PaintContext() override;
    // The bounding box of what is being painted, in client coordinates.
    // Used by: the alignment and schematic data panes, which paint only the rows it covers.
    Rect paint_rect() const { return rect_; }

  private:
    Window window_;
    Rect rect_;
    bool erase_ = false;
};

// A context on a window's client area outside painting (highlight inversion, rubber
// bands); what it draws is shown when it ends.
class WindowContext final : public DrawContext {
  public:
    // Used by: the highlight inversions, rubber bands, row markers, the progress bar's fill.
    explicit WindowContext(Window w);
    ~WindowContext() override;

  private:
    Window window_;
};

// A context that only measures: fonts, text metrics and capabilities of the display.
class InfoContext final : public DrawContext {
  public:
    // Used by: start-up (ui/startup); the set-up of the alignment window, color maps, editor.
    InfoContext();
};

}  // namespace kudra::platform
