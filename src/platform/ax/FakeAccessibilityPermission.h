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
    // The double has no bus: the last known flag is the flag.
    bool lastKnownEnabled() const override { return m_enabled; }
    void refresh() override { ++m_refreshes; }
    void prompt() override;

    // Announces a change as the real flag does.
    void setEnabled(bool enabled);
    void setPromptAnswer(PromptAnswer answer) { m_answer = answer; }
    int promptCount() const { return m_prompts; }
    int refreshCount() const { return m_refreshes; }

private:
    std::atomic<bool> m_enabled = false;
    std::atomic<PromptAnswer> m_answer = PromptAnswer::Decline;
    std::atomic<int> m_prompts = 0;
    std::atomic<int> m_refreshes = 0;
};

} // namespace sayloft
