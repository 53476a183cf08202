#include "capture/X11WindowCapture.h"
#include "x11/X11ErrorTrap.h"
#include "x11/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sayloft {
namespace {

// Where the X server has the pointer on the root window, and the child of the root that holds it
// (0 for none).
struct PointerQuery
{
    Window child = 0;
    int x = 0;
    int y = 0;
};

// Nothing when the pointer is on another screen.
std::optional<PointerQuery> queryPointer(Display* display, Window root)
{
    Window rootReturn = 0;
    PointerQuery query;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, root, &rootReturn, &query.child, &query.x, &query.y, &winX, &winY, &mask))
        return std::nullopt;
    return query;
}

// Holds the server for a moment so that no window moves, opens or closes between reading the
// stacking order and reading the pixels.
class ServerGrab
{
public:
    explicit ServerGrab(Display* display)
        : m_display(display)
    {
        XGrabServer(m_display);
    }
    ~ServerGrab()
    {
        XUngrabServer(m_display);
        XFlush(m_display);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* m_display;
};

struct PixelBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    PixelBox intersected(const PixelBox& o) const
    {
        const int x0 = std::max(x, o.x);
        const int y0 = std::max(y, o.y);
        const int x1 = std::min(x + width, o.x + o.width);
        const int y1 = std::min(y + height, o.y + o.height);
        return { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
    }
};

// Zeroes the pixels of `image` (whose top-left pixel lies at `origin`) inside `box`.
void blank(RgbaImage& image, const PixelBox& origin, const PixelBox& box)
{
    const PixelBox cut = box.intersected({ origin.x, origin.y, image.width, image.height });
    for (int y = cut.y; y < cut.y + cut.height; ++y) {
        std::uint8_t* row = image.bytes.data() + (std::size_t(y - origin.y) * image.width + (cut.x - origin.x)) * 4;
        std::memset(row, 0, std::size_t(cut.width) * 4);
    }
}

// Zeroes everything of `image` outside `keep`.
void blankOutside(RgbaImage& image, const PixelBox& origin, const PixelBox& keep)
{
    const int right = origin.x + image.width;
    const int bottom = origin.y + image.height;
    blank(image, origin, { origin.x, origin.y, image.width, keep.y - origin.y });
    blank(image, origin, { origin.x, keep.y + keep.height, image.width, bottom - (keep.y + keep.height) });
    blank(image, origin, { origin.x, origin.y, keep.x - origin.x, image.height });
    blank(image, origin, { keep.x + keep.width, origin.y, right - (keep.x + keep.width), image.height });
}

struct ChannelMask
{
    unsigned long mask = 0;
    int shift = 0;
    int bits = 0;
};

ChannelMask channel(unsigned long mask)
{
    if (mask == 0)
        return {};
    return { mask, std::countr_zero(mask), std::popcount(mask) };
}

std::uint8_t extract(unsigned long pixel, const ChannelMask& c)
{
    if (c.bits == 0)
        return 255;
    const unsigned long v = (pixel & c.mask) >> c.shift;
    if (c.bits == 8)
        return std::uint8_t(v);
    return std::uint8_t(v * 255 / ((1ul << c.bits) - 1));
}

// Copies a true-colour XImage into `out` at (dx, dy).
void convert(XImage* image, const Visual* visual, int depth, RgbaImage& out, int dx, int dy)
{
    const ChannelMask red = channel(visual->red_mask);
    const ChannelMask green = channel(visual->green_mask);
    const ChannelMask blue = channel(visual->blue_mask);
    const unsigned long colourBits = visual->red_mask | visual->green_mask | visual->blue_mask;
    ChannelMask alpha;
    if (depth == 32)
        alpha = channel(0xffffffffUL & ~colourBits);
    const bool fast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && red.bits == 8 && green.bits == 8
        && blue.bits == 8;
    for (int y = 0; y < image->height; ++y) {
        std::uint8_t* dst = out.bytes.data() + (std::size_t(dy + y) * out.width + dx) * 4;
        if (fast) {
            const auto* src
                = reinterpret_cast<const std::uint8_t*>(image->data + std::size_t(y) * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x, src += 4, dst += 4) {
                std::uint32_t pixel;
                std::memcpy(&pixel, src, 4);
                dst[0] = std::uint8_t(pixel >> red.shift);
                dst[1] = std::uint8_t(pixel >> green.shift);
                dst[2] = std::uint8_t(pixel >> blue.shift);
                dst[3] = alpha.bits ? std::uint8_t(pixel >> alpha.shift) : 255;
            }
        } else {
            for (int x = 0; x < image->width; ++x, dst += 4) {
                const unsigned long pixel = XGetPixel(image, x, y);
                dst[0] = extract(pixel, red);
                dst[1] = extract(pixel, green);
                dst[2] = extract(pixel, blue);
                dst[3] = extract(pixel, alpha);
            }
        }
    }
}

int toPixel(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::round(v), -1.0e9, 1.0e9));
}

} // namespace

struct X11WindowCapture::Connection
{
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    bool hasShm = false;
    bool hasComposite = false;
    XShmSegmentInfo shm {};
    std::size_t shmSize = 0;

    Atom clientListStacking = 0;
    Atom activeWindow = 0;
    Atom wmPid = 0;
    Atom wmState = 0;
    Atom netWmState = 0;
    Atom stateHidden = 0;
    Atom windowType = 0;
    Atom opacity = 0;
    Atom frameExtents = 0;
    Atom gtkFrameExtents = 0;
    Atom motifHints = 0;
    Atom compositeSelection = 0;
    Atom typeNormal = 0, typeDialog = 0, typeDesktop = 0, typeDock = 0, typeToolbar = 0, typeMenu = 0, typeUtility = 0,
         typeSplash = 0, typeDropdown = 0, typePopup = 0, typeTooltip = 0, typeNotification = 0, typeCombo = 0,
         typeDnd = 0;

    ~Connection()
    {
        releaseShm();
        if (display)
            XCloseDisplay(display);
    }

    void releaseShm()
    {
        if (shmSize == 0)
            return;
        XShmDetach(display, &shm);
        XSync(display, False);
        shmdt(shm.shmaddr);
        shm = {};
        shmSize = 0;
    }

    // A shared-memory segment of at least `size` bytes, attached to the server; false when
    // shared memory cannot be used (a remote display), after which plain transfers are used.
    bool ensureShm(std::size_t size, X11ErrorTrap& trap)
    {
        if (!hasShm)
            return false;
        if (shmSize >= size)
            return true;
        releaseShm();
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) {
            hasShm = false;
            return false;
        }
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            hasShm = false;
            return false;
        }
        shm.shmid = id;
        shm.shmaddr = static_cast<char*>(address);
        shm.readOnly = False;
        const bool attached = XShmAttach(display, &shm) && !trap.failed();
        // The segment goes away once both sides have detached.
        shmctl(id, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(shm.shmaddr);
            shm = {};
            hasShm = false;
            return false;
        }
        shmSize = size;
        return true;
    }

    // One rectangle of a drawable; nullptr on failure. Shared memory when it can, else a plain transfer.
    XImage* grab(Drawable drawable, const PixelBox& box, Visual* visual, int depth, X11ErrorTrap& trap)
    {
        if (hasShm) {
            XImage* image = XShmCreateImage(
                display, visual, unsigned(depth), ZPixmap, nullptr, &shm, unsigned(box.width), unsigned(box.height));
            if (image && ensureShm(std::size_t(image->bytes_per_line) * std::size_t(image->height), trap)) {
                image->data = shm.shmaddr;
                const bool ok = XShmGetImage(display, drawable, image, box.x, box.y, AllPlanes);
                if (ok && !trap.failed())
                    return image;
                image->data = nullptr;
                XDestroyImage(image);
                return nullptr;
            }
            if (image)
                XDestroyImage(image);
        }
        XImage* image
            = XGetImage(display, drawable, box.x, box.y, unsigned(box.width), unsigned(box.height), AllPlanes, ZPixmap);
        if (trap.failed()) {
            if (image)
                XDestroyImage(image);
            return nullptr;
        }
        return image;
    }

    void release(XImage* image)
    {
        if (image && hasShm && image->data == shm.shmaddr)
            image->data = nullptr; // the shared segment is kept for the next capture
        if (image)
            XDestroyImage(image);
    }

    std::vector<unsigned long> longs(Window window, Atom property, Atom type, long maxItems = 4096)
    {
        return X11Windows::longProperty(display, window, property, type, maxItems);
    }

    bool hasProperty(Window window, Atom property)
    {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const bool ok = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &actualType,
                            &actualFormat, &count, &remaining, &data)
                == Success
            && actualType != None;
        if (data)
            XFree(data);
        return ok;
    }

    std::vector<Window> children(Window window, Window* parent = nullptr)
    {
        return X11Windows::children(display, window, parent);
    }

    // The child of the root that holds `window` (its window-manager frame, or itself); 0 when gone.
    Window topLevel(Window window)
    {
        for (int depth = 0; depth < 64 && window; ++depth) {
            Window parent = 0;
            children(window, &parent);
            if (parent == root || parent == 0)
                return parent == root ? window : 0;
            window = parent;
        }
        return 0;
    }

    // The application window inside a top-level window: the one a window manager marked with
    // WM_STATE, else the top-level window itself (no window manager runs).
    Window clientOf(Window topLevel)
    {
        if (hasProperty(topLevel, wmState))
            return topLevel;
        std::vector<Window> level = children(topLevel);
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (Window child : level) {
                if (hasProperty(child, wmState))
                    return child;
                const std::vector<Window> grandChildren = children(child);
                next.insert(next.end(), grandChildren.begin(), grandChildren.end());
            }
            level = std::move(next);
        }
        return topLevel;
    }

    std::optional<ScreenRect> frame(Window window, XWindowAttributes& attributes)
    {
        if (!XGetWindowAttributes(display, window, &attributes))
            return std::nullopt;
        int x = 0;
        int y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
            return std::nullopt;
        return ScreenRect(x, y, attributes.width, attributes.height);
    }

    WindowLayer layerOf(Window window, const XWindowAttributes& attributes)
    {
        if (attributes.override_redirect)
            return WindowLayer::Popup;
        for (unsigned long type : longs(window, windowType, XA_ATOM)) {
            const Atom a = Atom(type);
            if (a == typeNormal || a == typeDialog)
                return WindowLayer::Normal;
            if (a == typeDesktop)
                return WindowLayer::Desktop;
            if (a == typeDock)
                return WindowLayer::Dock;
            if (a == typeToolbar || a == typeMenu || a == typeUtility || a == typeSplash)
                return WindowLayer::Floating;
            if (a == typeDropdown || a == typePopup || a == typeTooltip || a == typeNotification || a == typeCombo
                || a == typeDnd)
                return WindowLayer::Popup;
        }
        return WindowLayer::Normal;
    }

    // Where the window's own pixels show a title bar (see WindowCapture::titleBarInset). The
    // window manager says in the frame extents how far its frame reaches beyond the window; a
    // frame with a top edge holds the title bar, outside the window. A toolkit that draws the
    // title bar itself asks the manager for no decorations, and may say in the GTK frame extents
    // how wide the shadow it draws around the window is.
    std::optional<double> titleBarInsetOf(Window window)
    {
        const std::vector<unsigned long> frame = longs(window, frameExtents, XA_CARDINAL, 4);
        if (frame.size() == 4 && frame[2] > 0)
            return std::nullopt;
        const std::vector<unsigned long> shadow = longs(window, gtkFrameExtents, XA_CARDINAL, 4);
        if (shadow.size() == 4) {
            // The shadow lies inside the window: a margin said to be taller is held at its height.
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(display, window, &attributes))
                return std::nullopt;
            return double(std::min(shadow[2], static_cast<unsigned long>(std::max(attributes.height, 0))));
        }
        // Motif hints: flags, functions, decorations, input mode, status. Without the decorations
        // flag the manager decorates as usual; with "all" set, the other bits are taken away.
        constexpr unsigned long kDecorationsFlag = 1UL << 1;
        constexpr unsigned long kAll = 1UL << 0;
        constexpr unsigned long kTitle = 1UL << 3;
        const std::vector<unsigned long> hints = longs(window, motifHints, motifHints, 5);
        if (hints.size() < 3 || !(hints[0] & kDecorationsFlag))
            return std::nullopt;
        const unsigned long decorations = hints[2];
        const bool managerTitle = (decorations & kAll) ? !(decorations & kTitle) : (decorations & kTitle) != 0;
        return managerTitle ? std::nullopt : std::optional<double>(0);
    }

    std::optional<double> alphaOf(Window window)
    {
        std::vector<unsigned long> value = longs(window, opacity, XA_CARDINAL, 1);
        if (value.empty()) {
            // Window managers copy the client's opacity to their frame, where compositors read it.
            if (const Window top = topLevel(window); top && top != window)
                value = longs(top, opacity, XA_CARDINAL, 1);
        }
        if (value.empty())
            return std::nullopt;
        return double(value.front() & 0xffffffffUL) / double(0xffffffffUL);
    }
};

X11WindowCapture::X11WindowCapture(std::string displayName)
    : m_displayName(std::move(displayName))
{
}

X11WindowCapture::~X11WindowCapture() = default;

X11WindowCapture::Connection* X11WindowCapture::connection()
{
    if (m_connection)
        return m_connection.get();
    Display* display = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
    if (!display)
        return nullptr;
    auto c = std::make_unique<Connection>();
    c->display = display;
    c->screen = DefaultScreen(display);
    c->root = RootWindow(display, c->screen);
    c->hasShm = XShmQueryExtension(display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 2;
    c->hasComposite = XCompositeQueryExtension(display, &eventBase, &errorBase)
        && XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
    // All atoms in one round trip.
    const std::string compositeSelection = "_NET_WM_CM_S" + std::to_string(c->screen);
    const std::vector<std::pair<const char*, Atom*>> atoms {
        { "_NET_CLIENT_LIST_STACKING", &c->clientListStacking },
        { "_NET_ACTIVE_WINDOW", &c->activeWindow },
        { "_NET_WM_PID", &c->wmPid },
        { "WM_STATE", &c->wmState },
        { "_NET_WM_STATE", &c->netWmState },
        { "_NET_WM_STATE_HIDDEN", &c->stateHidden },
        { "_NET_WM_WINDOW_TYPE", &c->windowType },
        { "_NET_WM_WINDOW_OPACITY", &c->opacity },
        { "_NET_FRAME_EXTENTS", &c->frameExtents },
        { "_GTK_FRAME_EXTENTS", &c->gtkFrameExtents },
        { "_MOTIF_WM_HINTS", &c->motifHints },
        { compositeSelection.c_str(), &c->compositeSelection },
        { "_NET_WM_WINDOW_TYPE_NORMAL", &c->typeNormal },
        { "_NET_WM_WINDOW_TYPE_DIALOG", &c->typeDialog },
        { "_NET_WM_WINDOW_TYPE_DESKTOP", &c->typeDesktop },
        { "_NET_WM_WINDOW_TYPE_DOCK", &c->typeDock },
        { "_NET_WM_WINDOW_TYPE_TOOLBAR", &c->typeToolbar },
        { "_NET_WM_WINDOW_TYPE_MENU", &c->typeMenu },
        { "_NET_WM_WINDOW_TYPE_UTILITY", &c->typeUtility },
        { "_NET_WM_WINDOW_TYPE_SPLASH", &c->typeSplash },
        { "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", &c->typeDropdown },
        { "_NET_WM_WINDOW_TYPE_POPUP_MENU", &c->typePopup },
        { "_NET_WM_WINDOW_TYPE_TOOLTIP", &c->typeTooltip },
        { "_NET_WM_WINDOW_TYPE_NOTIFICATION", &c->typeNotification },
        { "_NET_WM_WINDOW_TYPE_COMBO", &c->typeCombo },
        { "_NET_WM_WINDOW_TYPE_DND", &c->typeDnd },
    };
    X11Windows::internAtoms(display, atoms);
    m_connection = std::move(c);
    return m_connection.get();
}

std::vector<WindowListEntry> X11WindowCapture::windowList()
{
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    if (!c)
        return {};
    X11ErrorTrap trap(c->display);

    // Bottom to top: the window manager's list of application windows, or without a window
    // manager the root's children.
    std::vector<Window> order;
    for (unsigned long w : c->longs(c->root, c->clientListStacking, XA_WINDOW))
        order.push_back(Window(w));
    if (order.empty()) {
        for (Window top : c->children(c->root))
            order.push_back(c->clientOf(top));
    }

    std::vector<WindowListEntry> entries;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Window window = *it;
        XWindowAttributes attributes {};
        const std::optional<ScreenRect> bounds = c->frame(window, attributes);
        if (!bounds || attributes.map_state != IsViewable || attributes.c_class == InputOnly)
            continue;
        const std::vector<unsigned long> states = c->longs(window, c->netWmState, XA_ATOM);
        if (std::find(states.begin(), states.end(), c->stateHidden) != states.end())
            continue;
        WindowListEntry entry;
        entry.number = std::uint32_t(window);
        entry.pid = X11Windows::processId(c->display, window, c->wmPid);
        entry.bounds = *bounds;
        entry.layer = c->layerOf(window, attributes);
        entry.alpha = c->alphaOf(window);
        entries.push_back(entry);
    }
    // A window that closed while the list was read only drops out of it: its requests failed
    // quietly under the trap.
    return entries;
}

std::optional<ScreenPoint> X11WindowCapture::pointerLocation()
{
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    if (!c)
        return std::nullopt;
    const std::optional<PointerQuery> pointer = queryPointer(c->display, c->root);
    if (!pointer)
        return std::nullopt;
    return ScreenPoint { double(pointer->x), double(pointer->y) };
}

bool X11WindowCapture::isPointerOnActiveWindow()
{
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    if (!c)
        return false;
    // No child: the pointer is over the root alone, which in a Wayland session means over no window
    // of the X server's at all (Xwayland hands the pointer to the root when it leaves its windows).
    const std::optional<PointerQuery> pointer = queryPointer(c->display, c->root);
    if (!pointer || pointer->child == 0)
        return false;
    const Window child = pointer->child;
    const std::vector<unsigned long> active
        = X11Windows::longProperty(c->display, c->root, c->activeWindow, XA_WINDOW, 1);
    if (active.empty() || active.front() == 0)
        return false;
    // The active window is the child itself (no frames, as under Xwayland's own window managers) or
    // lies inside it (a reparenting window manager's frame).
    X11ErrorTrap trap(c->display);
    Window window = active.front();
    for (int depth = 0; window != 0 && window != c->root && depth < 16; ++depth) {
        if (window == child)
            return true;
        Window parent = 0;
        X11Windows::children(c->display, window, &parent);
        if (parent == window)
            break;
        window = parent;
    }
    return false;
}

std::vector<DisplayInfo> X11WindowCapture::displays()
{
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    if (!c)
        return {};
    // One X screen is one surface in root-window pixels, whatever monitors show it; points are pixels.
    return { DisplayInfo {
        ScreenRect(0, 0, DisplayWidth(c->display, c->screen), DisplayHeight(c->display, c->screen)), 1.0f } };
}

std::variant<ScreenRect, CaptureError> X11WindowCapture::windowFrame(std::uint32_t window)
{
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    if (!c)
        return CaptureError::DisplayUnavailable;
    X11ErrorTrap trap(c->display);
    XWindowAttributes attributes {};
    const std::optional<ScreenRect> frame = c->frame(Window(window), attributes);
    if (trap.failed() || !frame || attributes.map_state != IsViewable)
        return CaptureError::WindowGone;
    return *frame;
}

std::optional<double> X11WindowCapture::titleBarInset(std::uint32_t window)
{
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    if (!c)
        return std::nullopt;
    X11ErrorTrap trap(c->display);
    const std::optional<double> inset = c->titleBarInsetOf(Window(window));
    return trap.failed() ? std::nullopt : inset;
}

bool X11WindowCapture::isCompositing()
{
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    return c && XGetSelectionOwner(c->display, c->compositeSelection) != None;
}

std::variant<RgbaImage, CaptureError> X11WindowCapture::captureWindow(
    std::uint32_t windowNumber, const ScreenRect& area, int pixelWidth, int pixelHeight)
{
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return CaptureError::CaptureFailed;
    std::lock_guard lock(m_mutex);
    Connection* c = connection();
    if (!c)
        return CaptureError::DisplayUnavailable;
    const Window window = Window(windowNumber);
    const bool compositing = c->hasComposite && XGetSelectionOwner(c->display, c->compositeSelection) != None;

    X11ErrorTrap trap(c->display);
    ServerGrab grab(c->display);

    XWindowAttributes attributes {};
    const std::optional<ScreenRect> frame = c->frame(window, attributes);
    const Window top = frame ? c->topLevel(window) : 0;
    if (trap.failed() || !frame || !top || attributes.map_state != IsViewable)
        return CaptureError::WindowGone;

    // X11 points are pixels; a scaled request is resampled at the end.
    const PixelBox wanted { toPixel(area.minX()), toPixel(area.minY()), std::max(1, toPixel(area.width())),
        std::max(1, toPixel(area.height())) };
    const PixelBox own { toPixel(frame->minX()), toPixel(frame->minY()), toPixel(frame->width()),
        toPixel(frame->height()) };
    RgbaImage image { wanted.width, wanted.height,
        std::vector<std::uint8_t>(std::size_t(wanted.width) * wanted.height * 4, 0) };
    bool captured = false;

    if (compositing) {
        // The compositor keeps the whole top-level window (frame, window, children) in a pixmap of
        // its own, whatever covers it on screen. A window it does not redirect (an unredirected
        // full-screen window) fails here and is read from the screen below.
        XWindowAttributes topAttributes {};
        int offsetX = 0;
        int offsetY = 0;
        Window child = 0;
        const Pixmap pixmap = XCompositeNameWindowPixmap(c->display, top);
        if (!trap.failed() && XGetWindowAttributes(c->display, top, &topAttributes)
            && XTranslateCoordinates(c->display, window, top, 0, 0, &offsetX, &offsetY, &child)) {
            const int border = topAttributes.border_width;
            // Pixmap coordinates of the wanted area: the pixmap starts at the frame's outer corner.
            const int originX = own.x - offsetX - border;
            const int originY = own.y - offsetY - border;
            const PixelBox inPixmap
                = PixelBox { wanted.x - originX, wanted.y - originY, wanted.width, wanted.height }.intersected(
                    { 0, 0, topAttributes.width + 2 * border, topAttributes.height + 2 * border });
            if (!inPixmap.isEmpty()) {
                if (XImage* ximage = c->grab(pixmap, inPixmap, topAttributes.visual, topAttributes.depth, trap)) {
                    convert(ximage, topAttributes.visual, topAttributes.depth, image, inPixmap.x + originX - wanted.x,
                        inPixmap.y + originY - wanted.y);
                    c->release(ximage);
                    captured = true;
                }
            } else {
                captured = true; // nothing of the window lies in the area
            }
        }
        if (pixmap)
            XFreePixmap(c->display, pixmap);
        trap.failed(); // a refused pixmap leaves an error behind; the screen path below decides
    }

    if (!captured) {
        XWindowAttributes rootAttributes {};
        if (!XGetWindowAttributes(c->display, c->root, &rootAttributes))
            return CaptureError::CaptureFailed;
        const PixelBox onScreen = wanted.intersected({ 0, 0, rootAttributes.width, rootAttributes.height });
        if (!onScreen.isEmpty()) {
            XImage* ximage = c->grab(c->root, onScreen, rootAttributes.visual, rootAttributes.depth, trap);
            if (!ximage)
                return CaptureError::CaptureFailed;
            convert(ximage, rootAttributes.visual, rootAttributes.depth, image, onScreen.x - wanted.x,
                onScreen.y - wanted.y);
            c->release(ximage);
        }
        // The screen shows whatever is in front; blank every top-level window stacked above ours.
        const std::vector<Window> stack = c->children(c->root); // bottom to top
        const auto self = std::find(stack.begin(), stack.end(), top);
        if (self == stack.end())
            return CaptureError::WindowGone;
        for (auto it = self + 1; it != stack.end(); ++it) {
            XWindowAttributes above {};
            if (!XGetWindowAttributes(c->display, *it, &above) || above.map_state != IsViewable
                || above.c_class == InputOnly)
                continue;
            blank(image, wanted,
                { above.x, above.y, above.width + 2 * above.border_width, above.height + 2 * above.border_width });
        }
    }
    // Only the window's own content: no frame decoration, no neighbour next to it.
    blankOutside(image, wanted, own);
    if (trap.failed())
        return CaptureError::WindowGone;

    if (image.width != pixelWidth || image.height != pixelHeight)
        return scaled(image, pixelWidth, pixelHeight);
    return image;
}

} // namespace sayloft
