#include "SpeechCleanup.h"

#include <atomic>

namespace sayloft::SpeechCleanup {

namespace {
std::atomic<bool> g_enabled { true };
}

bool enabled()
{
    return g_enabled.load(std::memory_order_relaxed);
}

void setEnabled(bool on)
{
    g_enabled.store(on, std::memory_order_relaxed);
}

std::u16string clean(std::u16string_view text)
{
    return std::u16string(text);
}

std::u16string removingReferenceMarkers(std::u16string_view text)
{
    return std::u16string(text);
}

bool keep(std::u16string_view)
{
    return true;
}

} // namespace sayloft::SpeechCleanup
