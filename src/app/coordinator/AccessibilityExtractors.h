#pragma once

#include "coordinator/AccessibilityLookupExtractor.h"
#include "extraction/AccessibilityExtractor.h"

namespace sayloft {

class AccessibilityBackend;
class Clock;
class Defaults;
class Logger;

// The reading coordinator's two accessibility extractors on one accessibility layer, each with its
// own worker thread and bus connection so that a selection request never waits behind a walk at
// the pointer: the selection extractor takes every accessibility call but the early read, the
// cursor extractor only the early quick read at the pointer. The coordinator sees them as
// LookupExtractors through its ports. Made on the main thread by whoever makes the ports (the
// shell's services, the suites that read real trees); must outlive the coordinator. Excerpts of
// read text reach the trace only under the "devLogExcerpts" switch of `defaults`.
class AccessibilityExtractors
{
public:
    AccessibilityExtractors(AccessibilityBackend& backend, Logger& logger, const Clock& clock, Defaults& defaults);
    AccessibilityExtractors(const AccessibilityExtractors&) = delete;
    AccessibilityExtractors& operator=(const AccessibilityExtractors&) = delete;

    LookupExtractor& selection() { return m_selectionLookup; }
    LookupExtractor& cursor() { return m_cursorLookup; }

private:
    AccessibilityExtractor m_selection;
    AccessibilityExtractor m_cursor;
    AccessibilityLookupExtractor m_selectionLookup; // the lookup's calls on m_selection
    AccessibilityLookupExtractor m_cursorLookup; // the lookup's calls on m_cursor
};

} // namespace sayloft
