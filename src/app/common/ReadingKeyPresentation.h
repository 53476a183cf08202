#pragma once

#include "common/WaylandGuide.h"

#include <QString>

namespace sayloft {

// What starts a reading in this session: the reading key that the program grabs itself (X11), a
// shortcut the desktop's shortcuts portal gave it, a portal that gave none (refused, failed, or
// left it without a key), a custom shortcut in the desktop's own settings that runs the read
// command, or nothing at all.
enum class ReadingKeyRoute { Grab, PortalActive, PortalRefused, CustomShortcut, None };

// The facts the texts depend on.
struct ReadingKeyState
{
    // How readings find their start, whether a tray is shown, and the desktop.
    ReadingContext context;
    ReadingKeyRoute route = ReadingKeyRoute::Grab;
    // The key as the user presses it: the grabbed key's label, the desktop's words for its
    // shortcut, or the custom shortcut's key; ignored where no key holds.
    QString key;
    // Whether the key is held to read (the grab and the portal's reading key send its release too)
    // rather than pressed once (a shortcut that runs the read command, which a second press stops).
    bool held = true;
    // What Shift and the grabbed key still type, as "Shift still types ~ for the backtick key";
    // empty where nothing.
    QString shiftNote;
    // Where no key holds through the portal: whether it answered with an error instead of a refusal
    // or an empty grant, as a portal with no shortcut service behind it does (sway's).
    bool portalServiceMissing = false;
    // Whether speech starts the moment a held key goes down rather than once a hold is confirmed.
    bool instantStart = true;
    // Whether a key saves the highlight to the queue in this session: the grab always offers one (a
    // dash where none is chosen); a desktop gives one only through its shortcuts portal.
    bool saveKey = true;
};

// Every place's words for starting a reading, in one piece so that no place tells the user to
// hold a key that does not read: the setup guide's "Try it" line, the dashboard's idle card, the
// Home page's hints, the settings' caption under the reading key and the first line of How to Use.
struct ReadingKeyPresentation
{
    // The keycap after the hints; empty where no key starts a reading, and no keycap is shown.
    QString key;
    QString leadLine; // the guide's lead line
    QString practiceLine; // the guide's line before the keycap
    QString practiceParagraph; // the guide's paragraph to practise on
    QString idleHint; // the dashboard card's hint before the keycap
    QString homeHint; // the Home page's hint before the keycap
    QString homeTail; // the Home page's hint after the keycap
    QString emptyHistoryHint; // the Home page's empty history, before the keycap
    QString caption; // the settings' caption under the reading key
    // How to Use's line on starting a reading where its lines on the shortcuts do not hold; empty
    // where they do.
    QString helpLine;
    // The settings' caption under "Start speaking instantly": what a quick tap does with it on and off.
    QString instantStartCaption;
    // Where no key saves a highlight, the line the Home page's "Up next" and the empty queue show in
    // place of the save key; empty where a key saves.
    QString saveHint;
};

// The one place that decides those words. A pure function.
ReadingKeyPresentation readingKeyPresentation(const ReadingKeyState& state);

} // namespace sayloft
