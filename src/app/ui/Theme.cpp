/*
 * Resolves each theme colour to RGB for a light or dark appearance and tracks which appearance a
 * widget uses. The appearance is stored as dynamic properties: setAppearance() marks a root and
 * forceDark() marks a container. appearanceOf() walks up the parent chain to the nearest marked
 * widget, so color(c, widget) follows whichever mark is closer. palette() turns the same colours
 * into a QPalette, which setAppearance() and forceDark() install for stock widgets.
 */
#include "ui/Theme.h"

#include "desktop/DesktopSettings.h"

#include <QVariant>
#include <QWidget>

namespace sayloft::Theme {

namespace {

constexpr const char* kAppearanceProperty = "sayloftAppearance";
constexpr const char* kForcedDarkProperty = "sayloftForcedDark";

// Splits a 0xRRGGBB value into channels; for example, 0xFF6B57 gives red 255, green 107 and blue
// 87.
QColor rgb(quint32 value)
{
    return QColor::fromRgb(
        static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

// The on-ink colours are the same in both appearances and differ only in alpha.
QColor onInkAt(double opacity)
{
    QColor color = QColor::fromRgb(244, 241, 236);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

struct Pair
{
    quint32 light;
    quint32 dark;
};

// Light and dark values for each colour that changes with appearance. The on-ink colours have no
// pair and return zeros, because color() answers them before asking here.
Pair dynamicPair(ThemeColor color)
{
    switch (color) {
    case ThemeColor::Ink:
        return { 0x1B2333, 0x121826 };
    case ThemeColor::InkRaised:
        return { 0x263046, 0x1D2536 };
    case ThemeColor::Paper:
        return { 0xF7F4EF, 0x171C26 };
    case ThemeColor::Surface:
        return { 0xFFFDFA, 0x1F2532 };
    case ThemeColor::TextPrimary:
        return { 0x1B2333, 0xECE8E1 };
    case ThemeColor::TextSecondary:
        return { 0x5B6475, 0xA3A9B6 };
    case ThemeColor::Rule:
        return { 0xE4DED5, 0x2C3342 };
    case ThemeColor::Coral:
        return { 0xFF6B57, 0xFF7A66 };
    case ThemeColor::CoralText:
        return { 0xB8402C, 0xFF9482 };
    case ThemeColor::CoralWash:
        return { 0xFFE7E1, 0x3A2A2E };
    case ThemeColor::OnInk:
    case ThemeColor::OnInkSecondary:
    case ThemeColor::OnInkTertiary:
        break;
    }
    return { 0, 0 };
}

} // namespace

QString name(ThemeColor color)
{
    switch (color) {
    case ThemeColor::Ink:
        return QStringLiteral("ink");
    case ThemeColor::InkRaised:
        return QStringLiteral("inkRaised");
    case ThemeColor::OnInk:
        return QStringLiteral("onInk");
    case ThemeColor::OnInkSecondary:
        return QStringLiteral("onInkSecondary");
    case ThemeColor::OnInkTertiary:
        return QStringLiteral("onInkTertiary");
    case ThemeColor::Paper:
        return QStringLiteral("paper");
    case ThemeColor::Surface:
        return QStringLiteral("surface");
    case ThemeColor::TextPrimary:
        return QStringLiteral("textPrimary");
    case ThemeColor::TextSecondary:
        return QStringLiteral("textSecondary");
    case ThemeColor::Rule:
        return QStringLiteral("rule");
    case ThemeColor::Coral:
        return QStringLiteral("coral");
    case ThemeColor::CoralText:
        return QStringLiteral("coralText");
    case ThemeColor::CoralWash:
        return QStringLiteral("coralWash");
    }
    // Empty for a value outside the enum.
    return {};
}

QColor color(ThemeColor color, Appearance appearance)
{
    switch (color) {
    case ThemeColor::OnInk:
        return onInkAt(1.0);
    case ThemeColor::OnInkSecondary:
        return onInkAt(0.62);
    case ThemeColor::OnInkTertiary:
        return onInkAt(0.38);
    default:
        break;
    }
    const Pair pair = dynamicPair(color);
    return rgb(appearance == Appearance::Dark ? pair.dark : pair.light);
}

Appearance appearanceOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        // Asking for a property by name first searches every declared property of the widget's
        // classes; only the few widgets that carry a property of their own are asked at all.
        if (w->dynamicPropertyNames().isEmpty()) {
            continue;
        }
        // Forced dark wins over a stated appearance on the same widget, and the nearest marked
        // ancestor decides. For example, a forced-dark panel inside a light window resolves to
        // Dark for its children.
        if (w->property(kForcedDarkProperty).toBool()) {
            return Appearance::Dark;
        }
        const QVariant stated = w->property(kAppearanceProperty);
        if (stated.isValid()) {
            return stated.toInt() == static_cast<int>(Appearance::Dark) ? Appearance::Dark : Appearance::Light;
        }
    }
    // A null widget, or one with no marked ancestor, is Light.
    return Appearance::Light;
}

QColor color(ThemeColor c, const QWidget* widget)
{
    return color(c, appearanceOf(widget));
}

QPalette palette(Appearance appearance)
{
    QPalette p;
    const QColor paper = color(ThemeColor::Paper, appearance);
    const QColor surface = color(ThemeColor::Surface, appearance);
    const QColor text = color(ThemeColor::TextPrimary, appearance);
    const QColor secondary = color(ThemeColor::TextSecondary, appearance);
    const QColor accent = color(ThemeColor::CoralText, appearance);
    const QColor rule = color(ThemeColor::Rule, appearance);
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        p.setColor(group, QPalette::Window, paper);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, paper);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, accent);
        // Highlighted text sits on the accent, so it uses the light surface in both appearances.
        p.setColor(group, QPalette::HighlightedText, color(ThemeColor::Surface, Appearance::Light));
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::LinkVisited, accent);
        p.setColor(group, QPalette::PlaceholderText, secondary);
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Mid, rule);
        p.setColor(group, QPalette::Midlight, rule);
        p.setColor(group, QPalette::Light, surface);
        p.setColor(group, QPalette::Dark, rule);
        p.setColor(group, QPalette::Shadow, rule);
    }
    // Disabled text is the primary text at 40% alpha, while backgrounds stay as in the active
    // groups.
    QColor disabled = text;
    disabled.setAlphaF(0.4f);
    p.setColor(QPalette::Disabled, QPalette::Window, paper);
    p.setColor(QPalette::Disabled, QPalette::Base, surface);
    p.setColor(QPalette::Disabled, QPalette::Button, surface);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabled);
    return p;
}

void setAppearance(QWidget* root, Appearance appearance)
{
    // Stored as an int, which appearanceOf() compares with Dark's value.
    root->setProperty(kAppearanceProperty, static_cast<int>(appearance));
    root->setPalette(palette(appearance));
    // Forced-dark containers set their own palette, which the one above does not override.
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (child->property(kForcedDarkProperty).toBool()) {
            child->setPalette(palette(Appearance::Dark));
        }
        // Every descendant is repainted, so widgets that resolve colours at paint time pick up the
        // new ones.
        child->update();
    }
    root->update();
}

void forceDark(QWidget* container)
{
    container->setProperty(kForcedDarkProperty, true);
    // The property makes appearanceOf() report Dark for the container and its descendants; the
    // palette covers stock widgets.
    container->setPalette(palette(Appearance::Dark));
}

bool isForcedDark(const QWidget* widget)
{
    return widget->property(kForcedDarkProperty).toBool();
}

Appearance systemAppearance(ColorScheme scheme, const QPalette& systemPalette)
{
    switch (scheme) {
    case ColorScheme::PreferDark:
        return Appearance::Dark;
    case ColorScheme::PreferLight:
        return Appearance::Light;
    case ColorScheme::NoPreference:
        break;
    }
    // With no stated preference the system palette decides: a window colour below 50% lightness
    // counts as dark.
    return systemPalette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

} // namespace sayloft::Theme
