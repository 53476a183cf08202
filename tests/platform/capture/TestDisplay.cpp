/*
 * Drives an X display for tests through one Xlib connection. It creates windows whose content is a
 * background pixmap, tags them with chosen window-manager properties, moves the pointer, restacks
 * windows and reads pixels back from the root. Each window-creating or restacking call ends with
 * XSync, so the server has applied the change when it returns. Tray icons are found by a
 * depth-first walk of the window tree that matches _NET_WM_PID.
 */
#include "TestDisplay.h"

#include "x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <vector>

namespace sayloft::test {

struct TestDisplay::Impl
{
    Display* display = nullptr;
    // Backgrounds of created windows, kept so each window keeps drawing its content until the
    // display is closed.
    std::vector<Pixmap> pixmaps;
};

TestDisplay::TestDisplay(const std::string& displayName)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->display = XOpenDisplay(displayName.c_str());
}

TestDisplay::~TestDisplay()
{
    if (!m_impl->display)
        return;
    for (Pixmap p : m_impl->pixmaps)
        XFreePixmap(m_impl->display, p);
    XCloseDisplay(m_impl->display);
}

bool TestDisplay::isOpen() const
{
    return m_impl->display != nullptr;
}

std::uint32_t TestDisplay::createWindow(const ScreenRect& rect, const QImage& content, const WindowOptions& options)
{
    Display* d = m_impl->display;
    const int screen = DefaultScreen(d);
    const int width = int(rect.width());
    const int height = int(rect.height());
    XSetWindowAttributes attributes {};
    attributes.override_redirect = options.overrideRedirect;
    attributes.background_pixel = WhitePixel(d, screen);
    const Window window
        = XCreateWindow(d, RootWindow(d, screen), int(rect.minX()), int(rect.minY()), unsigned(width), unsigned(height),
            0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);

    // The content becomes the window's background, so the server draws it on every exposure.
    const QImage image = content.scaled(width, height).convertToFormat(QImage::Format_RGB32);
    // The pixmap has the window's size and the screen's default depth. It is filled from the image
    // converted to RGB32, whose 32-bit pixels and row stride the XImage below describes.
    const Pixmap pixmap
        = XCreatePixmap(d, window, unsigned(width), unsigned(height), unsigned(DefaultDepth(d, screen)));
    // The XImage points into this copy instead of owning it.
    std::vector<char> data(reinterpret_cast<const char*>(image.constBits()),
        reinterpret_cast<const char*>(image.constBits()) + image.sizeInBytes());
    XImage* ximage = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
        data.data(), unsigned(width), unsigned(height), 32, int(image.bytesPerLine()));
    const GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XPutImage(d, pixmap, gc, ximage, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(d, gc);
    // XDestroyImage frees the image's data buffer; clearing the pointer leaves that buffer to the
    // vector.
    ximage->data = nullptr;
    XDestroyImage(ximage);
    XSetWindowBackgroundPixmap(d, window, pixmap);
    m_impl->pixmaps.push_back(pixmap);

    if (options.pid) {
        const unsigned long pid = static_cast<unsigned long>(*options.pid);
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (options.opacity) {
        // Opacity from 0 to 1 maps onto the full 32-bit cardinal range, so 0.5 becomes 0x7FFFFFFF.
        const unsigned long value = static_cast<unsigned long>(*options.opacity * 0xffffffffUL);
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&value), 1);
    }
    // Writes a list of 32-bit items under the given property and type. An empty list leaves the
    // property unset instead of writing an empty one.
    auto setLongs = [&](const char* name, const char* type, const std::vector<unsigned long>& values) {
        if (values.empty())
            return;
        XChangeProperty(d, window, XInternAtom(d, name, False), XInternAtom(d, type, False), 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
    };
    setLongs("_NET_FRAME_EXTENTS", "CARDINAL", options.frameExtents);
    setLongs("_GTK_FRAME_EXTENTS", "CARDINAL", options.gtkFrameExtents);
    setLongs("_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", options.motifHints);
    // The properties are set before mapping, so anything watching the map already finds them in
    // place.
    if (options.mapped)
        XMapRaised(d, window);
    XSync(d, False);
    return std::uint32_t(window);
}

std::uint32_t TestDisplay::createWindow(const ScreenRect& rect, QColor colour, const WindowOptions& options)
{
    QImage image(int(rect.width()), int(rect.height()), QImage::Format_RGB32);
    image.fill(colour);
    return createWindow(rect, image, options);
}

void TestDisplay::destroyWindow(std::uint32_t window)
{
    XDestroyWindow(m_impl->display, Window(window));
    XSync(m_impl->display, False);
}

void TestDisplay::raise(std::uint32_t window)
{
    XRaiseWindow(m_impl->display, Window(window));
    XSync(m_impl->display, False);
}

void TestDisplay::movePointer(int x, int y)
{
    Display* d = m_impl->display;
    // Warps to absolute root coordinates, since the source window is None.
    XWarpPointer(d, None, RootWindow(d, DefaultScreen(d)), 0, 0, 0, 0, x, y);
    XSync(d, False);
}

// Manual redirection takes the drawing of the root's children away from the server. Owning
// _NET_WM_CM_S plus the screen number is how clients learn that a compositor runs on that screen.
void TestDisplay::becomeCompositor()
{
    Display* d = m_impl->display;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    XCompositeRedirectSubwindows(d, root, CompositeRedirectManual);
    const Window owner = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    XSetSelectionOwner(d, XInternAtom(d, selection.c_str(), False), owner, CurrentTime);
    XSync(d, False);
}

void TestDisplay::sync()
{
    XSync(m_impl->display, False);
}

QImage TestDisplay::screen(const ScreenRect& rect) const
{
    Display* d = m_impl->display;
    XImage* shot = XGetImage(d, DefaultRootWindow(d), int(rect.minX()), int(rect.minY()), unsigned(rect.width()),
        unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!shot) {
        return {};
    }
    // Each pixel takes XGetPixel's value as RGB and is made opaque through the top byte. A failed
    // XGetImage gives a null image instead.
    QImage image(shot->width, shot->height, QImage::Format_RGB32);
    for (int y = 0; y < shot->height; ++y) {
        for (int x = 0; x < shot->width; ++x) {
            image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y)) | 0xFF000000u);
        }
    }
    XDestroyImage(shot);
    return image;
}

namespace {

// Reads one 32-bit item of _NET_WM_PID. Xlib returns format-32 data as longs, so it is read as
// unsigned long. A missing or differently formatted property gives no pid.
std::optional<std::int64_t> pidOf(Display* d, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::optional<std::int64_t> pid;
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
            &items, &left, &data)
            == Success
        && data && format == 32 && items == 1) {
        pid = static_cast<std::int64_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data)
        XFree(data);
    return pid;
}

// The first viewable window of `pid`, at most 64 × 64, below `window` (itself included).
std::optional<ScreenRect> smallWindowOf(Display* d, Window window, std::int64_t pid)
{
    // A match must carry the pid, be viewable and fit within 64 × 64. Its position is translated
    // from window-relative to root coordinates.
    XWindowAttributes attributes {};
    if (pidOf(d, window) == pid && XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable
        && attributes.width <= 64 && attributes.height <= 64) {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        return ScreenRect(x, y, attributes.width, attributes.height);
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<ScreenRect> found;
    // XQueryTree lists children from the bottom of the stack first, and the loop stops at the
    // first match, so the lowest matching subtree wins.
    if (XQueryTree(d, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = smallWindowOf(d, children[i], pid);
        if (children)
            XFree(children);
    }
    return found;
}

} // namespace

std::optional<ScreenRect> TestDisplay::trayIconOf(std::int64_t pid) const
{
    // Other clients' windows come and go during the walk (a panel redraws its tray): a window
    // that vanished between listing and asking is not an icon, not a reason to end the test.
    X11ErrorTrap trap(m_impl->display);
    return smallWindowOf(m_impl->display, DefaultRootWindow(m_impl->display), pid);
}

} // namespace sayloft::test
