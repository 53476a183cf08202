#pragma once

#include "AccessibilityPermission.h"

#include <atomic>

namespace sayloft {

// Test double: a flag the test sets, and a count of prompts. A prompt may turn the flag on, as a
// user who agrees would.
class FakeAccessibilityPermission final : public AccessibilityPermission
{
public:
    enum class PromptAnswer { Decline, Allow };

    bool isEnabled() const override { return m_enabled; }
    void prompt() override;

    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setPromptAnswer(PromptAnswer answer) { m_answer = answer; }
    int promptCount() const { return m_prompts; }

private:
    std::atomic<bool> m_enabled = false;
    std::atomic<PromptAnswer> m_answer = PromptAnswer::Decline;
    std::atomic<int> m_prompts = 0;
};

} // namespace sayloft
