#include "forms/OnboardingView.h"

#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
#include "common/PermissionTexts.h"
#include "common/WaylandGuide.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/CoordinatorPorts.h"
#include "desktop/CustomShortcuts.h"
#include "forms/ReadingKeySetup.h"
#include "forms/SetupStepRow.h"
#include "forms/SwayBindings.h"
#include "settings/Permissions.h"
#include "settings/ReadingSettings.h"
#include "ui/KeyNames.h"
#include "ui/Keycap.h"
#include "ui/ProminentButton.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kPadding = 28;
constexpr int kInkSpacing = 14;
constexpr int kPaperSpacing = 18;
constexpr int kIconSize = 64;
constexpr int kCardPadding = 16;
constexpr qreal kCardRadius = 10.0;
constexpr int kParagraphExtraLineSpacing = 4;

// The dark column: ink behind everything and the program's own icon, which is drawn here rather
// than placed as a widget so that assistive technology does not announce it. Its texts sit on ink
// in both appearances and are coloured from the OnInk family, which is the same in both.
class InkColumn : public QWidget
{
public:
    using QWidget::QWidget;
    QSpacerItem* iconSlot = nullptr; // owned by the column's layout

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::color(ThemeColor::Ink, this));
        if (iconSlot) {
            // Leading-aligned, as every item of the column.
            m_icon.paint(&painter, QRect(iconSlot->geometry().topLeft(), QSize(kIconSize, kIconSize)));
        }
    }

private:
    // Read once: an icon made afresh parses its SVG file again at every paint, and keeps no picture.
    const QIcon m_icon = Symbols::appIcon();
};

// The rounded surface card behind the practice paragraph.
class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(ThemeColor::Rule, this), 1));
        painter.setBrush(Theme::color(ThemeColor::Surface, this));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    }
};

// A QLabel that wraps reports its height for a width, so the column never cuts it short.
void neverCutVertically(QLabel* shown)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    shown->setSizePolicy(policy);
}

} // namespace

OnboardingView::Services OnboardingView::servicesOf(AppCoordinator& coordinator, const CoordinatorPorts& ports)
{
    return Services {
        .accessibility = ports.accessibilityPermission,
        .capture = ports.capture,
        .workspace = ports.workspace,
        .logger = ports.logger,
        .keyNames = coordinator.keyNames(),
        .say =
            [target = QPointer<AppCoordinator>(&coordinator)](const QString& text) {
                if (target) {
                    target->say(text);
                }
            },
        .customShortcuts = ports.customShortcuts,
        .programPath = QString::fromStdString(ports.programPath),
        .screenSharingRefused =
            [target = QPointer<AppCoordinator>(&coordinator)] { return target && target->isScreenSharingRefused(); },
    };
}

OnboardingView::OnboardingView(
    ReadingSettings& settings, Services services, std::function<void()> done, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_services(std::move(services))
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("onboardingView"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // The flags start from what is known when the guide is made; the bus is asked again at once,
    // without waiting, so the first tick has a fresh answer.
    m_accessibility = m_services.accessibility.lastKnownEnabled();
    m_screenRecording = m_services.capture.hasCapturePermission();
    m_consentKept = m_services.capture.isConsentKept();
    m_screenRefused = isScreenSharingRefused();
    m_services.accessibility.refresh();

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(buildInkColumn());
    columns->addWidget(buildPaperColumn(), 1);

    showReadingKey();
    connect(&m_settings, &ReadingSettings::holdKeyChanged, this, &OnboardingView::showReadingKey);
    connect(&m_settings, &ReadingSettings::readHotkeyChanged, this, &OnboardingView::showReadingKey);
    connect(&m_services.keyNames, &KeyNames::changed, this, &OnboardingView::showReadingKey);

    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* finishKey = new QShortcut(QKeySequence(key), this);
        finishKey->setContext(Qt::WidgetWithChildrenShortcut);
        connect(finishKey, &QShortcut::activated, m_finish, &QPushButton::click);
    }

    m_poll = new QTimer(this);
    m_poll->setObjectName(QStringLiteral("pollTimer"));
    m_poll->setInterval(kPollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, &OnboardingView::poll);
    // A change heard from the bus shows at once, without waiting for the next tick.
    connect(&m_services.accessibility, &AccessibilityPermission::enabledChanged, this, &OnboardingView::readFlags);
    // Started when shown: the shell keeps the closed guide for the next opening, and a hidden guide
    // has nothing to keep current.
    refresh();
    applyColors();
    // As tall as the columns need in the fonts of this desktop, never less than the least height.
    layout()->activate();
    const int needed = std::max(layout()->totalMinimumSize().height(), layout()->totalHeightForWidth(kWidth));
    setFixedSize(kWidth, std::max(kHeight, needed));
}

QWidget* OnboardingView::buildInkColumn()
{
    auto* column = new InkColumn(this);
    column->setObjectName(QStringLiteral("inkColumn"));
    column->setFixedWidth(kInkColumnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kInkSpacing);
    // A layout adds no spacing next to a spacer item, so the gaps around the icon's slot are explicit.
    stack->addSpacing(40 + kInkSpacing);
    column->iconSlot = new QSpacerItem(kIconSize, kIconSize, QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack->addItem(column->iconSlot);
    stack->addSpacing(kInkSpacing);

    QLabel* title = wrappingLabel(QStringLiteral("Hear any text on your computer."),
        TextStyles::font(30, QFont::Bold, -0.5), ThemeColor::OnInk, column);
    title->setObjectName(QStringLiteral("headlineLabel"));
    QLabel* lead = wrappingLabel(QString(), TextStyles::font(TextStyle::Callout), ThemeColor::OnInkSecondary, column);
    lead->setObjectName(QStringLiteral("leadLabel"));
    m_lead = lead;
    QLabel* privacy = wrappingLabel(QStringLiteral("Everything runs on this computer. Nothing you read is saved or "
                                                   "uploaded unless you turn on ElevenLabs or save it to your queue."),
        TextStyles::font(TextStyle::Caption), ThemeColor::OnInkTertiary, column);
    for (QLabel* text : { title, lead, privacy }) {
        neverCutVertically(text);
    }
    stack->addWidget(title);
    stack->addWidget(lead);
    stack->addStretch(1);
    stack->addWidget(privacy);
    return column;
}

QWidget* OnboardingView::buildSessionGuide(QWidget* parent)
{
    const ReadingContext& context = m_services.keyNames.context();
    if (!context.wayland())
        return nullptr;
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("sessionGuideBlock"));
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    const QString readCommand = WaylandGuide::readCommand(m_services.programPath);
    QLabel* guide = wrappingLabel(WaylandGuide::paragraphs(context, readCommand),
        TextStyles::font(TextStyle::Caption), ThemeColor::TextSecondary, block);
    guide->setObjectName(QStringLiteral("waylandGuideLabel"));
    guide->setTextInteractionFlags(Qt::TextSelectableByMouse);
    neverCutVertically(guide);
    stack->addWidget(guide);
    if (context.desktop == DesktopKind::Sway) {
        stack->addWidget(
            new SwayBindings(m_services.keyNames, m_settings, m_services.programPath, ThemeColor::TextPrimary, block));
    } else if (m_services.customShortcuts && m_services.customShortcuts->isAvailable()) {
        stack->addWidget(new ReadingKeySetup(*m_services.customShortcuts, m_services.keyNames, m_settings,
            readCommand, ThemeColor::TextSecondary, block));
    }
    return block;
}

QString OnboardingView::practiceText() const
{
    return m_services.keyNames.presentation(m_settings).practiceParagraph;
}

void OnboardingView::showReadingKey()
{
    const ReadingKeyPresentation shown = m_services.keyNames.presentation(m_settings);
    m_leadStart = shown.leadLine;
    showLead();
    m_practiceLine->setText(shown.practiceLine);
    // Without a keycap the line is a whole sentence, which the column wraps at its full width.
    m_practiceLine->setWordWrap(shown.key.isEmpty());
    m_practiceRow->setStretchFactor(m_practiceLine, shown.key.isEmpty() ? 1 : 0);
    m_practiceRow->setStretch(m_practiceRow->count() - 1, shown.key.isEmpty() ? 0 : 1); // the space after the keycap
    m_keycap->setText(shown.key);
    m_keycap->setVisible(!shown.key.isEmpty());
    if (m_paragraph->toPlainText() != shown.practiceParagraph)
        setPracticeParagraph(shown.practiceParagraph);
}

void OnboardingView::setPracticeParagraph(const QString& text)
{
    m_paragraph->setPlainText(text);
    QTextCursor all(m_paragraph->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kParagraphExtraLineSpacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
}

QWidget* OnboardingView::buildPaperColumn()
{
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("paperColumn"));
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kPaperSpacing);
    stack->addSpacing(26);

    const ReadingContext& context = m_services.keyNames.context();
    // What this desktop has: an accessibility bus that is on or off, and a screen it shows or not.
    m_accessibilityRow = new SetupStepRow(1, QStringLiteral("Turn On Accessibility"),
        PermissionTexts::accessibilityDetail(context), [this] { requestAccessibility(); },
        SetupStepRow::Words { PermissionTexts::accessibilityState(true), PermissionTexts::accessibilityState(false),
            QStringLiteral("Turn On\u2026") },
        column);
    m_accessibilityRow->setObjectName(QStringLiteral("accessibilityStepRow"));
    stack->addWidget(m_accessibilityRow);
    m_screenRow = new SetupStepRow(2, QStringLiteral("Screen Capture"), QString(), [this] { requestScreenRecording(); },
        column);
    m_screenRow->setObjectName(QStringLiteral("screenRecordingStepRow"));
    stack->addWidget(m_screenRow);
    if (QWidget* guide = buildSessionGuide(column))
        stack->addWidget(guide);
    stack->addWidget(buildPractice(column));
    stack->addStretch(1);
    stack->addLayout(buildFooter(column));
    return column;
}

QWidget* OnboardingView::buildPractice(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("practiceBlock"));
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto* badge = new StepBadge(3, block);
    badge->setObjectName(QStringLiteral("practiceBadge"));
    heading->addWidget(badge, 0, Qt::AlignVCenter);
    QLabel* title = wrappingLabel(
        QStringLiteral("Try it"), TextStyles::font(TextStyle::Headline), ThemeColor::TextPrimary, block);
    title->setWordWrap(false);
    heading->addWidget(title, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    stack->addLayout(heading);

    auto* hint = new QHBoxLayout;
    hint->setSpacing(6);
    QLabel* point = wrappingLabel(QString(), TextStyles::font(TextStyle::Callout), ThemeColor::TextSecondary, block);
    point->setObjectName(QStringLiteral("practiceLabel"));
    point->setWordWrap(false);
    m_practiceLine = point;
    m_practiceRow = hint;
    hint->addWidget(point, 0, Qt::AlignVCenter);
    m_keycap = new Keycap(QString(), false, block);
    m_keycap->setObjectName(QStringLiteral("readingKeycap"));
    hint->addWidget(m_keycap, 0, Qt::AlignVCenter);
    hint->addStretch(1);
    stack->addLayout(hint);

    // A read-only text view rather than a label: it offers the paragraph's characters and their
    // places to the accessibility bus, which is what the reading key uses to find the word. It
    // fills its card, the card's padding being its own margin: a pointer anywhere on the card lies
    // on the paragraph, where a margin of the card's own would find no text under it and have the
    // whole window's image read instead, lines of the other steps and all.
    auto* card = new Card(block);
    card->setObjectName(QStringLiteral("practiceCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto* paragraph = new QTextEdit(card);
    paragraph->setObjectName(QStringLiteral("practiceTextEdit"));
    paragraph->setReadOnly(true);
    if (!m_services.keyNames.context().atPointer()) {
        // Readings start from the focused text: a click leaves a text cursor in the paragraph to
        // read from.
        paragraph->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        paragraph->setFocusPolicy(Qt::ClickFocus);
    } else {
        paragraph->setTextInteractionFlags(Qt::TextSelectableByMouse);
        paragraph->setFocusPolicy(Qt::NoFocus);
    }
    paragraph->setFrameShape(QFrame::NoFrame);
    paragraph->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paragraph->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paragraph->viewport()->setAutoFillBackground(false);
    paragraph->setAutoFillBackground(false);
    paragraph->setFont(TextStyles::font(15));
    paragraph->document()->setDocumentMargin(kCardPadding);
    m_paragraph = paragraph;
    setPracticeParagraph(practiceText());
    followThemeColor(paragraph, ThemeColor::TextPrimary);
    // As tall as its text at the card's width: the paragraph never scrolls and never leaves a gap.
    connect(paragraph->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, paragraph,
        [paragraph](const QSizeF& size) { paragraph->setFixedHeight(static_cast<int>(std::ceil(size.height()))); });
    paragraph->document()->setTextWidth(kWidth - kInkColumnWidth - 2 * kPadding);
    cardLayout->addWidget(paragraph);
    stack->addWidget(card);

    auto* play = new QPushButton(QStringLiteral("Or play it to me"), block);
    m_play = play;
    play->setIconSize(QSize(12, 12));
    play->setObjectName(QStringLiteral("playButton"));
    play->setFlat(true);
    play->setCursor(Qt::PointingHandCursor);
    play->setFont(TextStyles::font(TextStyle::Body));
    play->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    followThemeColor(play, ThemeColor::CoralText);
    connect(play, &QPushButton::clicked, this, [this] {
        if (m_services.say) {
            m_services.say(practiceText());
        }
    });
    stack->addWidget(play, 0, Qt::AlignLeft);
    return block;
}

QLayout* OnboardingView::buildFooter(QWidget* parent)
{
    auto* row = new QHBoxLayout;
    m_footerHint = wrappingLabel(QStringLiteral("Accessibility is needed before the key works."),
        TextStyles::font(TextStyle::Caption), ThemeColor::TextSecondary, parent);
    m_footerHint->setObjectName(QStringLiteral("footerHintLabel"));
    m_footerHint->setWordWrap(false);
    row->addWidget(m_footerHint, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_finish = new ProminentButton(QStringLiteral("Finish later"), ProminentButton::Size::Large, parent);
    m_finish->setObjectName(QStringLiteral("finishButton"));
    // Whatever it says, the button only hands control back to the owner.
    connect(m_finish, &QPushButton::clicked, this, [this] {
        if (m_done) {
            m_done();
        }
    });
    row->addWidget(m_finish, 0, Qt::AlignVCenter);
    return row;
}

void OnboardingView::poll()
{
    readFlags();
    // The question sent now is answered by the next tick, or sooner by the flag's announcement.
    m_services.accessibility.refresh();
}

void OnboardingView::readFlags()
{
    // The last known flag never waits for the bus.
    const bool accessibility = m_services.accessibility.lastKnownEnabled();
    const bool screenRecording = m_services.capture.hasCapturePermission();
    // The first reading after the desktop asked brings its kept yes while the guide is open.
    const bool consentKept = m_services.capture.isConsentKept();
    // So does the first reading's no, or the desktop giving up on its question.
    const bool screenRefused = isScreenSharingRefused();
    if (accessibility != m_accessibility || screenRecording != m_screenRecording || consentKept != m_consentKept
        || screenRefused != m_screenRefused) {
        m_accessibility = accessibility;
        m_screenRecording = screenRecording;
        m_consentKept = consentKept;
        m_screenRefused = screenRefused;
        refresh();
    }
}

bool OnboardingView::isScreenSharingRefused() const
{
    return m_services.screenSharingRefused && m_services.screenSharingRefused();
}

void OnboardingView::requestAccessibility()
{
    Permissions::requestAccessibility(m_services.accessibility, m_services.workspace, m_services.logger);
}

void OnboardingView::requestScreenRecording()
{
    Permissions::requestScreenRecording(m_services.capture, m_services.workspace, m_services.logger);
}

void OnboardingView::showLead()
{
    // Only the steps still to do are counted: the screen is shown, asked for by the desktop when a
    // reading needs it, or not there at all, none of which the user can change here.
    const QString steps = PermissionTexts::stepsLeft(m_accessibility ? 0 : 1);
    m_lead->setText(steps.isEmpty() ? m_leadStart : m_leadStart + QLatin1Char(' ') + steps);
}

void OnboardingView::refresh()
{
    m_accessibilityRow->setGranted(m_accessibility);
    const ReadingContext& context = m_services.keyNames.context();
    const ScreenCaptureAccess capture = screenCaptureAccess(context, m_screenRecording, m_consentKept, m_screenRefused);
    m_screenRow->setDetail(PermissionTexts::screenCaptureDetail(context, capture));
    m_screenRow->setState(isScreenCaptureReady(capture), PermissionTexts::screenCaptureState(capture));
    showLead();
    m_footerHint->setVisible(!m_accessibility);
    m_finish->setText(m_accessibility ? QStringLiteral("Start listening") : QStringLiteral("Finish later"));
    m_finish->updateGeometry();
}

void OnboardingView::applyColors()
{
    if (m_play) {
        m_play->setIcon(Symbols::icon("play.fill", Theme::color(ThemeColor::CoralText, m_play)));
    }
}

void OnboardingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyColors();
    // A guide shown again starts from the current flags, not the ones it had when it was closed.
    poll();
    m_poll->start();
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_poll->stop();
}

} // namespace sayloft
