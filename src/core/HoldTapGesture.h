#pragma once

#include <optional>

namespace sayloft {

// Turns the reading key's presses, releases and two timer expiries into what the reading should do:
// held, it reads while down; tapped twice, it latches; pressed while latched, it stops.
// A plain value with no clock of its own: the owner passes every time (monotonic seconds) and runs
// the two timers itself. Used on the main thread by the reading coordinator.
class HoldTapGesture
{
public:
    // What the owner should do next. Equal when the same kind and, for Begin, the same gate flag.
    struct Action
    {
        enum class Kind {
            Begin, // start a lookup; gated: speech waits for OpenGate
            OpenGate, // the key has been held long enough: a gated reading may speak
            Stop, // stop the reading
            HoldForSecondTap, // pause a speaking reading while a second tap may follow
            ContinueLatched, // the second tap came: resume and keep reading after release
            TripleTap, // a third tap soon after a double tap (only when enabled)
        };

        Kind kind = Kind::Stop;
        bool gated = false; // meaningful for Begin only

        static Action begin(bool gated) { return { Kind::Begin, gated }; }
        static Action openGate() { return { Kind::OpenGate }; }
        static Action stop() { return { Kind::Stop }; }
        static Action holdForSecondTap() { return { Kind::HoldForSecondTap }; }
        static Action continueLatched() { return { Kind::ContinueLatched }; }
        static Action tripleTap() { return { Kind::TripleTap }; }

        bool operator==(const Action& other) const
        {
            return kind == other.kind && (kind != Kind::Begin || gated == other.gated);
        }
    };

    // Timers may fire this much early and still count.
    static constexpr double kTimerTolerance = 0.005;
    // The reading key's standard timings, in seconds.
    static constexpr double kStandardHoldThreshold = 0.15;
    static constexpr double kStandardDoubleTapWindow = 0.35;
    static constexpr double kStandardInstantTapMax = 0.3;

    // Durations in seconds. instantStart: speech begins at once and a quick tap pauses for a second tap;
    // otherwise speech waits until the key has been held for holdThreshold.
    HoldTapGesture(double holdThreshold, double doubleTapWindow, bool instantStart);

    // Each returns at most one action. Times are seconds on the caller's monotonic clock.
    std::optional<Action> keyDown(double at, bool readingActive);
    std::optional<Action> keyUp(double at);
    // Call one hold threshold after a gated Begin.
    std::optional<Action> holdTimerFired(double at) const;
    // Call one double-tap window after HoldForSecondTap.
    std::optional<Action> secondTapWindowExpired(double at);
    // The reading left the active states: a latch or a pending second tap no longer applies.
    void readingEnded();

    bool isDown() const { return m_isDown; }
    bool isLatched() const { return m_latched; }

    bool isTripleTapEnabled() const { return m_tripleTapEnabled; }
    void setTripleTapEnabled(bool enabled) { m_tripleTapEnabled = enabled; }
    bool isInstantStart() const { return m_instantStart; }
    void setInstantStart(bool instantStart) { m_instantStart = instantStart; }
    double holdThreshold() const { return m_holdThreshold; }
    void setHoldThreshold(double seconds) { m_holdThreshold = seconds; }
    double doubleTapWindow() const { return m_doubleTapWindow; }
    void setDoubleTapWindow(double seconds) { m_doubleTapWindow = seconds; }
    double instantTapMax() const { return m_instantTapMax; }
    void setInstantTapMax(double seconds) { m_instantTapMax = seconds; }

private:
    bool m_tripleTapEnabled = false;
    std::optional<double> m_secondTapUpAt;
    bool m_instantStart;
    bool m_awaitingSecondTap = false;
    double m_holdThreshold;
    double m_doubleTapWindow;
    double m_instantTapMax = kStandardInstantTapMax;
    bool m_isDown = false;
    bool m_latched = false;
    double m_downAt = 0.0;
    std::optional<double> m_lastTapUpAt;
    bool m_secondTap = false;
    bool m_swallowUp = false;
};

} // namespace sayloft
