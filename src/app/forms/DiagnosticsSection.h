#pragma once

#include "forms/SettingsSections.h"

#include <QWidget>

class QLocale;
class QTimeZone;
class QVBoxLayout;

namespace sayloft {

class DiagnosticRecord;
class Switch;

// The settings form's "Feedback & diagnostics" section: the floating-player and diagnostics
// switches and, while diagnostics are on, what they show, the coordinator's newest records and
// "Clear". Main thread; owned by the form.
class DiagnosticsSection final : public QWidget
{
    Q_OBJECT

public:
    // How many of the newest records show.
    static constexpr std::size_t kShownRecords = 15;

    DiagnosticsSection(const SettingsServices& services, QWidget* parent = nullptr);

    // A record's first line: its time of day in the locale's medium style, then " · " and the
    // application's id when it has one.
    static QString recordTitle(const DiagnosticRecord& record, const QLocale& locale, const QTimeZone& zone);

private:
    void showRecords();

    SettingsServices m_services;
    Switch* m_player;
    Switch* m_diagnostics;
    QWidget* m_details;
    QVBoxLayout* m_records;
};

} // namespace sayloft
