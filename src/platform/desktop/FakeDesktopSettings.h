#pragma once

#include "desktop/DesktopSettings.h"

namespace sayloft {

// Desktop settings that a test sets; each change is announced as the real ones are.
class FakeDesktopSettings final : public DesktopSettings
{
    Q_OBJECT

public:
    bool reduceMotion() const override { return m_reduceMotion; }
    ColorScheme colorScheme() const override { return m_colorScheme; }

    void setReduceMotion(bool reduce);
    void setColorScheme(ColorScheme scheme);

private:
    bool m_reduceMotion = false;
    ColorScheme m_colorScheme = ColorScheme::NoPreference;
};

} // namespace sayloft
