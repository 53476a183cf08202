#include "dashboard/PronunciationPage.h"

namespace sayloft {

PronunciationPage::PronunciationPage(const DashboardContext&, QWidget* parent)
    : FormPage(QStringLiteral("Pronunciation"),
        QStringLiteral("Teach the voice words it gets wrong. Works with system and ElevenLabs voices."), new QWidget,
        parent)
{
    setObjectName(QStringLiteral("pronunciationPage"));
}

} // namespace sayloft
