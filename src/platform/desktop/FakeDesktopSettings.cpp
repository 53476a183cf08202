/*
 * The setters store the value and emit `changed()` on every call, even when the value stays the
 * same.
 */
#include "desktop/FakeDesktopSettings.h"

namespace sayloft {

void FakeDesktopSettings::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    emit changed();
}

void FakeDesktopSettings::setColorScheme(ColorScheme scheme)
{
    m_colorScheme = scheme;
    emit changed();
}

} // namespace sayloft
