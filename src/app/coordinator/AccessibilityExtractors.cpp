/*
 * Builds the two accessibility extractors from one shared environment recipe and wraps each in its
 * lookup adapter.
 */
#include "coordinator/AccessibilityExtractors.h"

#include "common/AppIdentity.h"
#include "defaults/Defaults.h"

namespace sayloft {

namespace {

AccessibilityExtractor::Environment environment(
    AccessibilityBackend& backend, Logger& logger, const Clock& clock, Defaults& defaults)
{
    return AccessibilityExtractor::standardEnvironment(
        backend, logger, clock, [&defaults] { return defaults.boolValue(kDevLogExcerptsKey); });
}

} // namespace

// Members initialise in declaration order, so both extractors exist before the lookups take their
// addresses. Each environment() call reads the excerpt switch live from the defaults.
AccessibilityExtractors::AccessibilityExtractors(
    AccessibilityBackend& backend, Logger& logger, const Clock& clock, Defaults& defaults)
    : m_selection(environment(backend, logger, clock, defaults))
    , m_cursor(environment(backend, logger, clock, defaults))
    , m_selectionLookup(m_selection)
    , m_cursorLookup(m_cursor)
{
}

} // namespace sayloft
