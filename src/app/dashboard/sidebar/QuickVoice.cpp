/*
 * Shows which voice reads and at what pace: a painted face button whose menu lists voices to
 * switch to, above a caption row and a slider over the pace positions. face(), entries() and
 * choose() work only from the settings and coordinator passed to them. The widget calls them from
 * refreshVoice(), which runs on each voice-related settings signal, a key change or a change in
 * installed voices, and from rebuildMenu(), which also runs just before the menu opens. Menu
 * choices and slider moves go through PageActions; pace changes come back as paceChanged, which
 * only refreshPace() answers.
 */
#include "dashboard/sidebar/QuickVoice.h"

#include "PacePreset.h"
#include "coordinator/AppCoordinator.h"
#include "dashboard/PageActions.h"
#include "dashboard/sidebar/SidebarPaint.h"
#include "settings/ReadingSettings.h"
#include "speech/SystemSpeechEngine.h"
#include "speech/VoiceCatalog.h"
#include "ui/CardWidgets.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "voices/ElevenLabsVoiceLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace sayloft {

namespace {

// Sizes in pixels: the face circle, its glyph, the chevron, and the gaps between face parts,
// column rows and speed rows.
constexpr int kCircle = 30;
constexpr int kGlyph = 13;
constexpr int kChevron = 10;
constexpr int kFaceSpacing = 10;
constexpr int kColumnSpacing = 12;
constexpr int kSpeedSpacing = 4;

// An unset optional falls back to the given text; a set but empty string stays empty.
QString fromStd(const std::optional<std::string>& text, const QString& fallback)
{
    return text ? QString::fromStdString(*text) : fallback;
}

// An online voice's stored name up to its first " - ".
using ElevenLabsVoiceLists::shortName;

} // namespace

// The face: a coral glyph on a raised circle, the voice's name over its caption, and the up-down
// chevron; painted whole, so no menu arrow of the style shows.
class QuickVoice::FaceButton final : public QToolButton
{
public:
    explicit FaceButton(QWidget* parent)
        : QToolButton(parent)
    {
        setObjectName(QStringLiteral("voiceToolButton"));
        // InstantPopup opens the menu on any click of the button, with no separate arrow part.
        setPopupMode(QToolButton::InstantPopup);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kCircle);
        // Width expands to the column; height is fixed to the circle, which paintEvent centres
        // vertically.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setFace(Face face)
    {
        m_face = std::move(face);
        setAccessibleName(QStringLiteral("Voice: ") + m_face.name);
        update();
    }
    const Face& face() const { return m_face; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal dpr = devicePixelRatioF();
        const int centreY = height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::InkRaised, this));
        painter.drawEllipse(QRectF(0, centreY - kCircle / 2.0, kCircle, kCircle));
        const QPixmap& glyph = m_glyphs.get("person.wave.2.fill", kGlyph, Theme::color(ThemeColor::Coral, this), dpr);
        if (!glyph.isNull()) {
            // The glyph is centred in the circle: (30 − 13) / 2 = 8.5 from the left, 6.5 above the
            // row's centre.
            painter.drawPixmap(QPointF((kCircle - kGlyph) / 2.0, centreY - kGlyph / 2.0), glyph);
        }
        const QPixmap& chevron
            = m_glyphs.get("chevron.up.chevron.down", kChevron, Theme::color(ThemeColor::OnInkTertiary, this), dpr);
        const int chevronLeft = width() - kChevron;
        if (!chevron.isNull()) {
            // The chevron sits flush with the right edge, vertically centred.
            painter.drawPixmap(QPointF(chevronLeft, centreY - kChevron / 2.0), chevron);
        }

        const int textLeft = kCircle + kFaceSpacing;
        // Text runs between circle and chevron with 10 either side: at width 200, chevronLeft 190
        // and textLeft 40 give 140; a narrower button clamps to 0.
        const int textWidth = std::max(0, chevronLeft - kFaceSpacing - textLeft);
        const QFont nameFont = TextStyles::font(13, QFont::DemiBold);
        const QFont captionFont = TextStyles::font(TextStyle::Caption);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics captionMetrics(captionFont);
        // Name and caption are centred as one block: top is half their joint height above the
        // centre line.
        const int top = centreY - (nameMetrics.height() + captionMetrics.height()) / 2;
        painter.setFont(nameFont);
        painter.setPen(Theme::color(ThemeColor::OnInk, this));
        // Both lines are cut with an ellipsis at textWidth, so long voice names stop short of the
        // chevron.
        painter.drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(m_face.name, Qt::ElideRight, textWidth));
        painter.setFont(captionFont);
        painter.setPen(Theme::color(ThemeColor::OnInkSecondary, this));
        painter.drawText(QRect(textLeft, top + nameMetrics.height(), textWidth, captionMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(m_face.caption, Qt::ElideRight, textWidth));
    }

private:
    Face m_face;
    GlyphCache m_glyphs;
};

bool QuickVoice::usingOnlineVoice(const ReadingSettings& settings, const AppCoordinator& coordinator)
{
    // A ready premium voice wins outright; otherwise the ElevenLabs voice counts only when it is
    // enabled, a key exists and a voice ID is stored, all three.
    if (coordinator.premiumReady()) {
        return true;
    }
    return settings.elevenEnabled() && coordinator.elevenKey().has_value() && settings.elevenVoiceID().has_value();
}

QuickVoice::Face QuickVoice::face(const ReadingSettings& settings, const AppCoordinator& coordinator)
{
    // Same priority as usingOnlineVoice(): premium, then ElevenLabs, then the system voice.
    if (coordinator.premiumReady()) {
        return { shortName(fromStd(settings.premiumVoiceName(), QStringLiteral("Premium"))),
            QStringLiteral("Premium voice") };
    }
    if (usingOnlineVoice(settings, coordinator)) {
        return { shortName(fromStd(settings.elevenVoiceName(), QStringLiteral("ElevenLabs"))),
            QStringLiteral("ElevenLabs voice") };
    }
    const QString caption = QStringLiteral("System voice");
    const auto& id = settings.voiceIdentifier();
    // The system's own voice has one name everywhere: "System Default".
    if (!id) {
        return { QStringLiteral("System Default"), caption };
    }
    for (const VoiceInfo& voice : coordinator.systemSpeech().availableVoices()) {
        if (voice.id == *id) {
            return { QString::fromStdString(voice.name), caption };
        }
    }
    // A stored identifier not among the available voices also shows "System Default".
    return { QStringLiteral("System Default"), caption };
}

std::vector<QuickVoice::Entry> QuickVoice::entries(const ReadingSettings& settings, const AppCoordinator& coordinator)
{
    std::vector<Entry> result;
    const bool online = usingOnlineVoice(settings, coordinator);
    const auto& current = settings.voiceIdentifier();
    // A system entry is checked only when no online voice is in use and its id equals the stored
    // identifier; an unset identifier matches none.
    for (const VoiceInfo& voice : VoiceCatalog::featured(coordinator.systemSpeech(), kFeaturedVoices, current)) {
        result.push_back(Entry { EntryKind::SystemVoice, QString::fromStdString(VoiceCatalog::nameWithEngine(voice)),
            !online && current == voice.id, voice.id });
    }
    // The relay entry needs both a route and a stored premium voice ID; its name falls back to
    // that ID, and it is checked only when premium is ready.
    if (coordinator.hasRelayRoute() && settings.premiumVoiceID()) {
        const QString name = fromStd(settings.premiumVoiceName(), QString::fromStdString(*settings.premiumVoiceID()));
        result.push_back(Entry {
            EntryKind::RelayVoice, shortName(name) + QStringLiteral(" (Premium)"), coordinator.premiumReady(), {} });
    }
    // The ElevenLabs entry is listed whenever a key and a voice ID exist, even while disabled; it
    // is checked when enabled and premium is not ready.
    if (coordinator.elevenKey() && settings.elevenVoiceID()) {
        const QString name = fromStd(settings.elevenVoiceName(), QStringLiteral("ElevenLabs"));
        result.push_back(Entry { EntryKind::ElevenVoice, shortName(name) + QStringLiteral(" (ElevenLabs)"),
            settings.elevenEnabled() && !coordinator.premiumReady(), {} });
    }
    return result;
}

void QuickVoice::choose(const Entry& entry, ReadingSettings& settings, AppCoordinator& coordinator)
{
    // Each kind hands off to its PageActions function; only a system entry carries an identifier.
    switch (entry.kind) {
    case EntryKind::SystemVoice:
        PageActions::chooseSystemVoice(settings, coordinator, entry.voiceIdentifier);
        return;
    case EntryKind::RelayVoice:
        PageActions::chooseRelayVoice(settings, coordinator);
        return;
    case EntryKind::ElevenVoice:
        PageActions::chooseElevenVoice(settings, coordinator);
        return;
    }
}

QuickVoice::QuickVoice(AppCoordinator& coordinator, ReadingSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("quickVoiceWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kColumnSpacing);

    m_button = new FaceButton(this);
    // The menu is a child of the button, which opens it through setMenu.
    m_menu = new QMenu(m_button);
    m_menu->setObjectName(QStringLiteral("voiceMenu"));
    m_button->setMenu(m_menu);
    column->addWidget(m_button);
    // The installed voices may have changed since the menu was made.
    connect(m_menu, &QMenu::aboutToShow, this, &QuickVoice::rebuildMenu);

    auto* speed = new QVBoxLayout;
    speed->setContentsMargins(0, 0, 0, 0);
    speed->setSpacing(kSpeedSpacing);
    auto* speedRow = new QHBoxLayout;
    speedRow->setContentsMargins(0, 0, 0, 0);
    auto* speedLabel = new QLabel(QStringLiteral("Speed"), this);
    speedLabel->setObjectName(QStringLiteral("speedLabel"));
    speedLabel->setFont(TextStyles::font(TextStyle::Caption));
    setTextColor(speedLabel, ThemeColor::OnInkSecondary);
    m_paceLabel = new QLabel(this);
    m_paceLabel->setObjectName(QStringLiteral("paceLabel"));
    m_paceLabel->setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Caption), QFont::DemiBold));
    setTextColor(m_paceLabel, ThemeColor::OnInk);
    speedRow->addWidget(speedLabel);
    speedRow->addStretch(1);
    speedRow->addWidget(m_paceLabel);
    speed->addLayout(speedRow);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("speedSlider"));
    // One slider position per pace preset, and both single and page steps move one position.
    m_slider->setRange(0, PageActions::kPacePositions - 1);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setAccessibleName(QStringLiteral("Speed"));
    QPalette sliderPalette = m_slider->palette();
    // Highlight is set to coral on the slider's own palette.
    sliderPalette.setColor(QPalette::Highlight, Theme::color(ThemeColor::Coral, m_slider));
    m_slider->setPalette(sliderPalette);
    speed->addWidget(m_slider);
    column->addLayout(speed);

    // valueChanged fires for drags, keys and setValue alike; refreshPace() blocks it while syncing
    // so only the user's moves write the pace.
    connect(m_slider, &QSlider::valueChanged, this,
        [this](int value) { PageActions::setPaceFromSlider(m_settings, m_coordinator, value); });

    for (auto signal : { &ReadingSettings::voiceIdentifierChanged, &ReadingSettings::elevenEnabledChanged,
             &ReadingSettings::elevenVoiceIDChanged, &ReadingSettings::elevenVoiceNameChanged,
             &ReadingSettings::premiumEnabledChanged, &ReadingSettings::premiumVoiceIDChanged,
             &ReadingSettings::premiumVoiceNameChanged }) {
        // Any change to the voice settings redraws the face and rebuilds the menu.
        connect(&m_settings, signal, this, &QuickVoice::refreshVoice);
    }
    connect(&m_coordinator, &AppCoordinator::elevenKeyChanged, this, &QuickVoice::refreshVoice);
    // An added or removed system voice can change the face's name and the featured list.
    connect(&m_coordinator.systemSpeech(), &SystemSpeechEngine::voicesChanged, this, &QuickVoice::refreshVoice);
    // Dragging the slider writes the pace at every step: only the pace is shown again.
    connect(&m_settings, &ReadingSettings::paceChanged, this, &QuickVoice::refreshPace);
    // Both are filled once now, as no signal fires at construction.
    refreshVoice();
    refreshPace();
}

QToolButton* QuickVoice::voiceButton() const
{
    return m_button;
}

void QuickVoice::refreshVoice()
{
    m_button->setFace(face(m_settings, m_coordinator));
    rebuildMenu();
}

void QuickVoice::refreshPace()
{
    const std::string_view paceName = label(m_settings.pace());
    // Built with an explicit length, since a string_view need not end in a terminator.
    const QString paceLabel = QString::fromUtf8(paceName.data(), static_cast<qsizetype>(paceName.size()));
    m_paceLabel->setText(paceLabel);
    {
        // Showing the stored pace must never write it back.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(PageActions::pacePosition(m_settings.pace()));
    }
    // Screen readers hear the pace name rather than the raw slider position.
    m_slider->setAccessibleDescription(paceLabel);
}

void QuickVoice::rebuildMenu()
{
    // A choice made in the menu rebuilds it from inside the action's own signal: the old actions
    // go only once control is back in the event loop.
    for (QAction* old : m_menu->actions()) {
        m_menu->removeAction(old);
        old->deleteLater();
    }
    for (const Entry& entry : entries(m_settings, m_coordinator)) {
        if (entry.kind != EntryKind::SystemVoice) {
            // A separator goes before each relay or ElevenLabs entry, setting online voices apart
            // from the system ones.
            m_menu->addSeparator(); // the menu hides one that would lead
        }
        // Names from the relay or the user's account are outside text: shown as they are.
        QAction* action = m_menu->addAction(plainMenuText(entry.text));
        // Only checked entries are made checkable, so the others show no check box.
        if (entry.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // The entry is captured by value, since the list from entries() is gone once the loop
        // ends.
        connect(action, &QAction::triggered, this, [this, entry] { choose(entry, m_settings, m_coordinator); });
    }
}

} // namespace sayloft
