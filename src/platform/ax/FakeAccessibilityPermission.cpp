#include "FakeAccessibilityPermission.h"

namespace sayloft {

void FakeAccessibilityPermission::prompt()
{
    ++m_prompts;
    if (m_answer == PromptAnswer::Allow) {
        m_enabled = true;
    }
}

} // namespace sayloft
