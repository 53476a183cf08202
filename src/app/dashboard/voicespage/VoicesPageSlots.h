#pragma once

class QWidget;

namespace sayloft {

struct DashboardContext;

// The two places of the Voices page that the online-voice views fill: the ElevenLabs account card
// (after the relay voices) and the per-application voices (at the end). The page asks these
// functions for them, so the views that fill them change only this file pair. Main thread; the
// widget returned is a child of `parent`.
namespace VoicesPageSlots {

// The card comes from the context's account maker (the card is a form); none without one.
QWidget* makeElevenLabsSection(const DashboardContext& context, QWidget* parent);
QWidget* makeAppVoicesSection(const DashboardContext& context, QWidget* parent);

} // namespace VoicesPageSlots
} // namespace sayloft
