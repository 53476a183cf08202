#pragma once

namespace sayloft {

// Whether this program may read other applications through the accessibility bus, and the prompt
// that asks the user to allow it. Used on the main thread; neither call blocks.
class AccessibilityPermission
{
public:
    AccessibilityPermission() = default;
    virtual ~AccessibilityPermission() = default;
    AccessibilityPermission(const AccessibilityPermission&) = delete;
    AccessibilityPermission& operator=(const AccessibilityPermission&) = delete;

    // True when accessibility is turned on for this session; false when it is off or the bus is missing.
    virtual bool isEnabled() const = 0;
    // Asks the user to turn accessibility on and returns at once; isEnabled() tells the outcome later.
    virtual void prompt() = 0;
};

} // namespace sayloft
