#pragma once

#include "common/CancellationFlag.h"
#include "settings/ElevenLabsRecords.h"
#include "settings/SpeechRelay.h"
#include "voices/VoiceRow.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <vector>

class QLabel;

namespace sayloft {

class AppCoordinator;
class DesktopSettings;
class FormSection;
class ReadingSettings;
class Switch;

// The Voices page's section of the speech relay's voices ("Premium voices"): the switch that reads
// with the chosen relay voice, the relay route's last problem, and the relay's voices by name, each
// with a sample. The list is fetched anew each time the section is shown, in a task that ends when
// the section is hidden or deleted; a failure lists nothing and says nothing. The Voices page makes
// the section only while the product web service is configured. Main thread.
class RelayVoicesSection final : public QWidget
{
    Q_OBJECT

public:
    RelayVoicesSection(AppCoordinator& coordinator, ReadingSettings& settings, const DesktopSettings& desktop,
        QWidget* parent = nullptr);
    ~RelayVoicesSection() override;

    // The voices listed, sorted by name; empty until a load has ended.
    const std::vector<ElevenLabsVoice>& voices() const { return m_voices; }
    bool isLoading() const { return m_loading; }

signals:
    // A load of the list ended (the list may be empty).
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static QCoro::Task<> load(QPointer<RelayVoicesSection> self, SpeechRelay relay, CancellationFlag cancellation);
    void setToggle(bool on);
    void choose(const ElevenLabsVoice& voice);
    void rebuildRows();
    void updateRows();
    std::vector<VoiceRow::Values> rowValues();
    void updateToggle();
    void updateStatus();
    void updateLoading();

    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    const DesktopSettings& m_desktop;
    FormSection* m_section = nullptr;
    Switch* m_toggle = nullptr;
    QWidget* m_status = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_loadingIndicator = nullptr;
    std::vector<VoiceRow*> m_rows;
    std::vector<ElevenLabsVoice> m_voices;
    bool m_loading = false;
    CancellationFlag m_cancellation; // the running load's
};

} // namespace sayloft
