/*
 * Lays out one library voice as a row: two text lines, a users count, a trailing slot that holds
 * nothing, the sample button or the playing bars, and a state slot that holds a caption, a spinner
 * or "Add". setValues() sets every part again from a Values on each call and picks the page of
 * each slot. Clicks on the sample and on "Add" are passed on as signals for the owning list.
 */
#include "forms/account/LibraryRow.h"

#include "ui/CardWidgets.h"
#include "ui/Format.h"
#include "ui/PlayingBars.h"
#include "ui/TextStyle.h"
#include "ui/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sayloft {

namespace {

// A font size in points. The playing bars use it as is, and the sample glyph uses it plus 3.
constexpr int kTitle3 = 15;
// The trailing slot's fixed width keeps every row that shows it the same width.
constexpr int kTrailingWidth = 24;
constexpr int kSpinner = 14;

} // namespace

std::optional<QString> libraryUsers(const std::optional<std::int64_t>& count, const QLocale& locale)
{
    // A missing count and any count below 1 show nothing. For example, 41,000 becomes the compact
    // locale form followed by " users".
    if (!count || *count < 1) {
        return std::nullopt;
    }
    return Format::compact(*count, locale) + QStringLiteral(" users");
}

LibraryRow::LibraryRow(const DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent)
    , m_name(new ElidedLabel(this))
    , m_detail(new ElidedLabel(this))
    , m_users(captionLabel({}, false, this))
    , m_trailing(new QStackedWidget(this))
    , m_sample(makeGlyphButton("play.circle", kTitle3 + 3, kTrailingWidth, ThemeColor::CoralText, {}, {}, nullptr))
    , m_bars(new PlayingBars(ThemeColor::Coral, desktop))
    , m_stateSlot(new QStackedWidget(this))
    , m_stateText(captionLabel({}, false, nullptr))
    , m_progress(new BusySpinner(kSpinner))
    , m_add(new QPushButton(QStringLiteral("Add")))
{
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    m_detail->setFont(TextStyles::font(TextStyle::Caption));
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);

    m_bars->setFont(TextStyles::font(kTitle3));
    // An empty page first, so the indexes are 0 for nothing, 1 for the sample button and 2 for the
    // playing bars, as setValues() uses them.
    m_trailing->addWidget(new QWidget);
    m_trailing->addWidget(m_sample);
    m_trailing->addWidget(m_bars);
    m_trailing->setFixedWidth(kTrailingWidth);

    auto* progressBox = new QWidget;
    auto* progressLayout = new QHBoxLayout(progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    m_stateSlot->addWidget(m_stateText);
    m_stateSlot->addWidget(progressBox);
    m_stateSlot->addWidget(m_add);
    // The width is fixed per state in setValues(), so the slot does not take the width of its
    // widest page.
    m_stateSlot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addLayout(texts, 1);
    layout->addWidget(m_users);
    layout->addWidget(m_trailing);
    layout->addWidget(m_stateSlot);

    connect(m_sample, &QToolButton::clicked, this, &LibraryRow::previewRequested);
    connect(m_add, &QPushButton::clicked, this, &LibraryRow::addRequested);
}

void LibraryRow::setValues(const Values& values)
{
    using State = ElevenLabsVoiceLists::LibraryState;
    m_name->setFullText(values.name);
    m_detail->setFullText(values.detail);
    m_detail->setVisible(!values.detail.isEmpty());
    m_users->setText(values.users.value_or(QString()));
    m_users->setVisible(values.users.has_value());

    const QString preview = QStringLiteral("Preview ") + values.fullName;
    m_sample->setToolTip(plainTooltip(preview));
    m_sample->setAccessibleName(preview);
    // Playing takes precedence over preview. The slot is hidden when it has neither.
    m_trailing->setCurrentIndex(values.playing ? 2 : values.canPreview ? 1 : 0);
    m_trailing->setVisible(values.playing || values.canPreview);

    // The state is kept for state(). "Added" and "Paid plan" share the caption page and only
    // change its text.
    m_state = values.state;
    switch (values.state) {
    case State::Added:
        m_stateText->setText(QStringLiteral("Added"));
        m_stateSlot->setCurrentIndex(0);
        break;
    case State::Adding:
        m_stateSlot->setCurrentIndex(1);
        break;
    case State::PaidPlan:
        m_stateText->setText(QStringLiteral("Paid plan"));
        m_stateSlot->setCurrentIndex(0);
        break;
    case State::Add:
        m_stateSlot->setCurrentIndex(2);
        break;
    }
    // The slot is made as wide as the page now shown, so the "Add" button and an "Added" caption
    // each get their own width.
    m_stateSlot->setFixedWidth(m_stateSlot->currentWidget()->sizeHint().width());
}

} // namespace sayloft
