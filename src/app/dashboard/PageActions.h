#pragma once

#include "PacePreset.h"
#include "Pronunciations.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace sayloft {

class AppCoordinator;
class QueueStore;
class ReadingSettings;

// What the dashboard's buttons and menu items do: each a short fixed step on the reading
// coordinator, its session, the queue or the settings, shared by every page that draws such a
// control. They check nothing and report nothing: the operations they call decide, and the pages
// show the outcome through the state they observe. Main thread.
namespace PageActions {

// The now-reading card's transport: the session is the coordinator's at the moment of the press.
void previousSentence(AppCoordinator& coordinator); // skip by −1
void togglePause(AppCoordinator& coordinator);
void nextSentence(AppCoordinator& coordinator); // skip by 1
// The card's and the queue page's "Stop": ends the reading and the queue playback.
void stop(AppCoordinator& coordinator);

// The queue page: "Clear listened", and a row's remove by the id the row was drawn with.
void clearListened(QueueStore& queue);
void removeFromQueue(QueueStore& queue, const std::string& id);

// The Voices page: a system voice row's sample; "Try it" samples the chosen voice at the pace.
void previewSystemVoice(AppCoordinator& coordinator, const std::string& voiceIdentifier);
void tryIt(AppCoordinator& coordinator);
// A relay voice row's sample, with the address parsed when the row was drawn.
void previewRelayVoice(AppCoordinator& coordinator, const QUrl& previewURL, const QString& voiceID);

// The Pronunciation page's "Hear it": says the rule's word (not its spoken form).
void hearWord(AppCoordinator& coordinator, const PronunciationRule& rule);

// The sidebar's voice menu. A system voice: the voice, both online voices off, then the speech
// settings applied. The relay voice: relay on, own-key voice off, the relay's problem cleared. The
// own-key voice: it on, relay off, its problem cleared. Online choices apply nothing: the next
// reading does.
void chooseSystemVoice(ReadingSettings& settings, AppCoordinator& coordinator, const std::string& voiceIdentifier);
void chooseRelayVoice(ReadingSettings& settings, AppCoordinator& coordinator);
void chooseElevenVoice(ReadingSettings& settings, AppCoordinator& coordinator);

// The pace slider (quick voice and Voices page): positions 0 to 5 are the presets slowest first.
inline constexpr int kPacePositions = 6;
// The position of `pace`; 1 (normal) for a pace not in the list.
int pacePosition(PacePreset pace);
// The preset of a slider value: rounded to the nearest position and clamped into 0 to 5 (a NaN
// gives normal).
PacePreset paceAtPosition(double value);
// Stores the preset of the slider value, then applies the speech settings so a running reading
// takes the new rate.
void setPaceFromSlider(ReadingSettings& settings, AppCoordinator& coordinator, double value);

} // namespace PageActions
} // namespace sayloft
