#include "HoldTapGesture.h"

namespace sayloft {

HoldTapGesture::HoldTapGesture(double holdThreshold, double doubleTapWindow, bool instantStart)
    : m_instantStart(instantStart)
    , m_holdThreshold(holdThreshold)
    , m_doubleTapWindow(doubleTapWindow)
{
}

std::optional<HoldTapGesture::Action> HoldTapGesture::keyDown(double at, bool readingActive)
{
    // Auto-repeat sends presses without releases; only the first counts.
    if (m_isDown) {
        return std::nullopt;
    }
    const bool wasLatched = m_latched;
    m_isDown = true;
    m_latched = false;
    m_downAt = at;

    if (wasLatched && readingActive) {
        m_swallowUp = true;
        m_lastTapUpAt.reset();
        Action action = Action::stop();
        if (m_tripleTapEnabled && m_secondTapUpAt && at - *m_secondTapUpAt <= m_doubleTapWindow) {
            action = Action::tripleTap();
        }
        m_secondTapUpAt.reset();
        return action;
    }

    if (!m_instantStart) {
        if (m_lastTapUpAt && at - *m_lastTapUpAt <= m_doubleTapWindow) {
            m_lastTapUpAt.reset();
            m_secondTap = true;
            return Action::begin(false);
        }
        m_secondTap = false;
        return Action::begin(true);
    }

    if (m_awaitingSecondTap && m_lastTapUpAt && at - *m_lastTapUpAt <= m_doubleTapWindow) {
        m_awaitingSecondTap = false;
        m_lastTapUpAt.reset();
        m_secondTap = true;
        return Action::continueLatched();
    }
    m_awaitingSecondTap = false;
    m_secondTap = false;
    return Action::begin(false);
}

std::optional<HoldTapGesture::Action> HoldTapGesture::keyUp(double at)
{
    if (!m_isDown) {
        return std::nullopt;
    }
    m_isDown = false;
    if (m_swallowUp) {
        m_swallowUp = false;
        return std::nullopt;
    }
    if (m_secondTap) {
        m_secondTap = false;
        m_latched = true;
        m_secondTapUpAt = at;
        return std::nullopt;
    }
    const double tapLimit = m_instantStart ? m_instantTapMax : m_holdThreshold;
    if (!(at - m_downAt < tapLimit)) {
        return Action::stop();
    }
    m_lastTapUpAt = at;
    if (!m_instantStart) {
        return Action::stop();
    }
    m_awaitingSecondTap = true;
    return Action::holdForSecondTap();
}

std::optional<HoldTapGesture::Action> HoldTapGesture::holdTimerFired(double at) const
{
    if (m_isDown && !m_secondTap && !m_swallowUp && m_holdThreshold - kTimerTolerance <= at - m_downAt) {
        return Action::openGate();
    }
    return std::nullopt;
}

std::optional<HoldTapGesture::Action> HoldTapGesture::secondTapWindowExpired(double at)
{
    if (m_awaitingSecondTap && !m_isDown && m_lastTapUpAt
        && m_doubleTapWindow - kTimerTolerance <= at - *m_lastTapUpAt) {
        m_awaitingSecondTap = false;
        return Action::stop();
    }
    return std::nullopt;
}

void HoldTapGesture::readingEnded()
{
    m_latched = false;
    m_awaitingSecondTap = false;
}

} // namespace sayloft
