/*
 * Counts prompts and lets an Allow answer turn the flag on; enabledChanged fires only when the
 * flag actually changes.
 */
#include "FakeAccessibilityPermission.h"

namespace sayloft {

void FakeAccessibilityPermission::prompt()
{
    ++m_prompts;
    if (m_answer == PromptAnswer::Allow) {
        setEnabled(true);
    }
}

void FakeAccessibilityPermission::setEnabled(bool enabled)
{
    if (m_enabled.exchange(enabled) != enabled) {
        emit enabledChanged(enabled);
    }
}

} // namespace sayloft
